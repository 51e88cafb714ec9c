// The script compiler: the statement tree each text compiles to, shown as a
// compact text (F(formula), keyword(conditions)[body]).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/formula/FormulaTestSupport.h"
#include "rules/ScriptLibrary.h"

namespace {

std::string Describe(const ScriptStatementList& list);

// Works with the list overload by mutual recursion: an item describes its body as a list, and the
// list describes each of its items. That is why the list overload is declared first.
std::string Describe(const ScriptItem& item) {
  if (item.kind == kScriptFormulaItem) return "F(" + item.formula->sourceText + ")";
  static const char* const names[] = {"",   "break", "case",   "do",      "for", "while",
                                      "if", "else",  "switch", "default", "",    "continue"};
  // The table is indexed by keyword code, with empty strings at 0 and 10 to keep the later names
  // in place. An else-if has no entry there, so IsElseIf has to be asked before the lookup.
  std::string text = item.IsElseIf() ? "elseif" : names[item.Keyword()];
  if (!item.conditions.empty()) {
    text += "(";
    // The parts of a for are joined with ";", giving for(i = 0; i < 3; i++) when the later parts
    // keep their leading blank.
    for (std::size_t i = 0; i < item.conditions.size(); ++i) text += (i ? ";" : "") + item.conditions[i]->sourceText;
    text += ")";
  }
  // The brackets depend on whether the item owns a body, not on whether the body holds anything. A
  // case owns none, so its statements show up beside it in the switch's body.
  if (item.OwnsBody()) text += "[" + Describe(item.body) + "]";
  return text;
}

std::string Describe(const ScriptStatementList& list) {
  std::string text;
  for (const auto& item : list) text += (text.empty() ? "" : " ") + Describe(*item);
  return text;
}

class ScriptCompiler : public formula_test::FormulaTest {};

// One script, the result CompileScript must return for it, and the text Describe must give for the
// statements left in the library. The tree is empty for scripts that fail.
struct CompileCase {
  const char* script;
  int result;
  const char* tree;
};

TEST_F(ScriptCompiler, CompilesEachTextToItsStatementTree) {
  const CompileCase cases[] = {
      {"x=1;", 1, "F(x=1)"},
      {"x=1;\ny=2", 1, "F(x=1)"},  // no ";": dropped
      {"\n\n\n", 1, ""},
      {"x = 1 +\n   2;", 1, "F(x=1+2)"},
      {"if (x > 0) y = 1;\nz = 2;", 1, "if(x > 0)[F(y=1)] F(z=2)"},
      {"if ((x)+1 > 2) y = 1;", 1, "if((x)+1 > 2)[F(y=1)]"},
      {"do {\n x++;\n} while (x < 5);", 1, "do(x < 5)[F(x++)]"},
      {"if (a) {\n x = 1;\n} else {\n y = 2;\n}", 1, "if(a)[F(x=1)] else[F(y=2)]"},
      {"if (a) x = 1;\nelse if (b) x = 2;\nelse x = 3;", 1, "if(a)[F(x=1)] elseif(b)[F(x=2)] else[F(x=3)]"},
      // "if(" right after else is the same else-if.
      {"if (a) x = 1; else if(b) x = 2;", 1, "if(a)[F(x=1)] elseif(b)[F(x=2)]"},
      {"switch (x) {\n case 1: y = 1; break;\n default: y = 2;\n}", 1,
       "switch(x)[case(1) F(y=1) break default F(y=2)]"},
      {"while (i < 3) i++;", 1, "while(i < 3)[F(i++)]"},
      {"for (i = 0; i < 3; i++) s = s + i;", 1, "for(i = 0; i < 3; i++)[F(s=s+i)]"},
      {"while (a) while (b) x++; y = 1;", 1, "while(a)[while(b)[F(x++)]] F(y=1)"},
      {"while (a) { { x++; } y++; } z = 1;", 1, "while(a)[F(x++) F(y++)] F(z=1)"},
      // A do without braces owns its statement until its while.
      {"do x++; while (x < 3); y = 1;", 1, "do(x < 3)[F(x++)] F(y=1)"},
      // Names that begin with a keyword are names.
      {"done = 1; format = 2; cases = 3; iffy = 4; double = 5; elsewhere = 6; breaks = 7;", 1,
       "F(done=1) F(format=2) F(cases=3) F(iffy=4) F(double=5) F(elsewhere=6) F(breaks=7)"},
      {"// note\nx = 1; /* one\n two */ y = 4 / 2;", 1, "F(x=1) F(y=4/2)"},
      {"s = \"a; b\";", 1, "F(s=\"a; b\")"},
      {"if (s == \"\\65\") x = 1;", 1, "if(s == \"A\")[F(x=1)]"},
      {"} x = 1; {", 1, "F(x=1)"},
      // Failures leave nothing to run.
      {"x = 1; y = (2\n+ 3);", 0, ""},
      {"x = 1; y = nosuchfunction(2);", 0, ""},
      // A literal open at the end of its line takes in the next one whole;
      // the formula's lines are joined without their line breaks.
      {"s = \"open\ny\";", 1, "F(s=\"openy\")"},
      {"s = \"a\r\n\r\n  b; c\" + x;\r\nt = 1;", 1, "F(s=\"a  b; c\"+x) F(t=1)"},
      {"s = \"open", 0, ""},
      {"s = 1; t = \"open\nstill open", 0, ""},
      {"if x > 1", 0, ""},
      {"while (x < 3", 0, ""},
      {"x = 1; break", 0, ""},
  };
  for (const CompileCase& c : cases) {
    // A fresh library for each case, so an empty tree after a failure can't be hidden or faked by
    // the statements of the case before.
    ScriptLibrary library;
    EXPECT_EQ(CompileScript(library, c.script, 0), c.result) << c.script;
    EXPECT_EQ(Describe(library.statements), c.tree) << c.script;
  }
}

TEST_F(ScriptCompiler, LinesCountOnlyNonEmptyLines) {
  ScriptLibrary library;
  // Counted from 0 with the blank lines skipped: "a = 1;" is 0, "b = 2 +" is 1, " 3;" is 2, "if
  // (b)" is 3 and " c = 1;" is 4. A formula spread over two lines takes the line where it ends,
  // hence 2 for b.
  ASSERT_EQ(CompileScript(library, "a = 1;\n\n\nb = 2 +\n 3;\r\nif (b)\n c = 1;", 0), 1);
  ASSERT_EQ(library.statements.size(), 3u);
  EXPECT_EQ(library.statements[0]->line, 0u);
  EXPECT_EQ(library.statements[1]->line, 2u);
  EXPECT_EQ(library.statements[1]->formula->lineNumber, 2);
  EXPECT_EQ(library.statements[2]->line, 3u);
  EXPECT_EQ(library.statements[2]->body[0]->line, 4u);
}

TEST_F(ScriptCompiler, ALiteralRunsOnOverItsLinesWithTheirBlanks) {
  ScriptLibrary library;
  // The blank line inside the literal is not counted either: the lines that count are a at 0,
  // "one" at 1, "two" at 2, "three" at 3 and b at 4.
  ASSERT_EQ(CompileScript(library, "a = 1;\ns = \"one\r\n\r\n  two\n\tthree\";\nb = 2;", 0), 1);
  ASSERT_EQ(library.statements.size(), 3u);
  EXPECT_EQ(library.statements[1]->line, 3u);  // the line of its ";"
  EXPECT_EQ(library.statements[2]->line, 4u);
  ASSERT_EQ(RunScript(library), 1);
  // The line breaks are gone from the value, but the two blanks before "two" and the tab before
  // "three" stay.
  EXPECT_EQ(GetFormulaVariableTable().Find("s")->ToText(), L"one  two\tthree");
}

TEST_F(ScriptCompiler, ANewCompilationReplacesTheStatementsAndANullTextThrows) {
  ScriptLibrary library;
  ASSERT_EQ(CompileScript(library, "a = 1; b = 2;", 0), 1);
  EXPECT_EQ(library.statements.size(), 2u);
  // A failed compile also drops the two statements of the earlier one, so a library never keeps a
  // stale script that could still be run.
  EXPECT_EQ(CompileScript(library, "c = (", 0), 0);
  EXPECT_TRUE(library.statements.empty());
  EXPECT_THROW(CompileScript(library, nullptr, 0), std::bad_alloc);
}

TEST_F(ScriptCompiler, ALongStatementIsNotCut) {
  // 40000 letters inside one literal: the length is checked on the variable after a run, so a cut
  // in the compiler or in the evaluation would show.
  std::string text = "s = \"" + std::string(40000, 'a') + "\";";
  ScriptLibrary library;
  ASSERT_EQ(CompileScript(library, text.c_str(), text.size()), 1);
  ASSERT_EQ(RunScript(library), 1);
  EXPECT_EQ(GetFormulaVariableTable().Find("s")->ToText().size(), 40000u);
}

// On success the position stays on the terminator itself and the text before it is read. With
// groups on, a terminator inside parentheses is passed over: in "a < (b; c)) + 1" the ")" at 9
// closes the group and the one at 10 ends the text. With groups off the ";" at 6 already ends it.
// Without a terminator the whole line is read and the position is its length.
TEST(ScriptExpressionReader, StopsAtATerminatorOutsideGroups) {
  struct Case {
    const char* line;
    const char* terminators;
    bool groups;
    bool found;
    const char* read;
    // An offset in the source line, not in the text read: "\65\066x" takes 8 characters there but
    // reads as the 3 characters ABx, the escapes being decimal codes.
    std::size_t end;
  };
  const Case cases[] = {
      {"a < (b; c)) + 1", ")", true, true, "a < (b; c)", 10},
      {"a < (b; c)) + 1", ";", false, true, "a < (b", 6},
      {"i = 0; i < 3", ";", true, true, "i = 0", 5},
      {"\\65\\066x:", ":", true, true, "ABx", 8},
      {"(open", ")", true, false, "(open", 5},
      {"no end", ")", true, false, "no end", 6},
  };
  for (const Case& c : cases) {
    std::size_t position = 0;
    std::string read;
    EXPECT_EQ(ExtractScriptExpression(c.line, position, read, c.terminators, c.groups), c.found) << c.line;
    EXPECT_EQ(read, c.read) << c.line;
    EXPECT_EQ(position, c.end) << c.line;
  }
}

}  // namespace

