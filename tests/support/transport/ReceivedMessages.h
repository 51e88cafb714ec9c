#pragma once
// What a receive left in its folder, as the receiving tests count it.
#include <filesystem>
#include <map>
#include <string>

namespace vellamora::test {

// The subjects of the messages stored in the folder, each with how often it
// is there; the program's own files (a leading dot) are not messages. None
// when the folder is not there.
std::map<std::string, int> StoredSubjects(const std::filesystem::path& folder);

}  // namespace vellamora::test
