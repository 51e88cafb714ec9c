/*
 * Keeps an undo history of text changes and caret moves, and replays its steps in either
 * direction. A change reported to TextChanged first waits in the pending fields, where a following
 * insertion can join it; AddPendingAction turns it into an action when the edit group ends, or
 * earlier when another step or an Undo or Redo needs the history complete. Replaying edits the
 * text through ReplaceRange as well, so replaying_ keeps those changes from being recorded a
 * second time.
 */
#include "editors/ExtEditor.h"

namespace vellamora {

void ExtEditor::SetText(std::wstring_view text) {
  ScrivletEditor::SetText(text);
  // The history belongs to the text it was recorded on.
  pendingActive_ = false;
  ClearActions();
  Notify(onUndoListChanged);
}

void ExtEditor::ReplaceWholeText(std::wstring_view text, std::uint64_t mark) {
  CloseCompletionList();
  ClearSelection();
  {
    EditGroup group(*this);
    ReplaceRange(0, TextLength(), text);
  }
  // The group's end has recorded the step.
  MarkCurrentAction(mark);
  SetCaretOffset(0);
  RebuildLineTable();
  UpdateCaret();
  View().Repaint(true);
}

void ExtEditor::OnKeyDown(EditorKey key, wchar_t character) {
  // With the completion list open the caret keys move its highlight, not the caret.
  if (IsCaretKey(key) && !CompletionListOpen()) RecordUndoAction(nullptr, CaretOffset(), UndoAction::kCaretMove);
  ScrivletEditor::OnKeyDown(key, character);
}

void ExtEditor::OnChar(wchar_t character) { ScrivletEditor::OnChar(character); }

void ExtEditor::OnLButtonDown(EditorPoint client) {
  // Recorded before the base class handles the click, so the step holds the offset the caret is
  // about to leave.
  RecordUndoAction(nullptr, CaretOffset(), UndoAction::kCaretMove);
  ScrivletEditor::OnLButtonDown(client);
}

void ExtEditor::RecordUndoAction(const std::wstring* text, std::int32_t offset, std::int32_t kind) {
  // Pending typing goes in first, so that the history keeps the order in which things happened.
  AddPendingAction();
  auto action = std::make_unique<UndoAction>();
  action->offset = offset;
  action->kind = kind;
  if (text) {
    action->text = *text;
    action->length = static_cast<std::int32_t>(text->size());
  }
  AddAction(std::move(action));
  Notify(onUndoListChanged);
}

// Example: typing x over a selected abc at offset 5 reports the removal at 5, then the insertion
// at 5, which matches 5 + 0 and joins it. A change that removes text, or that lies elsewhere,
// closes the pending step and starts a new one.
void ExtEditor::TextChanged(std::int32_t offset, std::wstring_view removed, std::wstring_view inserted) {
  // Set during a replay too, so that Undo and Redo also reach onTextEdited when their group ends.
  editedInGroup_ = true;
  if (replaying_) return;
  if (pendingActive_ && removed.empty() &&
      offset == pendingOffset_ + static_cast<std::int32_t>(pendingInserted_.size())) {
    // Typing over a selection: the removal and the new characters are one step.
    pendingInserted_.append(inserted);
    return;
  }
  AddPendingAction();
  pendingActive_ = true;
  pendingOffset_ = offset;
  pendingRemoved_.assign(removed);
  pendingInserted_.assign(inserted);
}

void ExtEditor::AddPendingAction() {
  if (!pendingActive_) return;
  // Cleared before the handler runs, so a call back into the editor cannot record the same step
  // twice.
  pendingActive_ = false;
  auto action = std::make_unique<UndoAction>();
  action->offset = pendingOffset_;
  if (pendingRemoved_.empty()) {
    action->kind = UndoAction::kTyped;
    action->text = std::move(pendingInserted_);
  } else if (pendingInserted_.empty()) {
    action->kind = UndoAction::kDeleted;
    action->text = std::move(pendingRemoved_);
  } else {
    action->kind = UndoAction::kReplaced;
    action->text = std::move(pendingInserted_);
    action->replacedText = std::move(pendingRemoved_);
  }
  // For a replacement this is the length of the new text only; the removed text carries its own
  // size.
  action->length = static_cast<std::int32_t>(action->text->size());
  // A moved-from string has no specified content, so both are emptied explicitly.
  pendingRemoved_.clear();
  pendingInserted_.clear();
  AddAction(std::move(action));
  Notify(onUndoListChanged);
}

void ExtEditor::EditGroupEnded() {
  AddPendingAction();
  if (editedInGroup_) {
    editedInGroup_ = false;
    Notify(onTextEdited);
  }
}

void ExtEditor::ApplyUndoAction(const UndoAction& action, bool undo) {
  AddPendingAction();
  replaying_ = true;
  const std::wstring text = action.text.value_or(std::wstring());
  const auto textLength = static_cast<std::int32_t>(text.size());
  const auto replacedLength = static_cast<std::int32_t>(action.replacedText.size());
  std::int32_t result = action.offset;
  {
    EditGroup group(*this);
    switch (action.kind) {
      case UndoAction::kTyped:
        if (undo) {
          ReplaceRange(action.offset, action.offset + textLength, {});
        } else {
          // The whole recorded text comes back, a completed word as well as one character.
          ReplaceRange(action.offset, action.offset, text);
          result = action.offset + textLength;
        }
        break;
      case UndoAction::kDeleted:
        if (undo) {
          ReplaceRange(action.offset, action.offset, text);
          result = action.offset + textLength;
        } else {
          ReplaceRange(action.offset, action.offset + textLength, {});
        }
        break;
      // Example: abc at 5 became x. Undo replaces 5 to 6 with abc and puts the caret at 8; redo
      // replaces 5 to 8 with x and puts it at 6.
      case UndoAction::kReplaced:
        if (undo) {
          ReplaceRange(action.offset, action.offset + textLength, action.replacedText);
          result = action.offset + replacedLength;
        } else {
          ReplaceRange(action.offset, action.offset + replacedLength, text);
          result = action.offset + textLength;
        }
        break;
      // A caret move changes no text: in both directions the caret goes to the recorded offset.
      default: break;
    }
  }
  replaying_ = false;
  ClearSelection();
  SetCaretOffset(result);
  RebuildLineTable();
  UpdateCaret();
  View().Repaint(true);
}

bool ExtEditor::Undo() {
  AddPendingAction();
  if (!CanUndo()) return false;
  // Copied before StepBack makes an earlier action the current one. Redo works the other way
  // round: the action to repeat lies after the current one, so it steps first and reads then.
  const UndoAction action = *GetCurrentAction();
  StepBack();
  ApplyUndoAction(action, true);
  Notify(onUndoListChanged);
  return true;
}

bool ExtEditor::Redo() {
  AddPendingAction();
  if (!CanRedo()) return false;
  StepForward();
  const UndoAction action = *GetCurrentAction();
  ApplyUndoAction(action, false);
  Notify(onUndoListChanged);
  return true;
}

void ExtEditor::Cut() {
  // Lives until the function returns, so the group ends after the line table and the caret are up
  // to date.
  EditGroup group(*this);
  // Shift+Delete: Shift, pressed first, emptied the selection the chord cuts.
  RestoreSelectionBeforeShift();
  CopySelection();
  DeleteSelection();
  RebuildLineTable();
  UpdateCaret();
}

}  // namespace vellamora
