/*
 * Gives the editor window a model with an undo history and turns that model's two callbacks into
 * command events.
 */
#include "editors/ui/ExtEdit.h"

namespace vellamora {

wxDEFINE_EVENT(EVT_EXTEDIT_UNDO_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_EXTEDIT_TEXT_EDITED, wxCommandEvent);

ExtEdit::ExtEdit() : CScrivletWnd([](TextMeasurer& measurer) { return std::make_unique<ExtEditor>(measurer); }) {
  // The cast holds because the factory above creates an ExtEditor.
  editor_ = static_cast<ExtEditor*>(&Model());
  editor_->onUndoListChanged = [this] { Post(EVT_EXTEDIT_UNDO_CHANGED); };
  editor_->onTextEdited = [this] { Post(EVT_EXTEDIT_TEXT_EDITED); };
}

void ExtEdit::Post(wxEventType type) {
  // Before the native window exists, notifications are dropped.
  if (!GetHandle()) return;
  wxCommandEvent event(type, GetId());
  event.SetEventObject(this);
  // A command event: it travels up the parents to the main window.
  if (type == EVT_EXTEDIT_UNDO_CHANGED)
    wxPostEvent(GetEventHandler(), event);
  else
    ProcessWindowEvent(event);
}

}  // namespace vellamora
