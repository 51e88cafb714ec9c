#pragma once
// The editor's history of editing actions. The current index names the
// action Undo would reverse next; -1 when there is none, so every action,
// the first one too, can be undone.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellamora {

struct UndoAction {
  enum Kind : std::int32_t {
    kCaretMove = 0,
    kTyped = 2,     // text was put in at offset
    kDeleted = 3,   // text was taken out at offset
    kReplaced = 4,  // replacedText at offset was taken out and text put in its place
  };
  // Where the step happened; for a caret move, where the caret was before it.
  std::int32_t offset = 0;
  // Characters of text.
  std::int32_t length = 0;
  std::optional<std::wstring> text;
  std::int32_t kind = kCaretMove;
  // What a replacement took out.
  std::wstring replacedText;
  // Given by whoever recorded a step it must know again when it is undone or
  // redone; 0 for the editor's own steps.
  std::uint64_t mark = 0;
};

class UndoRedoData {
 public:
  bool CanUndo() const { return index_ >= 0 && !actions_.empty(); }
  bool CanRedo() const { return !actions_.empty() && index_ + 1 < static_cast<std::int32_t>(actions_.size()); }
  bool StepBack();
  bool StepForward();
  // The action at the current index; null when there is none.
  const UndoAction* GetCurrentAction() const;
  // Drops the actions that could have been redone, appends this one and makes it current.
  void AddAction(std::unique_ptr<UndoAction> action);
  // Gives the current action the mark; nothing without one.
  void MarkCurrentAction(std::uint64_t mark);
  void ClearActions();

  std::int32_t CurrentIndex() const { return index_; }
  std::int32_t ActionCount() const { return static_cast<std::int32_t>(actions_.size()); }
  const UndoAction& ActionAt(std::int32_t index) const { return *actions_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<std::unique_ptr<UndoAction>> actions_;
  std::int32_t index_ = -1;
};

}  // namespace vellamora
