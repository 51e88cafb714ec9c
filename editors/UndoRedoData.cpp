/*
 * Keeps the actions in one list with an index into it; stepping only moves the index, so the
 * caller applies the change to the text itself.
 */
#include "editors/UndoRedoData.h"

namespace vellamora {

bool UndoRedoData::StepBack() {
  if (!CanUndo()) return false;
  --index_;
  return true;
}

bool UndoRedoData::StepForward() {
  if (!CanRedo()) return false;
  ++index_;
  return true;
}

const UndoAction* UndoRedoData::GetCurrentAction() const {
  if (index_ < 0 || index_ >= static_cast<std::int32_t>(actions_.size())) return nullptr;
  return actions_[static_cast<std::size_t>(index_)].get();
}

void UndoRedoData::AddAction(std::unique_ptr<UndoAction> action) {
  // With five actions and index 2, the resize keeps 0 to 2 and the new action becomes 3; index -1
  // empties the list.
  actions_.resize(static_cast<std::size_t>(index_ + 1));
  actions_.push_back(std::move(action));
  index_ = static_cast<std::int32_t>(actions_.size()) - 1;
}

void UndoRedoData::MarkCurrentAction(std::uint64_t mark) {
  if (index_ >= 0 && index_ < static_cast<std::int32_t>(actions_.size()))
    actions_[static_cast<std::size_t>(index_)]->mark = mark;
}

void UndoRedoData::ClearActions() {
  actions_.clear();
  index_ = -1;
}

}  // namespace vellamora
