// The built-in functions on texts, on the kind of a value, the clock and the
// pause, through CompileFormula and EvaluateFormula.
#include <cmath>
#include <string>

#include "support/formula/FormulaTestSupport.h"
#include "formula/FoundationBridge.h"
#include "formula/TextFunctions.h"

namespace formula_test {
namespace {

struct TextCase {
  const wchar_t* formula;
  const wchar_t* text;
};

// Formulas are ANSI text, as the field expansion hands them over.
std::string Ansi(const std::wstring& formula) { return vellamora::formula_bridge::WideToAnsi(formula); }

TEST_F(FormulaTest, TextAndKindFunctions) {
  Text("t = \"abcabc\"");
  Text("u = \"abcdef\"");
  Text(Ansi(L"ru = \"Привет, World\""));
  const TextCase cases[] = {
      // Conversions and kind tests look at the kind, not the content.
      {L"tonumber(\"12abc\")", L"12"},
      {L"isnumber(tonumber(\"12abc\"))", L"1"},
      {L"tonumber(\"abc\")", L"0"},
      {L"tonumber(7.5)", L"7.5"},
      {L"isnumber(\"5\")", L"0"},
      {L"isstring(\"5\")", L"1"},
      {L"isnumber(5)", L"1"},
      {L"isnumber(tonumber(\"5\"))", L"1"},
      {L"tostring(5)", L"5"},
      {L"isstring(tostring(5))", L"1"},
      {L"tostring(\"x\")", L"x"},
      {L"isfloat(3)", L"1"},
      {L"isfloat(abs(3))", L"1"},
      {L"isfloat(\"3\")", L"0"},
      {L"isint(3)", L"1"},
      {L"isint(3.5)", L"0"},
      {L"isint(3000000000)", L"0"},
      {L"isint(\"12\")", L"1"},
      {L"isint(\"3.5\")", L"0"},
      {L"isint(\"abc\")", L"0"},  // a text that holds no number is no integer
      {L"isint(\"\")", L"0"},
      {L"isset(1)", L"1"},
      {L"isset(nothing)", L"0"},
      {L"isarray(1)", L"0"},
      // Trimming.
      {L"trim(\"x\")", L"x"},
      {L"trim(\" a b  \")", L"a b"},
      {L"trim(\"\\t \")", L""},
      {L"trim(\"\")", L""},
      {L"strlen(trim(\"\\na\\r\\n\"))", L"4"},
      {L"ltrim(\"\\n\\t a \")", L"a "},
      {L"rtrim(\" a \\r\\n\")", L" a"},
      {L"trim(\"  Привет  \")", L"Привет"},
      // Characters, lengths and comparison in UTF-16 units.
      {L"asc(\"\")", L"0"},
      {L"asc(\"A\")", L"65"},
      {L"asc(\"Ж\")", L"1046"},
      {L"strlen(\"12\")", L"2"},
      {L"strlen(12)", L"2"},
      {L"strlen(\"\")", L"0"},
      {L"strlen(\"Привет\")", L"6"},
      {L"strcmp(\"abc\", \"abd\")", L"-1"},
      {L"strcmp(\"abc\", \"abc\")", L"0"},
      {L"strcmp(\"b\", \"B\")", L"1"},
      {L"strcmp(\"ab\", \"abc\")", L"-1"},
      {L"strcmp(\"\", \"\")", L"0"},
      {L"strcmp(\"я\", \"z\")", L"1"},
      {L"strrev(\"abc\")", L"cba"},
      {L"strrev(\"Мир\")", L"риМ"},
      {L"strrev(\"\")", L""},
      {L"strtoupper(\"abc Привет ёж\")", L"ABC ПРИВЕТ ЁЖ"},
      {L"strtolower(ru)", L"привет, world"},
      {L"strtolower(12)", L"12"},
      // Searching and cutting.
      {L"strpos(t, \"c\", 0)", L"2"},
      {L"strpos(t, \"c\", 3)", L"5"},
      {L"strpos(t, \"c\", 6)", L"-1"},
      {L"strpos(t, \"c\", 7)", L"-1"},
      {L"strpos(t, \"c\", -1)", L"-1"},
      {L"strpos(t, \"\", 4)", L"4"},
      {L"strpos(ru, \"World\", 0)", L"8"},
      {L"substr(u, 2, 3)", L"cde"},
      {L"substr(u, -1, 2)", L"ab"},
      {L"substr(u, 4, 10)", L"ef"},
      {L"substr(u, 9, 1)", L""},
      {L"substr(u, 2, -1)", L""},
      {L"substr(ru, 0, 6)", L"Привет"},
      {L"substr(\"\", 0, 1)", L""},
      // Numbers where texts are meant, texts where numbers are meant.
      {L"substr(123456, \"2\", \"3\")", L"345"},
      {L"strpos(\"a.b.c\", \".\", \"2\")", L"3"},
      {L"strrev(1.5)", L"5.1"},
      {L"trim(42)", L"42"},
      {L"strcmp(10, 9)", L"-1"},
      {L"substr(\"abc\", \"x\", 2)", L"ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(Ansi(c.formula)), c.text) << Ansi(c.formula);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// Characters outside the ANSI code page come in through variables.
TEST_F(FormulaTest, TextFunctionsCountUtf16Units) {
  FormulaValue emoji;
  emoji.SetText(std::wstring(L"a\U0001F600b"));
  GetFormulaVariableTable().Store("emoji", emoji);
  EXPECT_EQ(Text("strlen(emoji)"), L"4");
  EXPECT_EQ(Text("asc(substr(emoji, 1, 3))"), L"55357");
  EXPECT_EQ(Text("substr(emoji, 1, 2)"), L"\U0001F600");
  EXPECT_EQ(Text("strpos(emoji, \"b\", 0)"), L"3");
  EXPECT_EQ(Text("strrev(strrev(emoji))"), L"a\U0001F600b");
}

// strtok walks a text: a text starts over, an empty text goes on with the
// last one, and past its end every call gives an empty text.
TEST_F(FormulaTest, StrtokWalksItsText) {
  Text("t = \",,a,b\"");
  EXPECT_EQ(Text("strtok(t, \",\")"), L"a");
  EXPECT_EQ(Text("strtok(t, \",\")"), L"a");
  EXPECT_EQ(Text("strtok(\"\", \",\")"), L"b");
  EXPECT_EQ(Text("strtok(\"\", \",\")"), L"");
  EXPECT_EQ(Text("strtok(\"\", \",\")"), L"");
  EXPECT_EQ(Text(Ansi(L"strtok(\"один два\", \" \") + strtok(\"\", \" \")")), L"одиндва");
  // No delimiters: the rest of the text once.
  EXPECT_EQ(Text("strtok(\"a,b\", \"\")"), L"a,b");
  EXPECT_EQ(Text("strtok(\"\", \"\")"), L"");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(FormulaTest, TextFunctionFailuresAreReportedAndTheNextFormulaRuns) {
  for (const char* formula : {"substr(\"abc\", 1, 2147483647)", "substr(\"abc\", 2147483647, 1)"}) {
    const size_t before = home.Notifications().Count();
    EXPECT_TRUE(NoValue(formula)) << formula;
    ASSERT_EQ(home.Notifications().Count(), before + 1) << formula;
    EXPECT_NE(home.Notifications().Messages().back().text.find(L"substr"), std::wstring::npos);
  }
  EXPECT_EQ(Text("substr(\"abc\", 1, 1)"), L"b");
  // Arguments that yield no value make the call yield none, without a message.
  const size_t before = home.Notifications().Count();
  for (const char* formula : {"strlen(missing)", "substr(\"a\", missing, 1)", "trim(missing)"})
    EXPECT_TRUE(NoValue(formula)) << formula;
  EXPECT_EQ(home.Notifications().Count(), before);
}

// gettimems and sleep read and move the installed clock (the test's manual one).
TEST_F(FormulaTest, ClockAndPauseUseTheClock) {
  auto& clock = home.TestClock();
  const std::uint64_t start = clock.SteadyMilliseconds();
  EXPECT_EQ(Number("gettimems()"), static_cast<double>(start & 0xFFFFFFFFu));
  clock.Advance(0x100000000ull);  // the count wraps after 2^32 ms
  EXPECT_EQ(Number("gettimems()"), static_cast<double>(start & 0xFFFFFFFFu));
  struct Pause {
    const char* formula;
    std::uint64_t advance;
  } pauses[] = {
      {"sleep(250)", 250}, {"sleep(10.9)", 10},
      {"sleep(0)", 0},     {"sleep(-1)", 0},  // no endless pause
      {"sleep(\"x\")", 0}, {"sleep(1000000000)", kMaxSleepMilliseconds},
  };
  for (const auto& p : pauses) {
    const std::uint64_t before = clock.SteadyMilliseconds();
    EXPECT_TRUE(NoValue(p.formula)) << p.formula;
    EXPECT_EQ(clock.SteadyMilliseconds() - before, p.advance) << p.formula;
  }
  EXPECT_EQ(Text("sleep(5) + 1"), L"0");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

}  // namespace
}  // namespace formula_test
