#include "shell/StoredMailLists.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/Files.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"
#include "project/CProjectSettings.h"
#include "transport/CPop3Mail.h"
#include "transport/StoredMessages.h"

namespace vellamora {

StoredMailList ListStoredMail(const std::filesystem::path& folder) {
  StoredMailList list;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    // A hidden file is the filtering job's own bookkeeping, not a message.
    if (it->path().filename().string().starts_with('.')) continue;
    if (it->is_regular_file(ignored)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CPop3Mail mail;
    auto* text = new char[bytes.size() + 1];
    std::copy(bytes.begin(), bytes.end(), text);
    text[bytes.size()] = '\0';
    mail.SetText(text, static_cast<std::int32_t>(bytes.size()));
    list.paths.push_back(Utf8ToWide(file.string()));
    list.rows.push_back(StoredMailRowCells(mail, bytes.size()));
  }
  return list;
}

namespace {

// Only the program's own default folder is made here: a folder the project
// names is made by the job that writes there, once the user has agreed.
std::filesystem::path ListedFolder(const std::wstring& setting, const char* defaultName) {
  if (!setting.empty()) return OsPathFromWide(setting.c_str());
  const std::filesystem::path folder = GetPaths().DataRoot() / "Mail" / defaultName;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace

std::filesystem::path StoredMailFolder(const CProjectSettings& settings) {
  return ListedFolder(settings.ReceiveMailFolder, "Check");
}

bool DeleteStoredMailFile(const std::wstring& path) {
  std::error_code error;
  const auto file = OsPathFromWide(path.c_str());
  std::filesystem::remove(file, error);
  return !std::filesystem::exists(file, error);
}

}  // namespace vellamora
