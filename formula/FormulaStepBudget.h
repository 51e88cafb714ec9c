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

// Opened by every entry into the evaluator; the outermost one on a thread
// starts a fresh budget, inner ones share it.
class FormulaEvaluationScope {
 public:
  FormulaEvaluationScope();
  ~FormulaEvaluationScope();
  FormulaEvaluationScope(const FormulaEvaluationScope&) = delete;
  FormulaEvaluationScope& operator=(const FormulaEvaluationScope&) = delete;
};

// Takes steps from the budget of the evaluation running on this thread and
// gives the processor to other threads now and then.
void ChargeFormulaSteps(long steps = 1);
// The steps taken by the evaluation running, or last run, on this thread.
long FormulaStepsUsed();
