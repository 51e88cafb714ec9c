/*
 * Checks how formula text is cut into tokens, how the tokens become an expression tree, and which
 * error code is left when compiling fails. The tokenizer tests call TokenizeFormula on its own,
 * while the others compile into an EquationItem and then look at its expression, errorCode and
 * compiled flag. The last tests feed broken, very long and very deep input through compiling and
 * evaluation together, so that a failed compile is shown to leave an item that can still be
 * evaluated.
 */
#include <gtest/gtest.h>

#include "support/formula/FormulaTestSupport.h"
#include "formula/FormulaOperatorCode.h"
#include "formula/FormulaParser.h"
#include "formula/FormulaTokenizer.h"
#include "platform/DebugOutput.h"

using formula_test::FormulaTest;
using TokenList = vellamora::formula_bridge::TextVector;

namespace {

// Puts "@" after each token, so the cuts show in one string: "a%=b" becomes "a@%=@b@", an empty
// token would show as "@@", and no tokens at all give "". Text without tokens still has to return
// 1.
std::string Tokens(const char* text) {
  TokenList tokens;
  EXPECT_EQ(TokenizeFormula(text, &tokens), 1);
  std::string joined;
  for (const auto& token : tokens) joined += token + "@";
  return joined;
}

// Compiles and prints the tree back as text. The check has to be an EXPECT, since ASSERT macros
// cannot be used in a function that returns a value, so a failed compile is reported and its
// partial tree is still printed.
std::string Echo(const char* formula) {
  EquationItem equation;
  EXPECT_EQ(CompileFormula(equation, formula), 1) << formula;
  return equation.expression->ToText();
}

}  // namespace

