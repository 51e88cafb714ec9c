#pragma once
// The editor the program places in its windows: the text editor with a
// history of editing actions. Every change of the text is recorded, however
// it was made (typing, deleting, pasting, cutting, completion, replacing), so
// Undo always finds the text its actions were recorded on; caret keys and
// clicks are recorded as caret moves. Replacing the whole text starts a new
// history, unless it is put in as one step of it (ReplaceWholeText).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "editors/ScrivletEditor.h"
#include "editors/UndoRedoData.h"

namespace vellamora {

class ExtEditor : public ScrivletEditor, public UndoRedoData {
 public:
  explicit ExtEditor(TextMeasurer& measurer) : ScrivletEditor(measurer) {}

  // After the history changed: the owner refreshes its Undo and Redo commands.
  std::function<void()> onUndoListChanged;
  // After the text was changed through the editor (not by SetText): the open
  // project counts as edited.
  std::function<void()> onTextEdited;

  void SetText(std::wstring_view text) override;
  // Puts the text in place of the whole text as one step of the history,
  // which Undo takes back (SetText starts a new history instead); the step
  // gets the mark. The caret goes to the start, nothing selected.
  void ReplaceWholeText(std::wstring_view text, std::uint64_t mark);
  void OnKeyDown(EditorKey key, wchar_t character = 0) override;
  void OnChar(wchar_t character) override;
  void OnLButtonDown(EditorPoint client) override;

  // Adds one action (a copy of the text, when given) and tells the owner.
  void RecordUndoAction(const std::wstring* text, std::int32_t offset, std::int32_t kind);
  // Applies an action backwards (undo) or forwards, recording nothing.
  void ApplyUndoAction(const UndoAction& action, bool undo);
  // The Undo and Redo commands: false when there is nothing to do.
  bool Undo();
  bool Redo();
  // Copy, then delete the selection.
  void Cut();

 protected:
  void TextChanged(std::int32_t offset, std::wstring_view removed, std::wstring_view inserted) override;
  void EditGroupEnded() override;

 private:
  void AddPendingAction();
  void Notify(const std::function<void()>& handler) {
    if (handler) handler();
  }

  bool replaying_ = false;
  bool editedInGroup_ = false;
  // The changes of the current user action, joined while they follow each other.
  bool pendingActive_ = false;
  std::int32_t pendingOffset_ = 0;
  std::wstring pendingRemoved_;
  std::wstring pendingInserted_;
};

}  // namespace vellamora
