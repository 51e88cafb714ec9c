#pragma once
// The offsets at which the lines of a text start. A change inside one line
// moves the starts of every later line; that move is kept as one pending
// delta from a step line on, and is written into the entries only as edits
// travel past it, so repeated typing at one place costs nothing per line.
#include <cstdint>

#include "editors/GapVector.h"

namespace vellamora {

class LineStarts {
 public:
  std::int32_t Count() const { return starts_.Size(); }

  std::int32_t Start(std::int32_t line) const {
    const std::int32_t stored = starts_[line];
    return line > stepLine_ ? stored + stepDelta_ : stored;
  }

  // Every line after this one starts delta characters later.
  void ShiftFollowing(std::int32_t line, std::int32_t delta);
  // A new entry at index line (the former entry and all after it move up one).
  void Insert(std::int32_t line, std::int32_t start);
  // Removes the entry of a line after the first.
  void Remove(std::int32_t line);
  // The last line that starts at or before the offset (0 for offsets before
  // the second line).
  std::int32_t LineOf(std::int32_t offset) const;

  void Clear() {
    starts_.Clear();
    stepLine_ = 0;
    stepDelta_ = 0;
  }
  void Reserve(std::int32_t count) { starts_.Reserve(count); }

 private:
  // Writes the pending delta into the entries up to and including line.
  void ApplyStepThrough(std::int32_t line);
  // Takes the entries after line back out of the written part.
  void UnapplyStepAfter(std::int32_t line);

  GapVector<std::int32_t> starts_;
  // Entries with an index above stepLine_ are stored without stepDelta_.
  std::int32_t stepLine_ = 0;
  std::int32_t stepDelta_ = 0;
};

}  // namespace vellamora
