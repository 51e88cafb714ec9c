// The editor's text kept line by line: how texts split into lines, that every
// edit leaves the same lines as reading the new text afresh, and that an edit
// in a long text measures only the lines it changed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/editors/EditorTestSupport.h"
#include "editors/EditorText.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

struct LineShape {
  std::wstring text;
  int endLength;
  bool operator==(const LineShape&) const = default;
};

std::vector<LineShape> Shape(const EditorText& text) {
  std::vector<LineShape> lines;
  for (int i = 0; i < text.LineCount(); ++i) lines.push_back({text.LineText(i), text.LineEndLength(i)});
  return lines;
}

// Every line start, length and line end agrees with a fresh reading of the text.
void ExpectSameAsFreshRead(const EditorText& text, const std::wstring& expected) {
  ASSERT_EQ(text.GetText(), expected);
  EditorText fresh;
  fresh.SetText(expected);
  ASSERT_EQ(text.LineCount(), fresh.LineCount());
  ASSERT_EQ(text.Length(), fresh.Length());
  for (int i = 0; i < fresh.LineCount(); ++i) {
    ASSERT_EQ(text.LineStart(i), fresh.LineStart(i)) << "line " << i;
    ASSERT_EQ(text.LineLength(i), fresh.LineLength(i)) << "line " << i;
    ASSERT_EQ(text.LineEndLength(i), fresh.LineEndLength(i)) << "line " << i;
  }
}

}  // namespace

TEST(EditorText, SplitsIntoLinesAtLfWithTheCrBeforeItAsPartOfTheLineEnd) {
  struct Case {
    std::wstring text;
    std::vector<LineShape> lines;
  } cases[] = {
      // The text is never empty.
      {L"", {{L"", 2}}},
      {L"abc", {{L"abc", 0}}},
      // A line end at the very end of the text starts an empty last line...
      {L"abc\r\n", {{L"abc", 2}, {L"", 0}}},
      {L"abc\r\n\r\n", {{L"abc", 2}, {L"", 2}, {L"", 0}}},
      {L"abc\n", {{L"abc", 1}, {L"", 0}}},
      // ...but a text of one line end alone is one empty line.
      {L"\r\n", {{L"", 2}}},
      {L"\n", {{L"", 1}}},
      {L"\r\n\r\n", {{L"", 2}, {L"", 2}, {L"", 0}}},
      // Every LF ends a line, whether or not a CR LF follows later.
      {L"a\nb\r\nc", {{L"a", 1}, {L"b", 2}, {L"c", 0}}},
      {L"a\nb\nc\r\n", {{L"a", 1}, {L"b", 1}, {L"c", 2}, {L"", 0}}},
      // A lone CR is an ordinary character.
      {L"a\rb\r\nc", {{L"a\rb", 2}, {L"c", 0}}},
      {L"\r\n\r\nx", {{L"", 2}, {L"", 2}, {L"x", 0}}},
  };
  for (const auto& c : cases) {
    EditorText text;
    text.SetText(c.text);
    EXPECT_EQ(Shape(text), c.lines) << testing::PrintToString(c.text);
    EXPECT_EQ(text.GetText(), c.text.empty() ? L"\r\n" : c.text);
  }
}

TEST(EditorText, KeepsEveryCharacterOfAnyScriptExactly) {
  const std::wstring text = L"Latin é ü\r\nКириллица Ёё\r\n\U0001F600 emoji \u4E2D\u6587\nlast";
  EditorText model;
  model.SetText(text);
  EXPECT_EQ(model.GetText(), text);
  EXPECT_EQ(model.GetRange(11, 20), text.substr(11, 9));
  EXPECT_EQ(model.CharAt(11), L'К');
  EXPECT_EQ(model.CharAt(9), L'\r');
  EXPECT_EQ(model.CharAt(10), L'\n');
  EXPECT_EQ(model.CharAt(static_cast<int>(text.size())), 0);
}

