#pragma once
// A project file (.vdx) taken apart: the same file without some of its parts,
// as a damaged copy of a file the program saved holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/CodePages.h"
#include "platform/CabinetArchive.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

namespace vellamora::test {

// The bytes of the project file without the parts named (as "docs/table.lst"),
// each of which it holds.
inline std::string CabinetWithout(const std::filesystem::path& project, const std::vector<std::string>& gone) {
  std::vector<cabinet::Entry> entries;
  const auto failure = cabinet::ParseCabinet(ReadFileBytes(project), GetAnsiCodePage(), entries);
  EXPECT_FALSE(failure) << WideToUtf8(failure->message);
  const auto size = entries.size();
  std::erase_if(entries,
                [&](const cabinet::Entry& e) { return std::find(gone.begin(), gone.end(), e.name) != gone.end(); });
  EXPECT_EQ(entries.size() + gone.size(), size) << "the project holds each of them";
  std::string bytes;
  EXPECT_FALSE(cabinet::BuildCabinet(entries, bytes));
  return bytes;
}

}  // namespace vellamora::test
