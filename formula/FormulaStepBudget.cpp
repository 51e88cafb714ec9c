#include "formula/FormulaStepBudget.h"

#include <string>

#include "foundation/CpuFriendlyWaiter.h"

namespace {

struct Budget {
  long used = 0;
  int depth = 0;
};

thread_local Budget budget;

// Steps between two yielding calls of the waiter.
constexpr long kStepsPerWait = 1024;

}  // namespace

FormulaStepLimitError::FormulaStepLimitError()
    : FormulaError(L"The formula needs more than " + std::to_wstring(kMaxEvaluationSteps) +
                   L" steps; its evaluation stops.") {}

FormulaEvaluationScope::FormulaEvaluationScope() {
  if (budget.depth++ == 0) budget.used = 0;
}

FormulaEvaluationScope::~FormulaEvaluationScope() { --budget.depth; }

void ChargeFormulaSteps(long steps) {
  const long before = budget.used;
  budget.used += steps;
  if (budget.used > kMaxEvaluationSteps) throw FormulaStepLimitError();
  if (before / kStepsPerWait != budget.used / kStepsPerWait) CpuFriendlyWait(1);
}

long FormulaStepsUsed() { return budget.used; }
