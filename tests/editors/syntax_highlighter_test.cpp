// Syntax colours: keywords, constants and extra words found inside words,
// strings by their quotes, comments by the marks that begin a segment, and
// the states carried from line to line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/editors/EditorTestSupport.h"
#include "editors/SyntaxHighlighter.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// One letter per character: . plain, K keyword, C constant, X extra word, / comment, S string.
std::string Styles(const SyntaxHighlighter& highlighter, std::wstring_view line, LineState& state) {
  std::vector<TextStyle> styles;
  highlighter.StyleLine(line, state, styles);
  std::string out;
  for (TextStyle style : styles) out += ".KCX/S"[static_cast<int>(style)];
  return out;
}

std::string Styles(int language, std::wstring_view line) {
  SyntaxHighlighter highlighter;
  highlighter.SetEditorLanguage(language);
  LineState state = 0;
  return Styles(highlighter, line, state);
}

}  // namespace

TEST(SyntaxHighlighter, ColoursWordsCommentsAndStringsOfEachLanguage) {
  struct Case {
    int language;
    std::wstring line;
    std::string styles;
  } cases[] = {
      // A digit is no letter for the boundary test; letters on both sides are.
      {1, L"x=int5", "..KKK."},
      {1, L"print", "....."},
      {1, L"return x; // done", "KKKKKK....///////"},
      // "//" right after other characters starts no comment.
      {1, L"a=1;//c", "......."},
      {1, L"/* one */ two", "/////////...."},
      {2, L"if (TRUE) return NULL;", "KK..CCCC..KKKKKK.CCCC."},
      // T-SQL constants keep the characters of the text in the constant colour.
      {5, L"SELECT NULL -- note", "KKKKKK.CCCC.///////"},
      {5, L"select * from t", "KKKKKK...KKKK.."},
      {4, L"var s = \"a b\";", "KKK.....SSSSS."},
      {3, L"<!-- note -->", "/////////////"},
      // HTML tags are coloured by their names; unknown names stay plain.
      {3, L"<table border=\"1\"><td>x</td></table>", "KKKKKK........SSSKKKKK.KKKKKKKKKKKKK"},
      {3, L"<unknown>text",
       "........."
       "...."},
      {3, L"<br/>", "KKKKK"},
      {6, L"while (x) break;", "KKKKK.....KKKKK."},
  };
  for (const auto& c : cases) EXPECT_EQ(Styles(c.language, c.line), c.styles) << testing::PrintToString(c.line);
}

TEST(SyntaxHighlighter, BlockCommentsAndStringsGoOnToTheNextLines) {
  SyntaxHighlighter highlighter;
  highlighter.SetEditorLanguage(1);
  LineState state = 0;
  EXPECT_EQ(Styles(highlighter, L"int a; /* start", state), "KKK....////////");
  EXPECT_EQ(Styles(highlighter, L"int still", state), "/////////");
  EXPECT_EQ(Styles(highlighter, L"x */ int", state), "////.KKK");
  EXPECT_EQ(state, 0);
  // An open quote colours the rest of the line and the next lines, up to a word with a quote.
  EXPECT_EQ(Styles(highlighter, L"s = \"open text", state), "....SSSSSSSSSS");
  EXPECT_EQ(Styles(highlighter, L"more int", state), "SSSSSSSS");
  EXPECT_EQ(Styles(highlighter, L"end\" int", state), "SSSS.KKK");
  EXPECT_EQ(state, 0);

  highlighter.SetEditorLanguage(3);
  state = 0;
  EXPECT_EQ(Styles(highlighter, L"<p> <!-- a", state), "KKK.//////");
  EXPECT_EQ(Styles(highlighter, L"<p> b", state), "/////");
  EXPECT_EQ(Styles(highlighter, L"--> <p>", state), "///.KKK");
}

