/*
 * Checks the built-in functions: first the tables that map names to ids and argument counts, then
 * the value of each call written as a formula. Exact results are compared as text, irrational ones
 * as numbers within a tolerance. The remaining tests cover calls that give nothing: a wrong
 * argument count yields no value in silence, while a loop that runs past its bound yields "0" and
 * one notification.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/formula/FormulaTestSupport.h"
#include "formula/FormulaParser.h"

using formula_test::FormulaTest;

namespace {

struct FunctionCase {
  const char* formula;
  const wchar_t* text;
};

struct NumberCase {
  const char* formula;
  double number;
};

}  // namespace

TEST(FormulaFunctionTable, NamesIdsAndCounts) {
  // This test runs without the fixture, so it sets up the functions itself before it reads the
  // tables.
  InitBuiltinFunctions();
  const auto& names = FormulaFunctionLibrary::BuiltinFunctionNames();
  const auto& table = FormulaFunctionLibrary::BuiltinFunctionTable();
  ASSERT_EQ(names.size(), 73u);
  // The table has one entry more than the list of names: "equal" has an id and counts but is not
  // offered as a name, which is why formulas cannot call it.
  ASSERT_EQ(table.size(), 74u);
  EXPECT_STREQ(names.front(), "log");
  EXPECT_STREQ(names.back(), "getcurs");
  EXPECT_EQ(table[69].name, "equal");
  EXPECT_EQ(table[69].counts, (std::vector<std::int32_t>{2, 3}));
  for (const char* name : names) EXPECT_STRNE(name, "equal");

  struct IdCase {
    const char* name;
    int id;
    // clang-format off
  };
  // Ids count from 1 in table order but skip 45 and 50. The entry at index 69 is the 70th, so with
  // both gaps behind it its id is 72, and the 74 entries end at id 76.
  const IdCase ids[] = {{"log", 1},       {"arccosech", 39}, {"round", 40},   {"gettimems", 43},
                        {"tonumber", 44}, {"tostring", 46},  {"isstring", 49}, {"trim", 51},
                        {"sleep", 63},    {"abs", 71},       {"equal", 72},   {"getcurs", 76},
                        {"Sin", 0},       {"SIN", 0},        {"x", 0},        {"1abc", 0},
                        {"", 0}};
  for (const auto& c : ids) EXPECT_EQ(FormulaFunctionLibrary::BuiltinFunctionId(c.name), c.id) << c.name;
  EXPECT_THROW(FormulaFunctionLibrary::BuiltinFunctionId(nullptr), std::bad_alloc);
  // clang-format on

  EXPECT_TRUE(IsBuiltinFunctionName("sin"));
  EXPECT_FALSE(IsBuiltinFunctionName("equal"));
  EXPECT_FALSE(IsBuiltinFunctionName("Sin"));

  // Ids 45 and 50 and "equal" have no operation.
  std::vector<FormulaItemPtr> none;
  // Besides the ids without an operation, this tries values just outside both ends of the range;
  // all must give null and not throw.
  for (int id : {0, 45, 50, 72, 77, -1})
    EXPECT_EQ(GetFormulaFunctionLibrary().ExecuteBuiltinFunction(none, id), nullptr) << id;
}

TEST_F(FormulaTest, ArgumentCountCheck) {
  EquationItem equation;
  // A true answer does not mean that the call yields a value: round passes with 2 and fails with
  // 1, yet round(2.5) evaluates to 3 and round(2.5, 1) yields nothing.
  EXPECT_TRUE(CheckArgumentCount(equation, "round", 2));
  EXPECT_FALSE(CheckArgumentCount(equation, "round", 1));
  EXPECT_TRUE(CheckArgumentCount(equation, "mid", 7));
  EXPECT_TRUE(CheckArgumentCount(equation, "getcurs", 2));
  EXPECT_FALSE(CheckArgumentCount(equation, "equal", 2));
  EXPECT_FALSE(CheckArgumentCount(equation, "nothing", 1));
}

// Infinite results print as empty text and raise no message. Many functions read a text such as
// "8" as a number, but the totals skip texts: summall(1, 2, "t", 4) is 7. In mid a text adds
// nothing yet still counts in the divisor, so mid(2, 4, "t") is 6 / 3 = 2.
TEST_F(FormulaTest, NumericFunctions) {
  // factorialmulti(10, 3) is 10 * 7 * 4 * 1 = 280, and factorialsuper(4) is 4 * (1 * 1 * 2 * 6) =
  // 48. A tetration height of 2.5 counts as 3 levels. For a number, sizeof gives the whole part of
  // its decimal logarithm, so 12345 gives 4 and 0.05 gives -1; for a text it gives the length.
  // color(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121, and each part keeps its low byte, so 256
  // counts as 0.
  const FunctionCase cases[] = {
      {"log(8, 2)", L"3"},
      {"log(\"8\", \"2\")", L"3"},
      {"log(8, -2)", L"0"},
      {"log(0, 10)", L""},  // minus infinity
      {"exp(0)", L"1"},
      {"lg(1000)", L"3"},
      {"lg(-5)", L"0"},
      {"ln(0)", L"0"},
      {"min(1, 2)", L"1"},
      {"min(2, 1)", L"1"},
      {"min(2, 2)", L"2"},
      {"max(2, 1)", L"2"},
      {"max(1, 2)", L"2"},
      {"min(-3, 4) + max(-3, 4)", L"1"},
      {"min(\"ab\", \"xyz\")", L"ab"},
      {"max(\"ab\", \"xyz\")", L"xyz"},
      {"min(1, \"abc\")", L"1"},
      {"summall(1, 2, \"t\", 4)", L"7"},
      {"summall(1, 2, 3)", L"6"},
      {"summall(\"1\", \"2\", \"3\")", L"0"},
      {"summall()", L"0"},
      {"multiall(2, 3, 4)", L"24"},
      {"multiall(2, \"t\")", L"0"},
      {"mid(1, 2, 3, 4)", L"2.5"},
      {"mid(2, 4, \"t\")", L"2"},
      {"mod(7.9, 2)", L"1"},
      {"mod(-7, 3)", L"-1"},
      {"mod(5, 0)", L""},
      {"mod(-2147483648, -1)", L"0"},
      {"mod(\"a\", 2)", L"a"},
      {"factorial(5)", L"120"},
      {"factorial(\"5\")", L"120"},
      {"factorial(0)", L"1"},
      {"factorial(2)", L"2"},
      {"factorial(-4)", L"1"},
      {"factorial(171)", L""},  // beyond the largest double
      {"factorial(2000000000)", L""},
      {"factorialdbl(5)", L"15"},
      {"factorialdbl(6)", L"48"},
      {"factorialdbl(7)", L"105"},
      {"factorialdbl(1)", L"1"},
      {"factorialdbl(0)", L"1"},
      {"factorialdbl(2.5)", L"1.25"},
      {"factorialdbl(-3)", L"-3"},
      {"factorialdbl(\"7\")", L"0"},
      {"factorialdbl(1/0)", L""},
      {"factorialmulti(10, 3)", L"280"},
      {"factorialmulti(9, 3)", L"162"},
      {"factorialmulti(5, 0)", L""},      // grows to infinity, then stops
      {"factorialmulti(5, \"t\")", L""},  // the step cannot lower a number
      // n times 0! 1! ... (n - 1)!, the function stored formulas were written against.
      {"factorialsuper(3)", L"6"},
      {"factorialsuper(4)", L"48"},
      {"factorialsuper(5)", L"1440"},
      {"factorialsuper(1)", L"1"},
      {"factorialsuper(0)", L"0"},
      {"factorialsuper(2.5)", L"5"},
      {"factorialsuper(-3)", L"-3"},
      {"factorialsuper(\"x\")", L"x"},
      {"factorialsuper(100000000)", L""},
      {"factorialmultiply(3, 1)", L"6"},
      {"factorialmultiply(4, 2)", L"48"},
      {"factorialmultiply(\"t\", 2)", L"t"},
      {"factorialmultiply(100, 100)", L""},  // grows to infinity within a few steps
      {"tetration(2, 3)", L"16"},
      {"tetration(2, 4)", L"65536"},
      {"tetration(5, 1)", L"5"},
      {"tetration(2, 2.5)", L"16"},
      {"tetration(\"2\", \"3\")", L"2"},
      {"tetration(1, 1000000000000)", L"1"},
      {"tetration(2, 1000000000000)", L""},
      {"rad(8, 3)", L"2"},
      {"rad(16, 2)", L"4"},
      {"rad(\"27\", \"3\")", L"27"},
      {"arcsec(0.5)", L"0"},
      {"arcsec(\"2\")", L"0"},
      {"round(2.5)", L"3"},
      {"round(-2.5)", L"-3"},
      {"onlyint(-3.7)", L"-3"},
      {"onlyint(3000000000)", L"-2147483648"},
      {"abs(-2)", L"2"},
      {"pow(2, 10)", L"1024"},
      {"sizeof(12345)", L"4"},
      {"sizeof(5)", L"0"},
      {"sizeof(0.05)", L"-1"},
      {"sizeof(1000)", L"3"},
      {"sizeof(\"1000\")", L"4"},
      {"sizeof(0)", L"0"},
      {"color(255, 0, 0)", L"255"},
      {"color(0, 0, 255)", L"16711680"},
      {"color(256, 1, 0)", L"256"},
      {"color(1, 2, 3)", L"197121"},
      {"color(\"1\", \"2\", \"3\")", L"197121"},
      {"color(-1, 1/0, 0)", L"255"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.formula), c.text) << c.formula;
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(FormulaTest, NumericFunctionsCloseToTheLibrary) {
  // Reference values from tables of the functions, not from the formulas the functions use.
  const NumberCase cases[] = {
      {"log(8, 1)", 2.0794415416798359},
      {"log(8, 0)", 2.0794415416798359},
      {"exp(1)", 2.718281828459045},
      {"exp(-1)", 0.36787944117144233},
      {"rad(27, 3)", 3},
      {"arcsec(2)", 1.0471975511965979},
      {"arcsec(-2)", 2.0943951023931957},
      {"sin(1)", 0.84147098480789651},
      {"cotan(1)", 0.64209261593433070},
      {"sec(1)", 1.8508157176809256},
      {"cosec(1)", 1.1883951057781212},
      {"arcsin(0.5)", 0.52359877559829887},
      {"arccos(0.5)", 1.0471975511965979},
      {"arctan(2)", 1.1071487177940905},
      {"arccotan(2)", 0.46364760900080612},
      {"arccosec(2)", 0.52359877559829887},
      {"sinh(1)", 1.1752011936438014},
      {"cosh(1)", 1.5430806348152437},
      {"tanh(1)", 0.76159415595576489},
      {"cotanh(1)", 1.3130352854993313},
      {"sech(1)", 0.64805427366388540},
      {"cosech(1)", 0.85091812823932155},
      {"arcsinh(1)", 0.88137358701954303},
      {"arccosh(2)", 1.3169578969248167},
      {"arctanh(0.5)", 0.54930614433405485},
      {"arccotanh(2)", 0.54930614433405485},
      {"arcsech(0.5)", 1.3169578969248167},
      {"arccosech(2)", 0.48121182505960345},
      {"tetration(3, 3)", 7625597484987.0},
  };
  // The tolerance is absolute. For tetration(3, 3), which is 3^27, neighbouring doubles lie about
  // 0.001 apart, so that row has to match exactly.
  for (const auto& c : cases) EXPECT_NEAR(Number(c.formula), c.number, 1e-12) << c.formula;
  EXPECT_TRUE(std::isnan(Number("arcsin(2)")));
}

TEST_F(FormulaTest, CallsThatYieldNoValue) {
  // w shows whether arguments run at all: sin(1, w = 5) has one argument too many and must be
  // refused before the assignment takes place. A missing value also passes outwards, as in
  // abs(summation(1)).
  Text("w = 1");
  for (const char* formula : {"round(2.5, 1)", "sin(1, w = 5)", "summation(1)", "multiplying(2)", "mid()", "max(1)",
                              "rand(1)", "factorialmultiply(3, 0)", "abs(summation(1))", "color(1, 2)"}) {
    EXPECT_TRUE(NoValue(formula)) << formula;
  }
  EXPECT_EQ(Variable("w")->ToText(), L"1");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(FormulaTest, ArgumentsRunLeftToRightOnce) {
  Text("k = 0");
  // The arguments leave 1, then 12, then 123 in k, and 1 + 12 + 123 = 136. Another order or a
  // second run of any argument would change both the sum and k.
  EXPECT_EQ(Text("summall(k = k * 10 + 1, k = k * 10 + 2, k = k * 10 + 3)"), L"136");
  EXPECT_EQ(Variable("k")->ToText(), L"123");
}

TEST_F(FormulaTest, RandomNumbersRepeatFromRunToRun) {
  // These exact numbers need a generator that starts from a fixed state, and the second continues
  // the sequence of the first, so an extra draw before either one would shift them.
  EXPECT_EQ(Text("rand()"), L"8737");
  EXPECT_EQ(Text("rand()"), L"10287");
}

// Loops driven by an argument stop within a bound; past it the call fails
// with a message instead of holding up the send job.
TEST_F(FormulaTest, LoopsDrivenByArgumentsAreBounded) {
  // A step of 0 never lowers the number, and multiplying by 1.0000001 would need about 7 billion
  // rounds to reach infinity. The second formula lowers it so slowly that about 10 billion rounds
  // would pass. factorialmulti(5, 0) needs no such bound, because it overflows quickly.
  const char* formulas[] = {
      "factorialmulti(1.0000001, 0)",
      "factorialmulti(1.0000001, 0.0000000001)",
  };
  for (const char* formula : formulas) {
    const size_t before = home.Notifications().Count();
    EXPECT_EQ(Text(formula), L"0") << formula;
    ASSERT_EQ(home.Notifications().Count(), before + 1) << formula;
    EXPECT_NE(home.Notifications().Messages().back().text.find(L"steps"), std::wstring::npos) << formula;
  }
  // A tower that settles in a cycle instead of a fixed point also stops.
  const double value = Number("tetration(0.05, 1000000000000)");
  EXPECT_TRUE(value == 0 || (value > 0 && value < 1));
}

TEST_F(FormulaTest, WrongArgumentCountsYieldNoValueQuietly) {
  // Unlike an exceeded bound, a wrong number of arguments is not reported; the caller only sees
  // that there is no value.
  for (const char* formula : {"strlen(1, 2)", "getcurs(\"USD\")", "substr(\"a\", 1)", "gettimems(1)", "isset()"})
    EXPECT_TRUE(NoValue(formula)) << formula;
  EXPECT_EQ(home.Notifications().Count(), 0u);
}
