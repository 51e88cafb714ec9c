#pragma once
// The built-in functions, made once, and an empty variable table for each input.
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaVariableTable.h"

namespace vellamora::fuzz {

inline void FreshFormulaState() {
  static const bool ready = (InitBuiltinFunctions(), true);
  (void)ready;
  GetFormulaVariableTable().Clear();
}

}  // namespace vellamora::fuzz
