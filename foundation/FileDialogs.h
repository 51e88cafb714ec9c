#pragma once
// The open, save and folder dialogs. The interface installs the real dialogs;
// without them every dialog counts as cancelled, and tests install their own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellamora {

// The interface's window that owns a dialog (its window object), or null.
using OwnerWindow = void*;

struct FileFilter {
  std::wstring description;  // "Microsoft Excel (*.xls)"
  std::wstring pattern;      // "*.xls"
};

struct FileDialogRequest {
  bool save = false;
  std::wstring initialFolder;
  std::wstring fileName;            // proposed in the name field
  std::vector<FileFilter> filters;  // the first one selected
  std::wstring title;
  OwnerWindow owner = nullptr;
};

struct FileDialogAnswer {
  bool chosen = false;
  std::wstring path;
  std::size_t filterIndex = 0;  // the filter selected when the dialog closed, from 0
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // An open dialog lets only existing files be chosen; a save dialog asks
  // before an existing file is chosen.
  virtual FileDialogAnswer ChooseFile(const FileDialogRequest& request) = 0;
  // The chosen folder, or nothing when cancelled. A folder dialog that closes
  // without giving a folder tells the user so itself and gives nothing.
  virtual std::optional<std::wstring> ChooseFolder(OwnerWindow owner, const std::wstring& title) = 0;
  // Asks the user whether the existing file at the path, the name a save
  // dialog gave with the extension its filter adds, may be replaced; the
  // title is the save dialog's. Without an interface to ask, it may not.
  virtual bool MayReplaceFile(OwnerWindow owner, const std::wstring& path, const std::wstring& title);
};

// Not owned; null removes the dialogs.
void InstallFileDialogs(FileDialogs* dialogs);
FileDialogs* GetFileDialogs();

// The application's folder choice, which every window's browse button for a
// folder asks (the program installs its application object's): the chosen
// folder, empty when the choice was cancelled or gave no folder.
using FolderChoice = std::wstring (*)(OwnerWindow owner, const std::wstring& title, long flags);
// Null puts back the folder dialog of the installed file dialogs.
void InstallFolderChoice(FolderChoice choice);
FolderChoice GetFolderChoice();
// The folder the user chooses through the installed folder choice.
std::wstring AskForFolder(OwnerWindow owner, const std::wstring& title, long flags);

// A filter list in the system's form: description, zero, pattern, zero, ...,
// and one more zero at the end. A description without its pattern is dropped.
std::vector<FileFilter> ParseFilterList(const wchar_t* filters);

}  // namespace vellamora

// The chosen file's path; empty when cancelled. initialFolder and title may
// be null. Without an initial folder (the program's own folder counts as
// none) the dialog starts where a file of its kind, an extension of its first
// filter, was last chosen, else in the user's home folder; the folder of the
// file chosen is remembered for its kind in the user's settings.
std::wstring BrowseOpenFile(const wchar_t* initialFolder, const wchar_t* filters, vellamora::OwnerWindow owner,
                            const wchar_t* title);
// The chosen path, starting where BrowseOpenFile starts, with the selected
// filter's extension added when the name does not already end with it
// (letter case aside); "*" and "*.*" add nothing.
// When the name with its added extension is an existing file, the user is
// asked before it is taken (FileDialogs::MayReplaceFile); No gives an empty
// text, as a cancel does.
std::wstring BrowseSaveFile(const wchar_t* initialFolder, const wchar_t* filters, vellamora::OwnerWindow owner,
                            const wchar_t* title);
// The chosen folder as a new[] wide text of at least 260 characters; null
// when cancelled, and when the dialog gave no path (after the dialog's
// "Error" box). The flags of the system's folder browser have no meaning here.
wchar_t* BrowseForFolderPath(vellamora::OwnerWindow owner, const wchar_t* title, std::uint32_t flags);
