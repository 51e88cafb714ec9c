#pragma once
// One budget of steps for a whole evaluation: every operator applied and
// every loop step of a built-in function draws on it, so no formula of a
// project file can hold up the job that evaluates it, however many calls or
// terms it has.
#include <cstdint>

#include "formula/FormulaError.h"

constexpr long kMaxEvaluationSteps = 1000000;

// Raised once the budget is spent; it ends the whole evaluation, not just
// the call that spent the last step.
class FormulaStepLimitError : public FormulaError {
 public:
  FormulaStepLimitError();
};

namespace formula_budget {
struct Budget {
  long used = 0;
  int depth = 0;
};
inline thread_local Budget budget;
// Steps between two yielding calls of the waiter.
constexpr long kStepsPerWait = 1024;
// Past the budget, or at a multiple of kStepsPerWait.
void ChargeSlowly(long before);
}  // namespace formula_budget

// Opened by every entry into the evaluator; the outermost one on a thread
// starts a fresh budget, inner ones share it.
class FormulaEvaluationScope {
 public:
  FormulaEvaluationScope() {
    if (formula_budget::budget.depth++ == 0) formula_budget::budget.used = 0;
  }
  ~FormulaEvaluationScope() { --formula_budget::budget.depth; }
  FormulaEvaluationScope(const FormulaEvaluationScope&) = delete;
  FormulaEvaluationScope& operator=(const FormulaEvaluationScope&) = delete;
};

// Takes steps from the budget of the evaluation running on this thread and
// gives the processor to other threads now and then.
inline void ChargeFormulaSteps(long steps = 1) {
  using namespace formula_budget;
  const long before = budget.used;
  budget.used += steps;
  if (budget.used > kMaxEvaluationSteps || before / kStepsPerWait != budget.used / kStepsPerWait) ChargeSlowly(before);
}
// The steps taken by the evaluation running, or last run, on this thread.
inline long FormulaStepsUsed() { return formula_budget::budget.used; }
