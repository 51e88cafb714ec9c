#pragma once
// The built-in functions on texts, on the kind of a value, on the clock, the
// pause, and the rate conversion, by id.
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaValue.h"

FormulaValuePtr ExecuteTextFunction(int id, FormulaArguments& arguments);

// The longest pause sleep makes: a formula must not hold up the send job.
constexpr std::uint32_t kMaxSleepMilliseconds = 60000;
