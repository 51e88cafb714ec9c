#pragma once
// The editor control the program places in its windows: the editor window
// over an editor with an undo history. It tells its owner, by command events
// that travel up to the main window, when its history changed and when the
// user changed the text.
#include <wx/event.h>

#include "editors/ExtEditor.h"
#include "editors/ui/CScrivletWnd.h"

namespace vellamora {

// Posted after an action was recorded, undone or redone: the owner refreshes
// its Undo and Redo commands.
wxDECLARE_EVENT(EVT_EXTEDIT_UNDO_CHANGED, wxCommandEvent);
// Sent when the text was changed through the editor: the open project counts as edited.
wxDECLARE_EVENT(EVT_EXTEDIT_TEXT_EDITED, wxCommandEvent);

class ExtEdit : public CScrivletWnd {
 public:
  // The control's id in the windows that hold it.
  static constexpr int kControlId = 1011;

  ExtEdit();

  ExtEditor& Editor() { return static_cast<ExtEditor&>(Model()); }

  bool CanUndo() const { return editor_->CanUndo(); }
  bool CanRedo() const { return editor_->CanRedo(); }
  bool StepBack() { return editor_->StepBack(); }
  bool StepForward() { return editor_->StepForward(); }
  const UndoAction* GetCurrentAction() const { return editor_->GetCurrentAction(); }
  void ApplyUndoAction(const UndoAction& action, bool undo) { editor_->ApplyUndoAction(action, undo); }
  // The Undo, Redo and Cut commands of the owner.
  bool Undo() { return editor_->Undo(); }
  bool Redo() { return editor_->Redo(); }
  void Cut() { editor_->Cut(); }

 private:
  void Post(wxEventType type);

  ExtEditor* editor_ = nullptr;
};

}  // namespace vellamora
