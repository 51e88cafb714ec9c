/*
 * Handles the slow side of step charging: it throws once the budget is overdrawn and otherwise
 * lets other threads run.
 */
#include "formula/FormulaStepBudget.h"

#include <string>

#include "foundation/CpuFriendlyWaiter.h"

FormulaStepLimitError::FormulaStepLimitError()
    : FormulaError(L"The formula needs more than " + std::to_wstring(kMaxEvaluationSteps) +
                   L" steps; its evaluation stops.") {}

void formula_budget::ChargeSlowly(long) {
  // Step 1000000 is still allowed; the next one throws.
  if (budget.used > kMaxEvaluationSteps) throw FormulaStepLimitError();
  CpuFriendlyWait(1);
}
