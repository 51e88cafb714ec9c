#pragma once
// The help command's file: the language file names it, relative to the
// program's folder, and only a file inside that folder is opened.
#include <filesystem>
#include <optional>
#include <string>

namespace vellamora {

// The help file's full path when the name leads to an existing file inside
// the program folder; none for an empty name, a name that leaves the folder
// ("..", an absolute path) or a file that is not there.
std::optional<std::filesystem::path> HelpFilePath(const std::filesystem::path& programFolder,
                                                  const std::wstring& helpFileName);

}  // namespace vellamora