TEST(EditorText, EachEditLeavesTheLinesOfTheNewText) {
  struct Case {
    std::wstring text;
    int start, end;
    std::wstring inserted;
    std::wstring expected;
  } cases[] = {
      {L"abc\r\ndef", 1, 1, L"X", L"aXbc\r\ndef"},
      {L"abc\r\ndef", 1, 1, L"1\r\n2", L"a1\r\n2bc\r\ndef"},
      // Taking out a line end joins the two lines.
      {L"abc\r\ndef", 3, 5, L"", L"abcdef"},
      // Only the LF of a CR LF goes: the CR stays, an ordinary character.
      {L"a\r\nb", 2, 3, L"", L"a\rb"},
      // A CR put right before an LF makes the two one line end.
      {L"a\nb", 1, 1, L"\r", L"a\r\nb"},
      {L"a\r\nb", 1, 2, L"", L"a\nb"},
      {L"ab\rc\nd", 3, 4, L"", L"ab\r\nd"},
      // A wide character in a line of narrow ones.
      {L"plain\r\nx", 2, 3, L"Ж\U0001F600", L"plЖ\U0001F600in\r\nx"},
      // Everything taken out: the text falls back to CR LF.
      {L"abc\r\ndef", 0, 8, L"", L"\r\n"},
      {L"abc", 0, 3, L"", L"\r\n"},
      // Offsets outside the text are brought inside it.
      {L"abc", -5, 1, L"", L"bc"},
      {L"abc", 2, 99, L"Z", L"abZ"},
      {L"abc\r\n", 5, 5, L"x", L"abc\r\nx"},
  };
  for (const auto& c : cases) {
    EditorText text;
    text.SetText(c.text);
    text.Replace(c.start, c.end, c.inserted);
    SCOPED_TRACE(testing::PrintToString(c.text) + " -> " + testing::PrintToString(c.expected));
    ExpectSameAsFreshRead(text, c.expected);
  }
}

TEST(EditorText, ManyRandomEditsKeepTheLineTableRight) {
  std::mt19937 random(20240517);
  const std::wstring alphabet = L"ab Ж\r\n\r\n\t\U0001F600";
  std::wstring model = L"start\r\nof the\ntext\r\n";
  EditorText text;
  text.SetText(model);
  for (int step = 0; step < 3000; ++step) {
    const int length = static_cast<int>(model.size());
    int start = std::uniform_int_distribution<int>(0, length)(random);
    int end = std::min(length, start + std::uniform_int_distribution<int>(0, 6)(random));
    std::wstring inserted;
    const int count = std::uniform_int_distribution<int>(0, 5)(random);
    for (int i = 0; i < count; ++i)
      inserted.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)]);
    text.Replace(start, end, inserted);
    model.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), inserted);
    if (model.empty()) model = L"\r\n";
    SCOPED_TRACE(step);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsFreshRead(text, model));
    const int probe = std::uniform_int_distribution<int>(0, static_cast<int>(model.size()))(random);
    const int line = text.LineOfOffset(probe);
    ASSERT_LE(text.LineStart(line), probe);
    if (line + 1 < text.LineCount()) ASSERT_GT(text.LineStart(line + 1), probe);
  }
}

TEST(EditorText, TypingInTheMiddleOfALongTextMeasuresOnlyTheChangedLine) {
  std::wstring content;
  for (int i = 0; i < 100000; ++i) content += L"line " + std::to_wstring(i) + L" of the text\r\n";
  EditorHarness harness(content);
  ExtEditor& editor = harness.editor;
  const auto measuredAfterLoad = editor.Layout().LinesMeasured();
  EXPECT_GE(measuredAfterLoad, 100000);

  editor.SetCaretLine(50000);
  editor.SetCaretColumn(4);
  Type(editor, L"X");
  Press(editor, EditorKey::Delete);
  Type(editor, L"\r\b");  // Enter splits the line, Backspace joins it again

  EXPECT_EQ(editor.Text().LineText(50000), L"lineX50000 of the text");
  EXPECT_EQ(editor.LineCount(), 100001);  // and the empty line after the final line end
  // Each keystroke measured only the line or two it changed.
  EXPECT_LE(editor.Layout().LinesMeasured() - measuredAfterLoad, 8);
}