// Statements nest up to a fixed depth; one level more is a compile error,
// however the levels are written, so no script can build a tree without bound.
TEST_F(ScriptCompiler, NestingPastTheLimitIsACompileError) {
  constexpr int kLimit = 256;
  struct Case {
    const char* open;
    const char* close;
  };
  // The third form has no braces and so nothing to close: each if takes the next one as its single
  // statement, and that must count as a level too.
  const Case forms[] = {
      {"if (1) {\n", "}\n"}, {"while (0) {\n", "}\n"}, {"if (1)\n", ""}, {"do {\n", "} while (0);\n"}};
  for (const Case& form : forms) {
    // The deepest nesting that is accepted, the first that is refused, and one far beyond, which
    // must fail in the same orderly way.
    for (int depth : {kLimit, kLimit + 1, 5000}) {
      std::string text;
      for (int i = 0; i < depth; ++i) text += form.open;
      text += "x = 1;\n";
      for (int i = 0; i < depth; ++i) text += form.close;
      ScriptLibrary library;
      EXPECT_EQ(CompileScript(library, text.c_str(), text.size()), depth <= kLimit ? 1 : 0)
          << form.open << " x " << depth;
      EXPECT_EQ(library.statements.empty(), depth > kLimit);
    }
  }
}

// A statement tree far deeper than any stack is freed all the same.
TEST(ScriptItemTree, ADeepTreeIsFreedWithoutRecursion) {
  // The chain is linked by hand because the compiler refuses anything deeper than 256 levels. Each
  // pass turns the innermost item into an if and hangs one new item in its body, so root owns the
  // whole chain of 300000.
  auto root = std::make_unique<ScriptItem>();
  ScriptItem* innermost = root.get();
  for (int i = 0; i < 300000; ++i) {
    innermost->kind = kScriptKeywordItem;
    innermost->keywordCodes = {kScriptIf};
    innermost->body.push_back(std::make_unique<ScriptItem>());
    innermost = innermost->body.back().get();
  }
  // Destroying root has to release the whole chain. One nested destructor call per level would
  // overrun the stack and end the test program here, so getting past this line is the result.
  root.reset();
  SUCCEED();
}