TEST(FormulaTokenizer, CutsWordsLiteralsAndOperators) {
  struct Case {
    const char* text;
    const char* tokens;
  };
  // Operators take the longest match from the left: "x+++y" gives "++" then "+", and "!==" gives
  // "!=" then "=". Blanks outside quotes are dropped, which joins the word "a b" into "ab" but
  // does not join "< =" into one operator. A quote ends the literal unless a backslash stands
  // before it, and a literal left open runs to the end of the text.
  const Case cases[] = {
      {"", ""},
      {" \t\r ", ""},
      {"x = -5", "x@=@-@5@"},
      {"1.5e3", "1.5e3@"},
      {"$x+a'b*a.b", "$x@+@a'b@*@a.b@"},
      {"x+++y", "x@++@+@y@"},
      {"!==", "!=@=@"},
      {"a%=b", "a@%=@b@"},
      {"a b", "ab@"},
      {"a < = b", "a@<@=@b@"},
      {"a&&b||c&d|e", "a@&&@b@||@c@&@d@|@e@"},
      {"x--y-=1", "x@--@y@-=@1@"},
      {"f(\"a b\")", "f@(@\"a b\"@)@"},
      {"\"a\\\"b\"", "\"a\\\"b\"@"},
      {"ab\"cd\"e", "ab\"cd\"@e@"},
      {"\"\\65x\"", "\"\\65x\"@"},
      {"\"open", "\"open@"},
      {"\"ends\\", "\"ends\\@"},
      {"{[(,)]}", "{@[@(@,@)@]@}@"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(FormulaTokenizer, LongWordsStayWhole) {
  // 255 and 256 lie on either side of the largest count one byte can hold, and 5000 is far beyond
  // both, so a fixed buffer or a narrow length would cut the word.
  for (size_t length : {255u, 256u, 5000u}) {
    const std::string word(length, 'a');
    EXPECT_EQ(Tokens(word.c_str()), word + "@");
  }
}

TEST(FormulaTokenizer, RefusesInvalidPointers) {
  TokenList tokens;
  EXPECT_THROW(TokenizeFormula(nullptr, &tokens), std::bad_alloc);
  // The cast selects the overload: TokenizeFormula also fills the other TextVector type, and a
  // bare nullptr would not say which one is meant.
  EXPECT_THROW(TokenizeFormula("x", static_cast<TokenList*>(nullptr)), std::bad_alloc);
}

TEST(FormulaTokenizer, FillsTheHelperLibrarysVectorWithCopies) {
  TextVector tokens;
  EXPECT_EQ(TokenizeFormula("max(a,\"b c\")", &tokens), 1);
  // The six are max, (, a, the comma, the quoted literal and the closing bracket. The literal
  // keeps its quotes and its inner blank.
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_STREQ(tokens[5], ")");
  EXPECT_STREQ(tokens[4], "\"b c\"");
  // Here the entries are plain char arrays that belong to the caller, so they must be released
  // with delete[] once the checks are done.
  for (char* token : tokens) delete[] token;
}

TEST_F(FormulaTest, CompiledFormulaEchoesItsItems) {
  struct Case {
    const char* formula;
    const char* echo;
  };
  // The echo is not a formula that could be compiled again to the same tree: a group prints
  // without its brackets, so "(a+b)/2" comes back as "a+b/2". Escapes in literals are already
  // resolved, line breaks are gone, and "1.5.3" has kept only 1.5.
  const Case cases[] = {
      {"max(a,b)+1", "max(a, b)+1"},
      {"(a+b)/2", "a+b/2"},
      {"max()", "max()"},
      {"()", ""},
      {"-5", "-5"},
      {"1.5.3", "1.5"},
      {"\"a\\tb\"", "a\tb"},
      {"a[1]", "a[1]"},
      {"a+\nb", "a+b"},
      {"x\r\ny", "xy"},
      {"1e5", "<empty>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Echo(c.formula), c.echo) << c.formula;
}

TEST_F(FormulaTest, ParserBuildsTheTree) {
  EquationItem equation;
  ASSERT_EQ(CompileFormula(equation, "(a+b)/2"), 1);
  auto& items = equation.expression->items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->kind, kItemGroup);
  // A group holds one element for each part between commas, and the element in turn holds the
  // items. "(a+b)" therefore has one element with three items, two levels below the group.
  ASSERT_EQ(items[0]->subExpression->items.size(), 1u);
  EXPECT_EQ(items[0]->subExpression->items[0]->subExpression->items.size(), 3u);
  EXPECT_EQ(items[1]->OperatorCode(), kOpDivide);
  EXPECT_EQ(items[2]->value->number, 2);

  EquationItem call;
  ASSERT_EQ(CompileFormula(call, "-sin(x)"), 1);
  // The leading minus becomes the negated flag of the call and not an operator item, so the tree
  // holds a single item.
  ASSERT_EQ(call.expression->items.size(), 1u);
  EXPECT_EQ(call.expression->items[0]->kind, kItemCall);
  EXPECT_TRUE(call.expression->items[0]->negated);
  EXPECT_EQ(call.expression->items[0]->functionId, 16);
  EXPECT_EQ(call.expression->items[0]->subExpression->functionName, "sin");

  EquationItem plus;
  ASSERT_EQ(CompileFormula(plus, "+x"), 1);
  EXPECT_FALSE(plus.expression->items[0]->negated);

  // Commas inside braces do not separate the arguments of the call.
  EquationItem braces;
  ASSERT_EQ(CompileFormula(braces, "max({1,2}, 3)"), 1);
  EXPECT_EQ(braces.expression->items[0]->subExpression->items.size(), 2u);

  EquationItem nested;
  ASSERT_EQ(CompileFormula(nested, "{1, {2, 3}}"), 1);
  EXPECT_EQ(nested.expression->items[0]->subExpression->items.size(), 2u);

  // An empty last element holds one item without a value.
  EquationItem trailing;
  ASSERT_EQ(CompileFormula(trailing, "(a,)"), 1);
  auto& elements = trailing.expression->items[0]->subExpression->items;
  ASSERT_EQ(elements.size(), 2u);
  ASSERT_EQ(elements[1]->subExpression->items.size(), 1u);
  EXPECT_EQ(elements[1]->subExpression->items[0]->kind, kItemValue);
  EXPECT_EQ(elements[1]->subExpression->items[0]->value, nullptr);

  // A literal followed by "(" starts a group, not a call.
  EquationItem literal;
  ASSERT_EQ(CompileFormula(literal, "\"f\"(1)"), 1);
  EXPECT_EQ(literal.expression->items[1]->kind, kItemGroup);
}

TEST_F(FormulaTest, SignAfterAnOperatorIsPartOfTheOperand) {
  EquationItem equation;
  ASSERT_EQ(CompileFormula(equation, "2/-3"), 1);
  // The items are 2, the division and -3. A minus kept as an operator of its own would make four.
  ASSERT_EQ(equation.expression->items.size(), 3u);
  EXPECT_EQ(equation.expression->items[2]->value->number, -3);
}

TEST_F(FormulaTest, CompileErrors) {
  struct Case {
    const char* formula;
    int error;
  };
  // Code 1 is a call of a name that is no callable function; the match is case-sensitive, and
  // "equal" is refused too. Code 2 is a bracket left open or closed by the wrong kind. Code 5 is
  // an empty argument before a comma, while an empty one after the last comma compiles. Code 10
  // comes from bytes above 127 outside quotes.
  const Case cases[] = {
      // clang-format off
      {"foo(1)", 1},        {"Sin(1)", 1},      {"SIN(1)", 1},
      {"x(1)", 1},          {"equal(1, 1)", 1}, {"(a+b, max(x", 2},
      {"max(a{) b}", 2},    {"max(,a)", 5},     {"max(a,,b)", 5},
      {"\xCF\xF0\xE8", 10}, {"(", 2},           {"max(1", 2},
      {"[1", 2},            {"{", 2},           {"((1)", 2},
      // clang-format on
  };
  for (const auto& c : cases) {
    EquationItem equation;
    EXPECT_EQ(CompileFormula(equation, c.formula), 0) << c.formula;
    EXPECT_EQ(equation.errorCode, c.error) << c.formula;
    EXPECT_FALSE(equation.compiled) << c.formula;
  }
}

TEST_F(FormulaTest, AcceptedOddities) {
  // "sin (x)" is a call because blanks are gone before the parser sees the tokens. Bytes that give
  // code 10 when bare are accepted inside quotes, and a closing bracket without an opening one
  // passes, although the reverse is error 2.
  for (const char* formula :
       {"gettimems()", "round(x)", "sin (x)", "\"\xCF\xF0\xE8\"", ")", "$x", "max(1,2,3)", "1..2", "\"open"}) {
    EquationItem equation;
    EXPECT_EQ(CompileFormula(equation, formula), 1) << formula;
    EXPECT_EQ(equation.errorCode, 0) << formula;
  }
}

TEST_F(FormulaTest, FailedCompileKeepsWhatCameBefore) {
  EquationItem equation;
  EXPECT_EQ(CompileFormula(equation, "1 + foo(2)"), 0);
  EXPECT_EQ(equation.errorCode, 1);
  // Items read before the failing call stay in the tree, so a filled expression is no sign of
  // success; errorCode has to be asked.
  EXPECT_EQ(equation.expression->ToText(), "1+");
}

TEST_F(FormulaTest, EmptyAndUncompiledFormulasGiveZero) {
  EquationItem empty;
  EXPECT_EQ(CompileFormula(empty, ""), 1);
  EXPECT_TRUE(empty.expression->items.empty());
  EXPECT_EQ(EvaluateFormula(empty)->ToText(), L"0");
  // An item that was never compiled still evaluates to a value object reading "0", not to a null
  // pointer, and raises no notification.
  EquationItem never;
  EXPECT_EQ(EvaluateFormula(never)->ToText(), L"0");
  EXPECT_EQ(home.Notifications().Count(), 0u);
  EXPECT_THROW(CompileFormula(never, nullptr), std::bad_alloc);
}

TEST_F(FormulaTest, SerialisedForm) {
  EquationItem equation;
  CompileFormula(equation, "ab");
  size_t length = 0;
  const std::vector<char> bytes = equation.Serialize(&length);
  EXPECT_EQ(length, 4u);
  // Two letters between a leading and a trailing zero byte make four bytes, and the reported
  // length equals the size of the vector.
  EXPECT_EQ(bytes, (std::vector<char>{0, 'a', 'b', 0}));
}

TEST_F(FormulaTest, TreeQueries) {
  // The search goes down into call arguments, so the assignment inside max is found, and "==" does
  // not count as "=".
  auto contains = [](const char* formula) {
    EquationItem equation;
    CompileFormula(equation, formula);
    return equation.expression->ContainsOperator(kOpAssign);
  };
  EXPECT_TRUE(contains("x=1"));
  EXPECT_TRUE(contains("max(x=1)"));
  EXPECT_FALSE(contains("x==1"));

  // With an operator given, only names behind it count. In "y=x+1" that is x, so once x has a
  // value the missing y no longer matters, and "x+1" has no assignment to look behind. With 0,
  // names anywhere count.
  auto unresolved = [](const char* formula, std::int32_t after) {
    EquationItem equation;
    CompileFormula(equation, formula);
    return equation.expression->HasUnresolvedName(equation, after);
  };
  EXPECT_TRUE(unresolved("y=x+1", kOpAssign));
  EXPECT_FALSE(unresolved("x+1", kOpAssign));
  EXPECT_TRUE(unresolved("max(1, q)", 0));
  FormulaValue five;
  five.SetNumber(5);
  GetFormulaVariableTable().Add("x", five);
  EXPECT_FALSE(unresolved("y=x+1", kOpAssign));
}

TEST_F(FormulaTest, CopiesAreDeepAndComplete) {
  FormulaExpression none;
  FormulaExpression copy;
  copy.CopyFrom(none);
  EXPECT_TRUE(copy.hasItems);
  EXPECT_TRUE(copy.items.empty());

  EquationItem equation;
  CompileFormula(equation, "-max(a[1], \"t\", 2)+x");
  FormulaExpression deep;
  deep.CopyFrom(*equation.expression);
  EXPECT_EQ(deep.ToText(), equation.expression->ToText());
  // Equal text would also hold for a shared subtree; only different addresses show that the copy
  // owns its nodes.
  EXPECT_NE(deep.items[0]->subExpression.get(), equation.expression->items[0]->subExpression.get());
  EXPECT_TRUE(deep.items[0]->negated);

  // The copy of a literal item without a value holds the default value.
  FormulaItem empty;
  FormulaItem emptyCopy;
  emptyCopy.CopyFrom(empty);
  EXPECT_EQ(empty.ToText(), "<empty>");
  EXPECT_EQ(empty.OperandValue(equation), nullptr);
  ASSERT_NE(emptyCopy.value, nullptr);
  EXPECT_EQ(emptyCopy.value->ToText(), L"0");
}

TEST_F(FormulaTest, OperatorPriorities) {
  // The index counts top-level items, so in "a+b" the operator is item 1. Items that are not
  // operators have priority 0.
  auto priority = [](const char* formula, size_t at) {
    EquationItem equation;
    CompileFormula(equation, formula);
    return static_cast<int>(OperatorPriority(*equation.expression->items[at]));
  };
  EXPECT_EQ(priority("a+b", 1), priority("a-b", 1));
  EXPECT_EQ(priority("a*b", 1), priority("a/b", 1));
  EXPECT_GT(priority("a*b", 1), priority("a+b", 1));
  // "%" binds below "+" and "-" and above the comparisons.
  EXPECT_EQ(priority("a%b", 1), 13);
  EXPECT_GT(priority("a-b", 1), priority("a%b", 1));
  EXPECT_GT(priority("a%b", 1), priority("a<b", 1));
  EXPECT_GT(priority("a^b", 1), priority("a*b", 1));
  EXPECT_EQ(priority("1+'", 2), 0);
  EXPECT_EQ(priority("1+$", 2), 0);
  EXPECT_EQ(priority("a+b", 0), 0);
}

TEST_F(FormulaTest, DebugLinesWhenAsked) {
  std::vector<std::string> lines;
  vellamora::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
  EquationItem equation;
  CompileFormula(equation, "max(a,b)+1");
  // The sink refers to the local vector, so it is removed before the first ASSERT could leave the
  // test and destroy that vector.
  vellamora::SetDebugOutputSink({});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "max@(@a@,@b@)@+@1@\r\n");
  EXPECT_EQ(lines[1], "to load formula: max(a,b)+1\r\n");
  EXPECT_EQ(lines[2], "loaded formula: max(a, b)+1\r\n");
}

// Malformed input of every kind compiles or fails with a code, and evaluates
// to a value, without a crash, a hang or a message box.
TEST_F(FormulaTest, MalformedFormulasFailCleanly) {
  std::vector<std::string> formulas = {
      // clang-format off
      "(", ")", "((", "))", "1+", "+", "-", "*", "/", "1 +* 2", "max(", "max(1,", "max(1,)",
      "\"abc", "\"\\", "\\", "'", "''", "$", "$x", "[", "]", "{", "}", "a[", "a[]", "a]",
      "[1,2]", "--", "++", "!", "= =", "x =", "= 1", "x += ", "1 2", "1..2", "%%%", "&&||",
      "((1)+(2)", "(1)(2)", "max(1)(2)", "1e999999", "0x", ",", ",,", "(,)", "{,}",
      "max(a{) b}", "max(1,2", "-\"5\"", "-(2+3)", "-{1}", "!!x", "x++ + 1", "1 = 2 = 3",
      "a'b'c", "a$b", "\xFF", "\x80(1)", "max(\xC0)", "\"\\999999999999\"",
      std::string(400, '9'), std::string(400, '9') + "." + std::string(400, '9'),
      std::string(5000, '('), std::string(5000, ')'), std::string(3000, '-') + "1",
      "max(" + std::string(3000, '1') + ")",
      // clang-format on
  };
  std::string chain = "1";
  // Gives 4001 items side by side on one level, a long formula without any depth, unlike the runs
  // of brackets above.
  for (int i = 0; i < 2000; ++i) chain += "+1";
  formulas.push_back(chain);
  for (const auto& formula : formulas) {
    EquationItem equation;
    const int compiled = CompileFormula(equation, formula.c_str());
    // Some of these formulas compile and others do not; what must hold for both is that the result
    // 1 and error code 0 go together.
    EXPECT_EQ(compiled == 1, equation.errorCode == 0) << formula;
    FormulaValuePtr value;
    // The formula is evaluated even when compiling failed. The pointer is assigned inside the
    // macro, so it stays null if the call throws.
    EXPECT_NO_THROW(value = EvaluateFormula(equation)) << formula;
    EXPECT_NE(value, nullptr) << formula;
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST_F(FormulaTest, DeepNestingIsRefusedNotOverflowed) {
  // The tests do not fix the exact depth limit: 150 levels must work for groups as well as for
  // calls, and 20000 must be refused with a code before the recursion uses up the stack.
  const std::string ok = std::string(150, '(') + "1" + std::string(150, ')');
  EXPECT_EQ(Text(ok), L"1");
  std::string calls = "1";
  for (int i = 0; i < 150; ++i) calls = "abs(" + calls + ")";
  EXPECT_EQ(Text(calls), L"1");

  const std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')');
  EquationItem equation;
  EXPECT_EQ(CompileFormula(equation, deep.c_str()), 0);
  EXPECT_EQ(equation.errorCode, kFormulaErrorTooDeep);
  EXPECT_EQ(EvaluateFormula(equation)->ToText(), L"0");
}
