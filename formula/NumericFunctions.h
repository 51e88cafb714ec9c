#pragma once
// The numeric built-in functions, by id.
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaValue.h"

FormulaValuePtr ExecuteNumericFunction(int id, FormulaArguments& arguments);

// Steps any one loop of a built-in may take; past it the call fails with a
// message instead of holding up the job that evaluates it.
constexpr long kMaxFunctionSteps = 1000000;
