/*
 * Resolves the help file's name against the program folder and accepts the result only after links
 * and ".." have been worked out.
 */
#include "shell/HelpFile.h"

#include <algorithm>

#include "platform/Utf8.h"

namespace vellamora {

std::optional<std::filesystem::path> HelpFilePath(const std::filesystem::path& programFolder,
                                                  const std::wstring& helpFileName) {
  if (helpFileName.empty()) return std::nullopt;
  std::wstring name = helpFileName;
  // Backslashes become slashes, so that a name written the Windows way splits into folders on
  // other platforms too.
  for (wchar_t& c : name)
    if (c == L'\\') c = L'/';
  const std::filesystem::path relative(WideToUtf8(name));
  if (relative.is_absolute()) return std::nullopt;
  std::error_code error;
  const auto folder = std::filesystem::weakly_canonical(programFolder, error);
  if (error) return std::nullopt;
  const auto file = std::filesystem::weakly_canonical(folder / relative, error);
  if (error || !std::filesystem::is_regular_file(file, error)) return std::nullopt;
  // The resolved file, links followed, must still lie below the folder.
  const auto [folderEnd, fileAt] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  // The comparison goes by whole path components: /opt/app2/help.htm is not taken as lying below
  // /opt/app.
  if (folderEnd != folder.end()) return std::nullopt;
  return file;
}

}  // namespace vellamora
