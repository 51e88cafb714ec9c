/*
 * Keeps line starts current by moving the boundary between entries that already include the
 * pending delta and entries that do not. Start adds the delta after the boundary, so each change
 * here must leave its results right.
 */
#include "editors/LineStarts.h"

namespace vellamora {

void LineStarts::ApplyStepThrough(std::int32_t line) {
  if (stepDelta_ != 0)
    for (std::int32_t i = stepLine_ + 1; i <= line; ++i) starts_[i] += stepDelta_;
  stepLine_ = line;
}

void LineStarts::UnapplyStepAfter(std::int32_t line) {
  if (stepDelta_ != 0)
    for (std::int32_t i = line + 1; i <= stepLine_; ++i) starts_[i] -= stepDelta_;
  stepLine_ = line;
}

void LineStarts::ShiftFollowing(std::int32_t line, std::int32_t delta) {
  if (delta == 0) return;
  const std::int32_t last = Count() - 1;
  if (stepDelta_ == 0) {
    stepLine_ = line;
  } else if (line >= stepLine_) {
    ApplyStepThrough(line);
  } else if (stepLine_ - line <= Count() / 10 + 16) {
    // Close behind the step: cheaper to pull the step back than to write it out.
    UnapplyStepAfter(line);
  } else {
    ApplyStepThrough(last);
    stepLine_ = line;
    stepDelta_ = 0;
  }
  stepDelta_ += delta;
  if (stepLine_ >= last) {
    // Nothing lies after the step: no delta is pending.
    stepLine_ = last < 0 ? 0 : last;
    stepDelta_ = 0;
  }
}

void LineStarts::Insert(std::int32_t line, std::int32_t start) {
  if (line <= stepLine_ && Count() > 0) {
    starts_.Insert(line, start);
    ++stepLine_;
  } else {
    // The caller passes the real start; after the step it is stored without the delta that Start
    // adds back.
    starts_.Insert(line, start - (line > stepLine_ ? stepDelta_ : 0));
  }
}

void LineStarts::Remove(std::int32_t line) {
  starts_.Erase(line, 1);
  if (line <= stepLine_ && stepLine_ > 0) --stepLine_;
  // With no entry after the step, a leftover delta would wrongly shift lines added later.
  if (stepLine_ >= Count() - 1) {
    stepLine_ = Count() > 0 ? Count() - 1 : 0;
    stepDelta_ = 0;
  }
}

std::int32_t LineStarts::LineOf(std::int32_t offset) const {
  std::int32_t low = 0;
  std::int32_t high = Count() - 1;
  if (high <= 0) return 0;
  if (offset >= Start(high)) return high;
  // Invariant: Start(low) <= offset < Start(high).
  while (high - low > 1) {
    const std::int32_t middle = low + (high - low) / 2;
    if (Start(middle) <= offset)
      low = middle;
    else
      high = middle;
  }
  return low;
}

}  // namespace vellamora
