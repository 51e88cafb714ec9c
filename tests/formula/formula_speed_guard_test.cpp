// The work an evaluation does: one step per operator whatever the formula's
// length, one budget of steps for the whole evaluation, and the numbers-only
// compiled form giving exactly what the general evaluator gives.
#include <cmath>
#include <cstring>
#include <string>

#include "formula/CompiledFormula.h"
#include "formula/FormulaStepBudget.h"
#include "support/formula/FormulaTestSupport.h"

namespace formula_test {
namespace {

std::string Repeated(const std::string& first, const std::string& joint, int count) {
  std::string text = first;
  for (int i = 0; i < count; ++i) text += joint;
  return text;
}

// Bit for bit, or both NaN.
bool SameNumber(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(FormulaTest, EachOperatorTakesOneStepWhateverTheLength) {
  for (int operators : {1, 100, 16000, 100000}) {
    SCOPED_TRACE(operators);
    EquationItem equation;
    ASSERT_EQ(CompileFormula(equation, Repeated("1", "+1", operators).c_str()), 1);
    // The general evaluator, then the compiled form at the second evaluation.
    EXPECT_EQ(EvaluateExpression(equation, *equation.expression)->ToNumber(), operators + 1);
    EXPECT_EQ(FormulaStepsUsed(), operators);
    EXPECT_EQ(EvaluateFormula(equation)->ToNumber(), operators + 1);
    EXPECT_EQ(EvaluateFormula(equation)->ToNumber(), operators + 1);
    EXPECT_EQ(FormulaStepsUsed(), operators);
  }
  // Mixed priorities and groups cost no more: "2*3-1" is three items of work per term.
  EquationItem equation;
  CompileFormula(equation, Repeated("0", "+(2*3-1)", 20000).c_str());
  EXPECT_EQ(EvaluateExpression(equation, *equation.expression)->ToNumber(), 100000);
  EXPECT_EQ(FormulaStepsUsed(), 60000);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(FormulaTest, OneBudgetBoundsTheWholeEvaluation) {
  // One long tower fits the budget.
  EXPECT_NE(Text("tetration(0.01, 999999)"), L"");
  EXPECT_EQ(home.Notifications().Count(), 0u);
  for (int calls : {2, 100}) {
    SCOPED_TRACE(calls);
    const size_t before = home.Notifications().Count();
    const std::string formula = Repeated("x = 1", " + tetration(0.01, 999999)", calls);
    EXPECT_EQ(Text(formula), L"0");
    ASSERT_EQ(home.Notifications().Count(), before + 1);
    EXPECT_NE(home.Notifications().Messages().back().text.find(L"steps"), std::wstring::npos);
    // It stopped at the budget, not after every call.
    EXPECT_LE(FormulaStepsUsed(), kMaxEvaluationSteps + 1);
  }
  // Within one formula the calls share it with every operator.
  const size_t before = home.Notifications().Count();
  EXPECT_EQ(Text(Repeated("1", "+1", 16000) + " + tetration(0.01, 999999)"), L"0");
  EXPECT_EQ(home.Notifications().Count(), before + 1);
  // The next formula has a budget of its own.
  EXPECT_EQ(Text("2 + 3"), L"5");
  EXPECT_EQ(Text("factorial(10)"), L"3628800");
  EXPECT_EQ(home.Notifications().Count(), before + 1);
}

TEST_F(FormulaTest, CompiledFormGivesWhatTheEvaluatorGives) {
  Text("a = 12.5");
  Text("b = -4");
  Text("z = 0");
  Text("big = 3000000000");
  const char* formulas[] = {
      "a * b - z + a / 2",
      "10 - 3 - 2",
      "10 - 3 + 2",
      "2 ^ 3 ^ 2",
      "a % b + 7 % 0 + b % -1",
      "(a + b) * -(a - b) / (z - 0)",
      "a == 12.5 && b != 4 || z",
      "a < b + (a > b) + (a <= a) + (b >= a)",
      "a & b | 3",
      "pi * e - -a",
      "round(abs(min(a, b) - max(a, b)) * 1.5) + summall(a, b, 3)",
      "log(8, 2) + ln(a) + lg(z) + exp(b) + mod(a, 5) + rad(27, 3)",
      "sin(a) + cos(b) + tan(1) + cotan(1) + sec(1) + cosec(1) + arcsin(0.5) + arccos(0.5)",
      "arctan(2) + arccotan(2) + arcsec(a) + arcsec(z) + arccosec(2) + sinh(1) + cosh(1) + tanh(1)",
      "cotanh(1) + sech(1) + cosech(1) + arcsinh(1) + arccosh(2) + arctanh(0.5) + arccotanh(2)",
      "arcsech(0.5) + arccosech(2) + onlyint(big) + onlyint(-3.7) + color(256, 1, -1)",
      "pow(2, 0.5) + sizeof(a) + sizeof(z) + mid(a, b, 1) + multiall(a, b, 2) + summall()",
      "min(z / z, 1) + max(1, z / z) + arcsin(2) * 0",
      "1 / z - 1 / z",
  };
  for (const char* formula : formulas) {
    SCOPED_TRACE(formula);
    EquationItem equation;
    ASSERT_EQ(CompileFormula(equation, formula), 1);
    ASSERT_NE(CompiledFormula::Build(*equation.expression), nullptr);
    const FormulaValuePtr general = EvaluateExpression(equation, *equation.expression);
    ASSERT_TRUE(general);
    EvaluateFormula(equation);
    const FormulaValuePtr compiled = EvaluateFormula(equation);
    ASSERT_TRUE(equation.compiledForm);
    EXPECT_TRUE(SameNumber(compiled->number, general->number)) << compiled->number << " " << general->number;
    EXPECT_EQ(compiled->ToText(), general->ToText());
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// The compiled form serves only what it can serve alike; the rest, and a
// variable that changed its kind, go to the general evaluator.
TEST_F(FormulaTest, CompiledFormLeavesTextsAndChangesToTheEvaluator) {
  for (const char* formula : {"x = 1 + 2", "\"a\" + 1", "x++", "rand() + 1", "factorial(3) + 1", "tetration(2, 3) * 1",
                              "2 / (3 -)", "gettimems() + 1", "x", "(x + 1)", "round(2.5, 1) + 1"}) {
    EquationItem equation;
    CompileFormula(equation, formula);
    EXPECT_EQ(CompiledFormula::Build(*equation.expression), nullptr) << formula;
  }
  Text("v = 2");
  EquationItem equation;
  CompileFormula(equation, "v * 3 + w");
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), L"0");  // no w yet: no value
  Text("w = 1");
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), L"7");
  Text("v = 5");
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), L"16");
  Text("v = \"ab\"");
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), EvaluateExpression(equation, *equation.expression)->ToText());
  Text("v = 1");
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), L"4");
  // A recompiled item starts over with the new formula.
  CompileFormula(equation, "v - 1");
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), L"0");
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), L"0");
}

}  // namespace
}  // namespace formula_test
