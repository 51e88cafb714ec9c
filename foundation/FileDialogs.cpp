#include "foundation/FileDialogs.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cwctype>
#include <memory>

#include "foundation/Files.h"
#include "foundation/TextBuffers.h"

namespace vellamora {
namespace {

std::atomic<FileDialogs*> g_fileDialogs{nullptr};
std::atomic<FolderChoice> g_folderChoice{nullptr};

// Without the application's choice: the folder dialog of the file dialogs.
std::wstring FolderOfFileDialogs(OwnerWindow owner, const std::wstring& title, long flags) {
  std::unique_ptr<wchar_t[]> folder(BrowseForFolderPath(owner, title.c_str(), static_cast<std::uint32_t>(flags)));
  return folder ? std::wstring(folder.get()) : std::wstring();
}

FileDialogAnswer Choose(bool save, const wchar_t* initialFolder, const wchar_t* filters, OwnerWindow owner,
                        const wchar_t* title) {
  FileDialogs* dialogs = GetFileDialogs();
  if (!dialogs) return {};
  FileDialogRequest request;
  request.save = save;
  request.initialFolder = initialFolder ? initialFolder : L"";
  request.filters = ParseFilterList(filters);
  request.title = title ? title : L"";
  request.owner = owner;
  return dialogs->ChooseFile(request);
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
