/*
 * Turns the core's requests into wx file and folder dialogs and their results back into plain
 * answers. Both choosers take their owner from OwnerOfNewWindow, so they open above a running
 * modal dialog, and questions and errors go through the Notifier.
 */
#include "foundation/ui/WxFileDialogs.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include "foundation/Notifier.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"
#include "foundation/ui/ModalWindows.h"

namespace vellamora {
namespace {

// wx takes the filters as "description|pattern|description|pattern".
wxString WildcardOf(const std::vector<FileFilter>& filters) {
  // Two filters "Text", "*.txt" and "All", "*.*" give "Text|*.txt|All|*.*"; the bar before each
  // later pair keeps the string from ending in one. Without filters the toolkit's default wildcard
  // is used.
  wxString wildcard;
  for (const auto& filter : filters) {
    if (!wildcard.empty()) wildcard += wxT("|");
    wildcard += wxString(filter.description) + wxT("|") + wxString(filter.pattern);
  }
  return wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard;
}

}  // namespace

FileDialogAnswer WxFileDialogs::ChooseFile(const FileDialogRequest& request) {
  // The save dialog asks about overwriting by itself; the open dialog accepts only a file that
  // exists.
  const long style = request.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  wxFileDialog dialog(OwnerOfNewWindow(static_cast<wxWindow*>(request.owner)), wxString(request.title),
                      wxString(request.initialFolder), wxString(request.fileName), WildcardOf(request.filters), style);
  dialog.SetFilterIndex(0);
  FileDialogAnswer answer;
  // A cancelled dialog returns the answer as it was constructed, with no path put in.
  if (dialog.ShowModal() != wxID_OK) return answer;
  answer.path = dialog.GetPath().ToStdWstring();
  answer.chosen = !answer.path.empty();
  const int index = dialog.GetFilterIndex();
  // A negative index would turn into a huge unsigned number, so it becomes 0, the first filter.
  answer.filterIndex = index > 0 ? static_cast<std::size_t>(index) : 0;
  return answer;
}

std::optional<std::wstring> WxFileDialogs::ChooseFolder(OwnerWindow owner, const std::wstring& title) {
  wxDirDialog dialog(OwnerOfNewWindow(static_cast<wxWindow*>(owner)), wxString(title), wxEmptyString,
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  std::wstring folder = dialog.GetPath().ToStdWstring();
  if (folder.empty()) {
    GetNotifier().ShowMessage(GetProgramText(ProgramText::kFolderNotGiven), L"Vellamora", kBoxOk | kIconError);
    return std::nullopt;
  }
  return folder;
}

bool WxFileDialogs::MayReplaceFile(OwnerWindow, const std::wstring& path, const std::wstring& title) {
  const std::wstring question = GetProgramText(ProgramText::kFileReplaceQuestion, {path});
  // Any answer other than Yes counts as a refusal.
  return GetNotifier().ShowMessage(question, title, kBoxYesNo | kIconWarning) == kAnswerYes;
}

}  // namespace vellamora
