#pragma once
// What a list of stored mail shows, as a test compares it.
#include <map>
#include <string>

#include "shell/StoredMailLists.h"

namespace vellamora::test {

// The subjects of a list's rows, each with how often it stands there.
inline std::map<std::wstring, int> Subjects(const StoredMailList& list) {
  std::map<std::wstring, int> subjects;
  for (const auto& row : list.rows) ++subjects[row[2]];
  return subjects;
}

}  // namespace vellamora::test
