#pragma once
// The numeric built-in functions, by id.
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaValue.h"

FormulaValuePtr ExecuteNumericFunction(int id, FormulaArguments& arguments);


// True when the function of that id, called with count number values, gives
// a number and changes nothing, so it can run on plain numbers.
bool IsPureNumberFunction(int id, size_t count);
// Its result for those numbers, the same as the call with number values gives.
double ApplyPureNumberFunction(int id, const double* arguments, size_t count);
