/*
 * Evaluates formulas and compares the result as text, which also pins how numbers are printed.
 * Variables live in a shared table and outlast a single evaluation, so many tests are sequences in
 * which each formula builds on the values left by the ones before. Results come from the fixture's
 * helpers, with NoValue separating a missing result from a real zero. The later tests run
 * evaluations on several threads and push texts past their size limit, where the failure must
 * arrive as exactly one notification.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/formula/FormulaTestSupport.h"

using formula_test::FormulaTest;

namespace {

struct Case {
  const char* formula;
  const wchar_t* text;
};

}  // namespace

TEST_F(FormulaTest, ArithmeticGroupsAsUsersExpect) {
  // Operators of equal priority run from left to right, so 10-3-2 is 7-2 = 5, except "^", where
  // 2^3^2 is 2^9 = 512. A sign belongs to its operand, so -2^2 is (-2)^2 = 4. Comparisons give 1
  // or 0 that later operators use as numbers: in "2 == 1 < 3" the right side becomes 1 first, and
  // 2 == 1 is 0.
  const Case cases[] = {
      // clang-format off
      {"10-3-2", L"5"},     {"10-3+2", L"9"},     {"8/4/2", L"1"},      {"8/2*4", L"16"},
      {"2*3/4", L"1.5"},    {"1+2*3", L"7"},      {"(1+2)*3", L"9"},    {"2^3^2", L"512"},
      {"7%3+1", L"3"},      {"1+7%3", L"2"},      {"20/5%3", L"1"},     {"2*3^2", L"18"},
      {"2 + 3", L"5"},      {"2 * 3", L"6"},      {"1-2-3-4", L"-8"},   {"100/10/5*2", L"4"},
      {"2*-3", L"-6"},      {"2/-4", L"-0.5"},    {"2 / - 4", L"-0.5"}, {"2^-1", L"0.5"},
      {"1 - -1", L"2"},     {"-(2+3)", L"-5"},    {"-5", L"-5"},        {"-2^2", L"4"},
      {"1 < 2", L"1"},      {"2 < 1", L"0"},      {"1 < 2 < 3", L"1"},  {"7 >= 7", L"1"},
      {"1 == 1", L"1"},     {"1 != 1", L"0"},     {"1+1 == 2", L"1"},   {"!0", L"1"},
      {"1 && 0 || 1", L"1"}, {"1, 2", L"0"},      {"", L"0"},           {"(1)(2)", L"0"},
      // clang-format on
      // "&&" binds before "||", and "<" or ">" before "==" or "!=".
      {"1 || 0 && 0", L"1"},
      {"0 && 0 || 1", L"1"},
      {"1 || 1 && 0", L"1"},
      {"2 == 1 < 3", L"0"},
      {"3 > 2 == 2", L"0"},
      {"1 != 2 > 3", L"1"},
      {"2 > 1 != 1", L"0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.formula), c.text) << c.formula;
}

// "%" takes what "+" and "-" made on either side of it; "*", "/" and "^"
// still bind before it.
TEST_F(FormulaTest, TheRemainderBindsBelowAdditionAndSubtraction) {
  // 10 % 4 + 3 is 10 % 7 = 3, 10 + 4 % 3 is 14 % 3 = 2, and 7 % 3 * 2 is 7 % 6 = 1. The function
  // mod is closed by its brackets, so mod(10, 4) + 3 is 2 + 3 = 5.
  const Case cases[] = {
      {"10 % 4 + 3", L"3"}, {"10 + 4 % 3", L"2"}, {"10 - 4 % 4", L"2"},  {"7 % 3 * 2", L"1"},
      {"9 % 2 ^ 3", L"1"},  {"20 % 6 / 2", L"2"}, {"10 % 4 == 2", L"1"}, {"mod(10, 4) + 3", L"5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.formula), c.text) << c.formula;
}

TEST_F(FormulaTest, ValuesOfLiteralsAndOperators) {
  // The kind of the left operand matters: 5 == "5.0" holds, but "5.0" == 5 does not. Subtracting
  // texts removes the first match only. Two texts are ordered neither as numbers, or "5" > "3"
  // would hold, nor alphabetically, or "10" > "9" would not. Infinity and not-a-number print as
  // empty text. Other numbers print up to 40 digits, so 0.1 shows the exact double behind it.
  const Case cases[] = {
      {"\"2\" + \"3\"", L"23"},
      {"\"ab\" * 3", L"ababab"},
      {"3 * \"ab\"", L"0"},
      {"\"abcabc\" - \"bc\"", L"aabc"},
      {"\"abc\" - \"x\"", L""},
      {"12 + \"3\"", L"12"},
      {"5 == \"5.0\"", L"1"},
      {"\"5.0\" == 5", L"0"},
      {"\"10\" > \"9\"", L"1"},
      {"\"5\" > \"3\"", L"0"},
      {"5 < \"9\"", L"0"},
      {"\"\" == 1/0", L"0"},
      {"1/0", L""},
      {"0/0", L""},
      {"5 % 0", L""},
      {"-2147483648 % -1", L"0"},
      {"2 | 5", L"4"},
      {"2 & 5", L"7"},
      {"0.1", L"0.1000000000000000055511151231257827021182"},
      {"0.1 + 0.2", L"0.3000000000000000444089209850062616169453"},
      {"1/3", L"0.3333333333333333148296162562473909929395"},
      {"0.0625", L"6.25e-002"},
      {"2^53", L"9007199254740992"},
      {"10^22", L"10000000000000000000000"},
      {"pi", L"3.141592653589793115997963468544185161591"},
      {"e", L"2.718281828459045090795598298427648842335"},
      {"1.5.3", L"1.5"},
      {".5", L"0.5"},
      {"\"a\\tb\"", L"a\tb"},
      {"\"\\\\\\65!\"", L"\\A!"},
      {"\"x\\65y\"", L"x65y"},
      {"\"x\\65\"", L"0"},  // a decimal escape just before the closing quote leaves the literal open
      {"'single'", L"0"},   // a word of no meaning
      {"1e5", L"0"},        // "1e5" is no number literal
      {"1e5 + 1", L"1"},
      {"-\"5\"", L"-5"},
      {"\"\xE0\xE1\"", L"\x0430\x0431"},  // the ANSI code page is 1251
      {"a b = 4", L"4"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.formula), c.text) << c.formula;
  // The blank in "a b = 4" is dropped, so the assignment creates a variable named ab.
  EXPECT_NE(Variable("ab"), nullptr);
}

TEST_F(FormulaTest, NamesWithoutValueGiveNoValue) {
  EXPECT_TRUE(NoValue("x"));
  // A missing value also reads as "0", so text alone cannot tell it from a real zero; that is why
  // NoValue is used here.
  EXPECT_EQ(Text("x"), L"0");
  EXPECT_TRUE(NoValue("y = x"));
  // An assignment whose right side has no value creates no variable.
  EXPECT_EQ(Variable("y"), nullptr);
  EXPECT_TRUE(NoValue("sin(q)"));
  EXPECT_TRUE(NoValue("1 + q"));
  EXPECT_TRUE(NoValue("x++ + 1"));  // "++" with an operator beside it ends the evaluation
  // The increment had already been stored when the evaluation ended: x had no value, counted as 0
  // and now holds 1.
  EXPECT_EQ(Variable("x")->ToText(), L"1");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(FormulaTest, AssignmentsAndVariables) {
  EXPECT_EQ(Text("x = 5"), L"5");
  EXPECT_EQ(Variable("x")->ToText(), L"5");
  EXPECT_EQ(Text("x = x"), L"5");
  // Unlike in C, the postfix form yields the new value, and a name without a value starts from 0.
  EXPECT_EQ(Text("n++"), L"1");
  EXPECT_EQ(Variable("n")->ToText(), L"1");
  EXPECT_EQ(Text("--n"), L"0");

  // clang-format off
  GetFormulaVariableTable().Clear();
  EXPECT_EQ(Text("x = 3"), L"3");
  EXPECT_EQ(Text("d = 2"), L"2");
  // The order matters, as each step works on the x left by the one before: 5, 6, then 7, 5, 15, 3,
  // 9, 10 and 9. "!x" only reads x and leaves it at 6.
  const Case steps[] = {{"x += d", L"5"}, {"x", L"5"},      {"++x", L"6"}, {"x", L"6"},
                        {"!x", L"0"},     {"x", L"6"},      {"x += 1", L"7"},
                        {"x -= 2", L"5"}, {"x *= 3", L"15"}, {"x /= 5", L"3"},
                        // clang-format on
                        {"x ^= 2", L"9"},
                        {"x++", L"10"},
                        {"x--", L"9"}};
  for (const auto& step : steps) EXPECT_EQ(Text(step.formula), step.text) << step.formula;

  EXPECT_EQ(Text("a = b = 1"), L"1");
  EXPECT_EQ(Variable("a")->ToText(), L"1");
  EXPECT_EQ(Variable("b")->ToText(), L"1");
  // Assigning to something that is no variable stores nothing, but still yields the right side.
  EXPECT_EQ(Text("5 = 3"), L"3");
  EXPECT_EQ(Text("x = -5"), L"-5");
  EXPECT_EQ(Text("price = 100"), L"100");
  EXPECT_EQ(Text("price - 10 + 5"), L"95");
}

TEST_F(FormulaTest, VariableTakesTheKindOfItsNewValue) {
  Text("x = 1");
  Text("y = \"a\"");
  EXPECT_EQ(Text("x = y"), L"a");
  FormulaValuePtr x = Variable("x");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->IsText());
  // The value comes from y but must carry the name x, and it replaces the old entry, so the table
  // still counts two.
  EXPECT_EQ(x->name, "x");
  EXPECT_EQ(GetFormulaVariableTable().Count(), 2u);
}

TEST_F(FormulaTest, NegatedNameLeavesTheVariable) {
  Text("t = \"5\"");
  EXPECT_EQ(Text("-t"), L"-5");
  // The minus turns the text into the number -5 in the result only; the stored variable stays a
  // text without a sign.
  EXPECT_TRUE(Variable("t")->IsText());
  EXPECT_EQ(Variable("t")->ToText(), L"5");
}

TEST_F(FormulaTest, ConstantsCannotBeAssigned) {
  // The expression yields the assigned value, but the constant keeps its own and no variable of
  // the same name appears beside it.
  EXPECT_EQ(Text("pi = 3"), L"3");
  EXPECT_EQ(Number("pi"), 3.141592653589793);
  EXPECT_EQ(Variable("pi"), nullptr);
  EXPECT_EQ(Text("e += 1"), L"3.718281828459045090795598298427648842335");
  EXPECT_EQ(Number("e"), 2.718281828459045);
}

TEST_F(FormulaTest, IndexedNamesHaveNoValue) {
  Text("a = 1");
  EXPECT_TRUE(NoValue("a[0]"));
  // The assignment yields 7 without touching the plain variable a, even though a exists.
  EXPECT_EQ(Text("a[0] = 7"), L"7");
  EXPECT_EQ(Variable("a")->ToText(), L"1");
}

TEST_F(FormulaTest, EvaluationNeverChangesTheCompiledFormula) {
  EquationItem equation;
  CompileFormula(equation, "x = 2 * 3 + max(1, 2)");
  const std::string before = equation.expression->ToText();
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), L"8");
  // The second run would differ if the first had written results such as 2 * 3 into the tree it
  // walks.
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), L"8");
  EXPECT_EQ(equation.expression->ToText(), before);
}

TEST_F(FormulaTest, TwoThreadsEvaluateAtOnce) {
  std::atomic<int> wrong{0};
  // Each thread has its own items and its own variable, but both go through the one variable
  // table. A step adds factor + (6 - 6) + (1 - 1), so after i rounds the variable must be i times
  // factor, ending at 2000 * 2 = 4000 and 2000 * 3 = 6000. A lost update shows up in the counter.
  auto worker = [&](const char* name, int factor) {
    EquationItem setup;
    const std::string init = std::string(name) + " = 0";
    CompileFormula(setup, init.c_str());
    EvaluateFormula(setup);
    const std::string step =
        std::string(name) + " += summall(" + std::to_string(factor) + ", factorial(3) - 6, max(1, 0) - 1)";
    EquationItem item;
    CompileFormula(item, step.c_str());
    for (int i = 1; i <= 2000; ++i) {
      if (EvaluateFormula(item)->ToNumber() != static_cast<double>(i) * factor) ++wrong;
    }
  };
  std::thread first(worker, "first", 2);
  std::thread second(worker, "second", 3);
  first.join();
  second.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Variable("first")->ToNumber(), 4000);
  EXPECT_EQ(Variable("second")->ToNumber(), 6000);
}

TEST_F(FormulaTest, FailureOnAWorkerThreadReachesTheNotifier) {
  std::wstring text;
  std::thread worker([&] { text = Text("substr(\"abc\", 1, 2147483647) + 1"); });
  // The join must come before text is read, since the worker writes it.
  worker.join();
  EXPECT_EQ(text, L"0");
  const auto messages = home.Notifications().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find(L"substr"), std::wstring::npos);
  EXPECT_EQ(messages[0].caption, L"Vellamora Error");
  EXPECT_EQ(messages[0].flags, vellamora::kBoxOk | vellamora::kIconError);
}

TEST_F(FormulaTest, TextRepeatedBeyondTheLimitIsReported) {
  EXPECT_EQ(Text("\"ab\" * 2000000000"), L"0");
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_NE(home.Notifications().Messages()[0].text.find(L"longer"), std::wstring::npos);
}

// Joined texts are bounded like repeated ones: a variable doubled by a few
// short groups must not grow without end.
TEST_F(FormulaTest, TextJoinedBeyondTheLimitIsReported) {
  // 2 * 524288 is 1048576 characters, the longest text allowed, so this one succeeds and any join
  // with itself goes too far.
  EXPECT_EQ(Text("x = \"ab\" * 524288").size(), 1048576u);
  for (const char* join : {"x + x", "x & x", "x | x", "(x = x + x) + (x = x + x)", "x += x"}) {
    const size_t before = home.Notifications().Count();
    EXPECT_LE(Text(join).size(), 1048576u) << join;
    // Exactly one message is expected even for the formula with two groups, because the failure in
    // the first group ends the evaluation before the second runs.
    ASSERT_EQ(home.Notifications().Count(), before + 1) << join;
    EXPECT_NE(home.Notifications().Messages().back().text.find(L"longer"), std::wstring::npos);
    // The failed join is never stored, so x keeps its full old text for the next round.
    EXPECT_EQ(Variable("x")->text.size(), 1048576u) << join;
  }
}
