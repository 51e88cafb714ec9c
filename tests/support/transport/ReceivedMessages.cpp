/*
 * Tallies the files directly inside a folder by the undecoded text after the first "Subject: " in
 * each.
 */
#include "support/transport/ReceivedMessages.h"

#include "support/TestHome.h"

namespace vellamora::test {

std::map<std::string, int> StoredSubjects(const std::filesystem::path& folder) {
  std::map<std::string, int> subjects;
  if (!std::filesystem::is_directory(folder)) return subjects;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with('.')) continue;
    const std::string text = ReadFileBytes(entry.path());
    const std::size_t at = text.find("Subject: ");
    // The 9 skips "Subject: " itself; the value ends before CR or LF, so a folded subject keeps
    // only its first line. A file without one counts under "".
    ++subjects[at == std::string::npos ? "" : text.substr(at + 9, text.find_first_of("\r\n", at) - at - 9)];
  }
  return subjects;
}

}  // namespace vellamora::test
