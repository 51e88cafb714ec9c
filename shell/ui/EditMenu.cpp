#include "shell/ui/CCorvantDlg.h"

#include <wx/listctrl.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include <memory>
#include <string>

#include "editors/ui/CReplaceDlg.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/LanguageText.h"
#include "foundation/Services.h"
#include "foundation/ui/WindowActivation.h"
#include "shell/ApplicationState.h"
#include "shell/FindInMessage.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CFindDlg.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/MenuCommandTable.h"
#include "shell/ui/RecipientListCommands.h"

// The Edit menu: undo and redo, the clipboard, find and replace in the
// message editor, and the recipient table's row commands.

using vellamora::GetApplicationState;
using vellamora::GetNotifier;

namespace {

// Texts of the window section "main".
constexpr int kFindNotFoundText = 13;
constexpr int kReplaceNotFoundText = 14;
constexpr int kReplacedCountText = 54;
constexpr int kReplacedCountCaptionText = 55;

// The accelerators reach the window before any control: a text box with
// the focus keeps its own clipboard keys.
wxTextEntry* FocusedTextBox() {
  wxWindow* focus = wxWindow::FindFocus();
  return focus ? dynamic_cast<wxTextEntry*>(focus) : nullptr;
}

std::wstring Shown(const std::wstring& languageText) {
  std::wstring text = vellamora::UnescapeLanguageText(languageText);
  return text.substr(0, text.find(L'\0'));
}

}  // namespace

void CCorvantDlg::OnEditCopy() {
  if (wxTextEntry* box = FocusedTextBox())
    box->Copy();
  else if (vellamora::ExtEdit* editor = MessageEditor())
    editor->CopySelection();
}

void CCorvantDlg::OnEditCut() {
  if (wxTextEntry* box = FocusedTextBox()) {
    box->Cut();
  } else if (vellamora::ExtEdit* editor = MessageEditor()) {
    editor->Cut();
    MarkMessageEdited();
  }
}

void CCorvantDlg::OnEditPaste() {
  if (wxTextEntry* box = FocusedTextBox()) {
    box->Paste();
  } else if (vellamora::ExtEdit* editor = MessageEditor()) {
    editor->Paste();
    MarkMessageEdited();
  }
}

void CCorvantDlg::OnEditUndo() {
  vellamora::ExtEdit* editor = MessageEditor();
  // Rows deleted from the recipient list come back while the list has the
  // keys, or when the editor has nothing to take back.
  if (listCommands_ && listCommands_->CanRestoreRows() && (RecipientListHasFocus() || !editor || !editor->CanUndo())) {
    listCommands_->RestoreRows();
    UpdateUndoRedoState();
    return;
  }
  const vellamora::UndoAction* current = editor ? editor->GetCurrentAction() : nullptr;
  const vellamora::UndoAction undone = current ? *current : vellamora::UndoAction();
  if (editor && editor->Undo()) {
    MarkMessageEdited();
    if (listCommands_) listCommands_->EditorStepUndone(undone);
  }
  UpdateUndoRedoState();
}

void CCorvantDlg::OnEditRedo() {
  if (vellamora::ExtEdit* editor = MessageEditor(); editor && editor->Redo()) {
    MarkMessageEdited();
    if (listCommands_ && editor->GetCurrentAction()) listCommands_->EditorStepRedone(*editor->GetCurrentAction());
  }
  UpdateUndoRedoState();
}

bool CCorvantDlg::RecipientListHasFocus() const {
  const wxWindow* focus = wxWindow::FindFocus();
  auto* tab = dynamic_cast<CorvantMainTab1*>(Page(vellamora::kSendingTab));
  return focus && tab && focus == tab->RecipientList();
}

void CCorvantDlg::OnReplace() {
  if (replaceDialog_ && replaceDialog_->GetHandle()) {
    replaceDialog_->SetFocus();
    return;
  }
  const auto& app = GetApplicationState();
  replaceDialog_ = new vellamora::CReplaceDlg;
  if (replaceDialog_->Create(this, app.currentLanguage, app.defaultLanguage)) {
    // A reopened dialog goes on from the last match.
    replaceDialog_->Session() = replaceSession_;
    replaceDialog_->Show();
    return;
  }
  delete replaceDialog_;
  replaceDialog_ = nullptr;
}

void CCorvantDlg::OnReplaceOne(vellamora::ReplaceRequestEvent& event) {
  std::unique_ptr<vellamora::ReplaceRequest> request = event.TakeRequest();
  vellamora::ExtEdit* editor = MessageEditor();
  if (!request || !editor || !replaceDialog_) return;
  // Nothing found: no message, the search starts again from the top.
  vellamora::FindNextInEditor(editor->Model(), *request, replaceDialog_->Session());
}