TEST(SyntaxHighlighter, WordListsAndLanguageChoice) {
  SyntaxHighlighter highlighter;
  // Every word is followed by ";"; what comes after the last one is ignored.
  highlighter.SetKeywords(L"Alpha;beta;gamma", 0);
  EXPECT_EQ(highlighter.Keywords().words, (std::vector<std::wstring>{L"alpha", L"beta"}));
  highlighter.SetConstants(L"", 1);
  EXPECT_TRUE(highlighter.Constants().words.empty());
  // Languages outside 1 to 6 change nothing but the number.
  highlighter.SetEditorLanguage(0);
  EXPECT_EQ(highlighter.Keywords().words.size(), 2u);
  highlighter.SetEditorLanguage(7);
  EXPECT_EQ(highlighter.Keywords().words.size(), 2u);
  EXPECT_EQ(highlighter.Language(), 7);

  highlighter.SetEditorLanguage(2);
  EXPECT_EQ(highlighter.Keywords().words.size(), 142u);
  EXPECT_EQ(highlighter.keywordColour, 0xFF0000u);
  EXPECT_EQ(highlighter.constantColour, 0x808080u);
  highlighter.SetEditorLanguage(5);
  EXPECT_EQ(highlighter.Keywords().words.size(), 173u);
  EXPECT_EQ(highlighter.Constants().words.size(), 85u);
  EXPECT_EQ(highlighter.Constants().words[8], L"null");
  highlighter.SetEditorLanguage(3);
  EXPECT_EQ(highlighter.Keywords().words.size(), 314u);

  // The script language takes its extra words from the extra-word text.
  highlighter.SetExtraWordText(L"getcurs;len;");
  highlighter.SetEditorLanguage(6);
  EXPECT_EQ(highlighter.extraWordColour, 0xFF0080u);
  LineState state = 0;
  EXPECT_EQ(Styles(highlighter, L"x = len(s) + getcurs(\"USD\");", state), "....XXX......XXXXXXX.SSSSS..");
  std::int32_t entry = -1, position = -1;
  EXPECT_TRUE(highlighter.FindExtraWord(L"mylen", entry, position) == false);
  EXPECT_TRUE(highlighter.FindConstant(L"TRUE", entry, position));
  EXPECT_FALSE(highlighter.FindConstant(L"true", entry, position));
}

TEST(SyntaxHighlighter, FindQuotedStringPrefersDoubleQuotes) {
  struct Case {
    std::wstring word;
    bool found;
    int first, last;
  } cases[] = {{L"\"ab\"", true, 0, 3},
               {L"x'y\"z", true, 3, -1},
               {L"'a'", true, 0, 2},
               {L"plain", false, -1, -1},
               {L"\"a\"b\"", true, 0, 4}};
  for (const auto& c : cases) {
    std::int32_t first = 0, last = 0;
    EXPECT_EQ(SyntaxHighlighter::FindQuotedString(c.word, first, last), c.found);
    if (c.found) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(last, c.last);
    }
  }
}

TEST(SyntaxHighlighter, TheEditorsLineStatesMatchAScanFromTheTopAfterEdits) {
  EditorHarness harness(L"a\r\n/* open\r\nb\r\nc */\r\nd\r\n\"s\r\ne\"\r\nf");
  ExtEditor& editor = harness.editor;
  editor.SetEditorLanguage(1);
  auto scanFromTop = [&](int line) {
    LineState state = 0;
    for (int i = 0; i < line; ++i) editor.Highlighter().ScanLineState(editor.Text().LineText(i), state);
    return state;
  };
  for (int line = 0; line < editor.LineCount(); ++line) EXPECT_EQ(editor.StateAtLine(line), scanFromTop(line));
  // Closing the comment earlier changes the states of the lines below.
  editor.SetCaretLine(2);
  Type(editor, L"*/ ");
  for (int line = editor.LineCount() - 1; line >= 0; --line)
    EXPECT_EQ(editor.StateAtLine(line), scanFromTop(line)) << line;
  EXPECT_EQ(editor.StateAtLine(3), 0);
}
