// A formula of a message field: compiled and, when it compiles, computed.
#include <string>

#include "FormulaState.h"
#include "FuzzHome.h"
#include "formula/EquationItem.h"
#include "formula/FormulaVariableTable.h"
#include "formula/FormulaValue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  fuzz::Home();
  fuzz::FreshFormulaState();
  const std::string text(fuzz::Bytes(data, size));
  EquationItem equation;
  if (CompileFormula(equation, text.c_str()) == 1) {
    if (FormulaValuePtr value = EvaluateFormula(equation)) value->ToText();
  }
  GetFormulaVariableTable().Clear();
  return 0;
}
