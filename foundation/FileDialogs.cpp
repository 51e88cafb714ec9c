#include "foundation/FileDialogs.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <memory>

#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "platform/Utf8.h"

namespace vellamora {
namespace {

std::atomic<FileDialogs*> g_fileDialogs{nullptr};
std::atomic<FolderChoice> g_folderChoice{nullptr};

// Without the application's choice: the folder dialog of the file dialogs.
std::wstring FolderOfFileDialogs(OwnerWindow owner, const std::wstring& title, long flags) {
  std::unique_ptr<wchar_t[]> folder(BrowseForFolderPath(owner, title.c_str(), static_cast<std::uint32_t>(flags)));
  return folder ? std::wstring(folder.get()) : std::wstring();
}

// The folders where files of each kind were last chosen, one value per
// extension ("vdx"; "*" for any file), kept between runs.
constexpr wchar_t kChosenFoldersKey[] = L"Software\\Vellamora\\FileDialogs";

// The kinds of file a dialog is for: the extensions its first filter lists,
// in its order, lower case; "*" for a filter of any file.
std::vector<std::wstring> KindsOf(const std::vector<FileFilter>& filters) {
  std::vector<std::wstring> kinds;
  if (filters.empty()) return kinds;
  const std::wstring& pattern = filters.front().pattern;
  for (std::size_t start = 0; start <= pattern.size();) {
    std::size_t end = pattern.find(L';', start);
    if (end == std::wstring::npos) end = pattern.size();
    std::wstring part = pattern.substr(start, end - start);
    start = end + 1;
    const std::size_t point = part.rfind(L'.');
    std::wstring kind = point == std::wstring::npos ? part : part.substr(point + 1);
    if (kind.empty()) continue;
    for (wchar_t& c : kind) c = static_cast<wchar_t>(std::towlower(c));
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  return kinds;
}

bool IsFolder(const std::wstring& folder) {
  std::error_code error;
  return !folder.empty() && std::filesystem::is_directory(OsPathFromWide(folder.c_str()), error);
}

bool IsProgramFolder(const std::wstring& folder) {
  std::error_code error;
  return std::filesystem::equivalent(OsPathFromWide(folder.c_str()), GetPaths().ProgramFolder(), error);
}

// Where a dialog starts: the folder its caller names; else where a file of
// its kind was last chosen; else the user's home folder, never the folder the
// program happened to be started from. The program's own folder, which
// callers name for want of a better one, holds none of the user's files.
std::wstring StartFolder(const wchar_t* initialFolder, const std::vector<FileFilter>& filters) {
  if (initialFolder && IsFolder(initialFolder) && !IsProgramFolder(initialFolder)) return initialFolder;
  const ConfigStore& store = GetConfigStore();
  for (const std::wstring& kind : KindsOf(filters)) {
    const auto value = store.ReadValue(Hive::CurrentUser, kChosenFoldersKey, kind);
    if (value && value->type == ConfigValue::Type::String && IsFolder(value->text)) return value->text;
  }
  return Utf8ToWide(GetPaths().HomeFolder().string());
}

void RememberFolder(const std::vector<FileFilter>& filters, const std::wstring& chosen) {
  const std::wstring folder = Utf8ToWide(OsPathFromWide(chosen.c_str()).parent_path().string());
  if (!IsFolder(folder)) return;
  // A folder not remembered costs only where the next dialog starts.
  for (const std::wstring& kind : KindsOf(filters))
    GetConfigStore().WriteValue(Hive::CurrentUser, kChosenFoldersKey, kind, ConfigValue::String(folder));
}

FileDialogAnswer Choose(bool save, const wchar_t* initialFolder, const wchar_t* filters, OwnerWindow owner,
                        const wchar_t* title) {
  FileDialogs* dialogs = GetFileDialogs();
  if (!dialogs) return {};
  FileDialogRequest request;
  request.save = save;
  request.filters = ParseFilterList(filters);
  request.initialFolder = StartFolder(initialFolder, request.filters);
  request.title = title ? title : L"";
  request.owner = owner;
  FileDialogAnswer answer = dialogs->ChooseFile(request);
  if (answer.chosen && !answer.path.empty()) RememberFolder(request.filters, answer.path);
  return answer;
}

// The extension a save under the pattern gets: ".xls" for "*.xls"; nothing
// for "*", "*.*" or a pattern without a point. Of a list "*.a;*.b" the first counts.
std::wstring ExtensionOfPattern(std::wstring pattern) {
  pattern = pattern.substr(0, pattern.find(L';'));
  const std::size_t point = pattern.find(L'.');
  if (pattern.empty() || point == std::wstring::npos || pattern.substr(point + 1) == L"*") return std::wstring();
  return pattern.substr(1);
}

bool EndsWithIgnoringCase(const std::wstring& text, const std::wstring& tail) {
  if (tail.size() > text.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

}  // namespace

bool FileDialogs::MayReplaceFile(OwnerWindow, const std::wstring&, const std::wstring&) { return false; }

void InstallFileDialogs(FileDialogs* dialogs) { g_fileDialogs.store(dialogs); }
FileDialogs* GetFileDialogs() { return g_fileDialogs.load(); }

void InstallFolderChoice(FolderChoice choice) { g_folderChoice.store(choice); }
FolderChoice GetFolderChoice() { return g_folderChoice.load(); }

std::wstring AskForFolder(OwnerWindow owner, const std::wstring& title, long flags) {
  const FolderChoice choice = GetFolderChoice();
  return choice ? choice(owner, title, flags) : FolderOfFileDialogs(owner, title, flags);
}

std::vector<FileFilter> ParseFilterList(const wchar_t* filters) {
  std::vector<FileFilter> list;
  if (!filters) return list;
  while (*filters) {
    FileFilter filter;
    filter.description = filters;
    filters += filter.description.size() + 1;
    if (!*filters) break;
    filter.pattern = filters;
    filters += filter.pattern.size() + 1;
    list.push_back(std::move(filter));
  }
  return list;
}

}  // namespace vellamora

std::wstring BrowseOpenFile(const wchar_t* initialFolder, const wchar_t* filters, vellamora::OwnerWindow owner,
                            const wchar_t* title) {
  const auto answer = vellamora::Choose(false, initialFolder, filters, owner, title);
  return answer.chosen ? answer.path : std::wstring();
}

std::wstring BrowseSaveFile(const wchar_t* initialFolder, const wchar_t* filters, vellamora::OwnerWindow owner,
                            const wchar_t* title) {
  const auto answer = vellamora::Choose(true, initialFolder, filters, owner, title);
  if (!answer.chosen || answer.path.empty()) return std::wstring();
  const auto list = vellamora::ParseFilterList(filters);
  if (answer.filterIndex >= list.size()) return answer.path;
  const std::wstring extension = vellamora::ExtensionOfPattern(list[answer.filterIndex].pattern);
  if (extension.empty() || vellamora::EndsWithIgnoringCase(answer.path, extension)) return answer.path;

  const std::wstring path = answer.path + extension;
  // The dialog asked about the name as typed; the name now saved to is another one.
  if (FileExistsW(path.c_str())) {
    vellamora::FileDialogs* dialogs = vellamora::GetFileDialogs();
    if (!dialogs || !dialogs->MayReplaceFile(owner, path, title ? title : L"")) return std::wstring();
  }
  return path;
}

wchar_t* BrowseForFolderPath(vellamora::OwnerWindow owner, const wchar_t* title, std::uint32_t) {
  vellamora::FileDialogs* dialogs = vellamora::GetFileDialogs();
  if (!dialogs) return nullptr;
  const auto folder = dialogs->ChooseFolder(owner, title ? title : L"");
  if (!folder || folder->empty()) return nullptr;
  wchar_t* path = vellamora::NewTextBufferW(std::max<std::size_t>(folder->size(), 260));
  std::wmemcpy(path, folder->data(), folder->size());
  return path;
}
