#pragma once
// Compiles and evaluates formulas for the tests, with a private home so the
// message boxes of the evaluator are recorded, and an empty variable table.
#include <gtest/gtest.h>

#include <string>

#include "formula/EquationItem.h"
#include "formula/FormulaEvaluator.h"
#include "formula/FormulaFunctionLibrary.h"
#include "formula/FormulaVariableTable.h"
#include "support/TestHome.h"

namespace formula_test {

class FormulaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitBuiltinFunctions();
    GetFormulaVariableTable().Clear();
  }
  void TearDown() override { GetFormulaVariableTable().Clear(); }

  // The text of the formula's value, as a message field shows it.
  static std::wstring Text(const std::string& formula) {
    EquationItem equation;
    CompileFormula(equation, formula.c_str());
    return EvaluateFormula(equation)->ToText();
  }

  static double Number(const std::string& formula) {
    EquationItem equation;
    CompileFormula(equation, formula.c_str());
    return EvaluateFormula(equation)->ToNumber();
  }

  // True when the formula compiles and yields no value at all.
  static bool NoValue(const std::string& formula) {
    EquationItem equation;
    EXPECT_EQ(CompileFormula(equation, formula.c_str()), 1) << formula;
    return EvaluateExpression(equation, *equation.expression) == nullptr;
  }

  static int CompileError(const std::string& formula) {
    EquationItem equation;
    CompileFormula(equation, formula.c_str());
    return equation.errorCode;
  }

  static FormulaValuePtr Variable(const std::string& name) { return GetFormulaVariableTable().Find(name); }

  vellamora::test::TestHome home;
};

}  // namespace formula_test