void CCorvantDlg::OnReplaceAll(vellamora::ReplaceRequestEvent& event) {
  std::unique_ptr<vellamora::ReplaceRequest> request = event.TakeRequest();
  vellamora::ExtEdit* editor = MessageEditor();
  if (!request || !editor || !replaceDialog_) return;
  const auto outcome = vellamora::ReplaceInEditor(editor->Model(), *request, replaceDialog_->Session());
  if (outcome.replaced > 0) MarkMessageEdited();
  // One box per press: the count, or for a single Replace that found nothing, that it found nothing.
  if (outcome.replaced == 0 && !request->replaceAll) {
    vellamora::GetNotifier().ShowMessage(GetLangText(kReplaceNotFoundText), GetLangText(kReplacedCountCaptionText),
                                         vellamora::kIconInformation);
    UpdateUndoRedoState();
    return;
  }
  std::wstring count = GetLangText(kReplacedCountText);
  if (const auto mark = count.find(L'%'); mark != std::wstring::npos)
    count.replace(mark, 1, std::to_wstring(outcome.replaced));
  vellamora::GetNotifier().ShowMessage(count, GetLangText(kReplacedCountCaptionText), vellamora::kIconInformation);
  UpdateUndoRedoState();
}

void CCorvantDlg::OnReplaceClose(vellamora::ReplaceRequestEvent&) {
  // Its search position stays with the main window for the next opening.
  if (replaceDialog_ && replaceDialog_->GetHandle()) {
    replaceSession_ = replaceDialog_->Session();
    replaceDialog_->Destroy();
    replaceDialog_ = nullptr;
  }
}

void CCorvantDlg::OnFind() {
  if (findDialog_) {
    findDialog_->Raise();
    findDialog_->SetFocus();
    return;
  }
  const auto& app = GetApplicationState();
  findDialog_ = new CFindDlg;
  if (!findDialog_->Create(this, app.currentLanguage, app.defaultLanguage)) {
    delete findDialog_;
    findDialog_ = nullptr;
    return;
  }
  // A reopened dialog goes on from the last match.
  findDialog_->nextSearchPosition = nextSearchPosition_;
  findDialog_->Show();
}

void CCorvantDlg::OnFindNext(FindRequestEvent& event) {
  std::unique_ptr<vellamora::FindRequest> request = event.TakeRequest();
  vellamora::ExtEdit* editor = MessageEditor();
  if (!request || !editor || !findDialog_) return;
  // The keyboard stays with the dialog, so that the next Enter finds again.
  if (vellamora::FindNextInMessage(editor->Model(), *request, findDialog_->nextSearchPosition)) {
    editor->Refresh();
    return;
  }
  GetNotifier().ShowMessage(Shown(GetLangText(kFindNotFoundText)), L"Vellamora", vellamora::kIconInformation);
  // Once the box has gone, the keyboard goes back to the find text, whichever
  // window the window manager gave it to.
  CallAfter([this] {
    if (!findDialog_) return;
    vellamora::ActivateWindow(*findDialog_);
    if (wxWindow* text = findDialog_->FindWindow(CFindDlg::kFindText)) text->SetFocus();
  });
}

void CCorvantDlg::OnFindClose(FindRequestEvent&) { CloseFindDialog(); }

void CCorvantDlg::CloseFindDialog() {
  // Its search position stays with the main window for the next opening.
  if (!findDialog_) return;
  nextSearchPosition_ = findDialog_->nextSearchPosition;
  findDialog_->Destroy();
  findDialog_ = nullptr;
}

namespace vellamora {

namespace {
constexpr CommandBinding kEditMenu[] = {
    {kCmdUndo, kToolUndo, WindowHandler<&CCorvantDlg::OnEditUndo>},
    {kCmdRedo, kToolRedo, WindowHandler<&CCorvantDlg::OnEditRedo>},
    {kCmdCut, kToolCut, WindowHandler<&CCorvantDlg::OnEditCut>},
    {kCmdCopy, kToolCopy, WindowHandler<&CCorvantDlg::OnEditCopy>},
    {kCmdPaste, kToolPaste, WindowHandler<&CCorvantDlg::OnEditPaste>},
    {kCmdFind, kToolFind, WindowHandler<&CCorvantDlg::OnFind>},
    {kCmdReplace, kToolReplace, WindowHandler<&CCorvantDlg::OnReplace>},
    {kCmdClearTable, 0, ListHandler<&RecipientListCommands::OnClearTable>},
    {kCmdDeleteRow, kToolDeleteRow, ListHandler<&RecipientListCommands::OnDeleteRow>},
    {kCmdDeleteAllRows, 0, ListHandler<&RecipientListCommands::OnDeleteAllRows>},
};
}  // namespace

std::span<const CommandBinding> EditMenuCommands() { return kEditMenu; }

}  // namespace vellamora
