// The editor without a window: positions, the selection, the editing
// operations, the clipboard, the keys and the mouse, measuring and scrolling.
#include <gtest/gtest.h>

#include <string>

#include "support/editors/EditorTestSupport.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// count numbered lines, a CR LF between each two.
std::wstring Lines(int count, const std::wstring& prefix = L"line ") {
  std::wstring text;
  for (int i = 0; i < count; ++i) text += (i ? L"\r\n" : L"") + prefix + std::to_wstring(i);
  return text;
}

struct Selection {
  int startLine, startColumn, endLine, endColumn;
  bool operator==(const Selection&) const = default;
};
Selection SelectionOf(const ScrivletEditor& editor) {
  Selection s{};
  editor.GetSelectionRange(s.startLine, s.startColumn, s.endLine, s.endColumn);
  return s;
}
std::ostream& operator<<(std::ostream& out, const Selection& s) {
  return out << "(" << s.startLine << "," << s.startColumn << ")-(" << s.endLine << "," << s.endColumn << ")";
}
constexpr Selection kNoSelection{-1, -1, -1, -1};

}  // namespace

TEST(EditorModel, StartsAsOneEmptyLineWithNothingSelected) {
  EditorHarness harness;
  ExtEditor& editor = harness.editor;
  EXPECT_EQ(editor.GetText(), L"\r\n");
  EXPECT_EQ(editor.TextLength(), 2);
  EXPECT_EQ(editor.LineCount(), 1);
  EXPECT_EQ(editor.Text().LineLength(0), 0);
  EXPECT_EQ(SelectionOf(editor), kNoSelection);
  EXPECT_EQ(CaretOf(editor), (Caret{0, 0}));
  editor.SetText(L"");
  EXPECT_EQ(editor.GetText(), L"\r\n");
  EXPECT_EQ(std::wstring(editor.GetBuffer()), L"\r\n");
}

TEST(EditorModel, MapsOffsetsToLinesAndColumns) {
  EditorHarness harness(L"ab\r\ncdef\r\n\r\ngh");
  struct Case {
    int offset, line, column;
  } cases[] = {{0, 0, 0}, {2, 0, 2}, {4, 1, 0}, {7, 1, 3}, {10, 2, 0}, {12, 3, 0}, {14, 3, 2}, {99, 3, 87}};
  for (const auto& c : cases) {
    int line = -1;
    int column = -1;
    EXPECT_EQ(harness.editor.OffsetToLineColumn(c.offset, line, column), 1);
    EXPECT_EQ(line, c.line) << c.offset;
    EXPECT_EQ(column, c.column) << c.offset;
    if (c.offset < 20) EXPECT_EQ(harness.editor.LineColumnToOffset(c.line, c.column), c.offset);
  }
}

TEST(EditorModel, CaretAndSelectionStayInsideTheText) {
  EditorHarness harness(L"seven c\r\nx\r\nlast");
  ExtEditor& editor = harness.editor;
  editor.SetCaretColumn(50);
  EXPECT_EQ(CaretOf(editor), (Caret{0, 7}));
  editor.SetCaretLine(-3);
  EXPECT_EQ(editor.GetCaretLine(), 0);
  editor.SetCaretLine(1);
  EXPECT_EQ(CaretOf(editor), (Caret{1, 1}));
  // An end offset in a line end selects up to that line's last character.
  editor.SetSelection(1, 8);
  EXPECT_EQ(SelectionOf(editor), (Selection{0, 1, 0, 7}));
  editor.SetSelectionRange(-4, -1, -1, -1);
  EXPECT_EQ(SelectionOf(editor), (Selection{0, 0, 2, 4}));
  // A text that replaces a longer one brings the caret inside it.
  editor.SetCaretLine(2);
  editor.SetCaretColumn(4);
  editor.SetText(L"ab");
  EXPECT_EQ(CaretOf(editor), (Caret{0, 2}));
  EXPECT_EQ(SelectionOf(editor), kNoSelection);
}

TEST(EditorModel, DeletingASelectionAcrossALineEndJoinsTheLines) {
  struct Case {
    Selection selection;
    std::wstring expected;
    Caret caret;
  } cases[] = {
      {{0, 5, 1, 0}, L"line0line1\r\nline2\r\n", {0, 5}},
      // The same from the end of line 1 to the start of line 2 (the anchor after the end).
      {{2, 0, 1, 5}, L"line0\r\nline1line2\r\n", {1, 5}},
      {{0, 0, 2, 5}, L"\r\n", {0, 0}},
      {{1, 2, 1, 4}, L"line0\r\nli1\r\nline2\r\n", {1, 2}},
  };
  for (const auto& c : cases) {
    EditorHarness harness(L"line0\r\nline1\r\nline2\r\n");
    ExtEditor& editor = harness.editor;
    editor.SetSelectionRange(c.selection.startLine, c.selection.startColumn, c.selection.endLine,
                             c.selection.endColumn);
    editor.DeleteSelection();
    EXPECT_EQ(editor.GetText(), c.expected) << c.selection;
    EXPECT_EQ(CaretOf(editor), c.caret) << c.selection;
    EXPECT_EQ(SelectionOf(editor), kNoSelection);
  }
}

TEST(EditorModel, ReplaceSelectionReplacesBetweenTheEndsInEitherOrder) {
  EditorHarness harness(L"hello world");
  ExtEditor& editor = harness.editor;
  editor.SetSelectionRange(0, 11, 0, 6);
  editor.ReplaceSelection(L"мир");
  EXPECT_EQ(editor.GetText(), L"hello мир");
  editor.SetSelectionRange(0, 0, 0, 6);
  editor.ReplaceSelection(nullptr);
  EXPECT_EQ(editor.GetText(), L"мир");
  // The old selection no longer fits the shorter text and is brought inside it.
  int sl, sc, el, ec;
  editor.GetSelectionRange(sl, sc, el, ec);
  EXPECT_LE(ec, 3);
}

TEST(EditorModel, CopyTakesTheSelectedCharactersExactly) {
  MemoryClipboard clipboard;
  EditorHarness harness(L"one\r\ntwo");
  ExtEditor& editor = harness.editor;
  // A selection that starts at a line end keeps that line end.
  editor.SetSelectionRange(0, 3, 1, 2);
  editor.CopySelection();
  EXPECT_EQ(clipboard.content.text, L"\r\ntw");
  editor.ClearSelection();
  clipboard.content.text = L"unchanged";
  editor.CopySelection();
  EXPECT_EQ(clipboard.content.text, L"unchanged");
}

// Shift+Delete cuts the selection although Shift, pressed first, empties it;
// once anything else happened after Shift, Cut takes the selection as it is.
TEST(EditorModel, ShiftDeleteCutsTheSelectionShiftEmptied) {
  MemoryClipboard clipboard;
  EditorHarness harness(L"keep SELECTED keep");
  ExtEditor& editor = harness.editor;
  editor.SetSelectionRange(0, 5, 0, 13);
  editor.SetCaretColumn(13);
  editor.OnKeyDown(EditorKey::Shift);
  EXPECT_FALSE(editor.HasSelection());
  editor.Cut();
  editor.OnKeyUp(EditorKey::Shift);
  EXPECT_EQ(clipboard.content.text, L"SELECTED");
  EXPECT_EQ(editor.GetText(), L"keep  keep");

  // Shift and a caret key: the new selection is the one cut.
  clipboard.content.text = L"unchanged";
  editor.SetSelectionRange(0, 0, 0, 4);
  editor.SetCaretColumn(4);
  editor.OnKeyDown(EditorKey::Shift);
  editor.OnKeyDown(EditorKey::Right);
  editor.Cut();
  editor.OnKeyUp(EditorKey::Shift);
  EXPECT_EQ(clipboard.content.text, L" ");
  // Shift released: nothing selected, nothing cut.
  editor.SetSelectionRange(0, 0, 0, 4);
  editor.OnKeyDown(EditorKey::Shift);
  editor.OnKeyUp(EditorKey::Shift);
  editor.Cut();
  EXPECT_EQ(clipboard.content.text, L" ");
  EXPECT_EQ(editor.GetText(), L"keep keep");
}

TEST(EditorModel, PasteMovesTheCaretToTheEndOfTheInsertedText) {
  MemoryClipboard clipboard;
  struct Case {
    std::wstring clipboardText;
    Caret caret;
    std::wstring line3, line4;
  } cases[] = {
      {L"xyz", {3, 8}, L"line3xyz", L"line4"},
      {L"ab\r\ncd", {4, 2}, L"line3ab", L"cd"},
      // Line ends of other programs become the editor's CR LF.
      {L"ab\ncd", {4, 2}, L"line3ab", L"cd"},
  };
  for (const auto& c : cases) {
    EditorHarness harness(Lines(6, L"line"));
    ExtEditor& editor = harness.editor;
    editor.SetCaretLine(3);
    editor.SetCaretColumn(5);
    clipboard.SetText(c.clipboardText);
    editor.Paste();
    EXPECT_EQ(CaretOf(editor), c.caret) << testing::PrintToString(c.clipboardText);
    EXPECT_EQ(editor.Text().LineText(3), c.line3);
    EXPECT_EQ(editor.Text().LineText(4), c.line4);
  }
  // Pasting over a selection replaces it; an empty clipboard changes nothing else.
  EditorHarness harness(L"abcdef");
  harness.editor.SetSelectionRange(0, 1, 0, 4);
  clipboard.SetText(L"Ж");
  harness.editor.Paste();
  EXPECT_EQ(harness.editor.GetText(), L"aЖef");
  clipboard.content = {true, false, {}};
  harness.editor.Paste();
  EXPECT_EQ(harness.editor.GetText(), L"aЖef");
}

TEST(EditorKeys, CaretKeysMoveAsTheTableSays) {
  EditorHarness harness(L"first line\r\nab\r\nthird line\r\nxyz\r\nfifth\r\nsixth line here");
  ExtEditor& editor = harness.editor;
  Press(editor, EditorKey::Left);
  EXPECT_EQ(CaretOf(editor), (Caret{0, 0}));
  Press(editor, EditorKey::Up);
  EXPECT_EQ(CaretOf(editor), (Caret{0, 0}));
  editor.SetCaretLine(5);
  editor.SetCaretColumn(9);
  Press(editor, EditorKey::Up);
  EXPECT_EQ(CaretOf(editor), (Caret{4, 5}));
  Press(editor, EditorKey::Up);
  EXPECT_EQ(CaretOf(editor), (Caret{3, 3}));
  Press(editor, EditorKey::Home);
  Press(editor, EditorKey::Left);
  EXPECT_EQ(CaretOf(editor), (Caret{2, 10}));
  Press(editor, EditorKey::Right);
  EXPECT_EQ(CaretOf(editor), (Caret{3, 0}));
  Press(editor, EditorKey::End);
  EXPECT_EQ(CaretOf(editor), (Caret{3, 3}));
  editor.SetCaretLine(5);
  Press(editor, EditorKey::Down);
  EXPECT_EQ(CaretOf(editor), (Caret{5, 15}));
  Press(editor, EditorKey::Right);
  EXPECT_EQ(CaretOf(editor), (Caret{5, 15}));
}

TEST(EditorKeys, DeleteAndBackspaceJoinLines) {
  EditorHarness harness(L"ab\r\ncd\r\nef\r\ngh\r\n");
  ExtEditor& editor = harness.editor;
  editor.SetCaretColumn(2);
  Press(editor, EditorKey::Delete);
  EXPECT_EQ(editor.GetText(), L"abcd\r\nef\r\ngh\r\n");
  EXPECT_EQ(CaretOf(editor), (Caret{0, 2}));
  editor.SetCaretLine(2);
  editor.SetCaretColumn(0);
  Type(editor, L"\b");
  EXPECT_EQ(editor.GetText(), L"abcd\r\nefgh\r\n");
  EXPECT_EQ(CaretOf(editor), (Caret{1, 2}));
  // At the end of the line before the text's final line end, that line end stays...
  Press(editor, EditorKey::End);
  Press(editor, EditorKey::Delete);
  EXPECT_EQ(editor.GetText(), L"abcd\r\nefgh\r\n");
  // ...and on the empty last line after it there is nothing to delete.
  Press(editor, EditorKey::Down);
  EXPECT_EQ(CaretOf(editor), (Caret{2, 0}));
  Press(editor, EditorKey::Delete);
  EXPECT_EQ(editor.GetText(), L"abcd\r\nefgh\r\n");
  // At the start of the text Backspace does nothing.
  editor.SetCaretLine(0);
  Press(editor, EditorKey::Home);
  Type(editor, L"\b");
  EXPECT_EQ(editor.GetText(), L"abcd\r\nefgh\r\n");
}

TEST(EditorKeys, DeleteRemovesTheLastCharactersOfATextWithoutAFinalLineEnd) {
  EditorHarness harness(L"x\r\nabc");
  ExtEditor& editor = harness.editor;
  editor.SetCaretLine(1);
  editor.SetCaretColumn(1);
  Press(editor, EditorKey::Delete);
  Press(editor, EditorKey::Delete);
  EXPECT_EQ(editor.GetText(), L"x\r\na");
  Press(editor, EditorKey::Delete);
  EXPECT_EQ(editor.GetText(), L"x\r\na");
}

TEST(EditorKeys, TypingReplacesTheSelectionWhateverTheLetter) {
  for (const std::wstring letters : {L"x", L"c", L"v", L"Ж"}) {
    EditorHarness harness(L"keep SELECTED keep");
    ExtEditor& editor = harness.editor;
    editor.SetSelectionRange(0, 5, 0, 13);
    editor.SetCaretColumn(13);
    Type(editor, letters);
    EXPECT_EQ(editor.GetText(), L"keep " + letters + L" keep");
    EXPECT_EQ(CaretOf(editor), (Caret{0, 6}));
  }
  // Enter and Tab over a selection replace it as well.
  EditorHarness harness(L"keep Q keep");
  ExtEditor& editor = harness.editor;
  editor.SetSelectionRange(0, 0, 0, 4);
  Type(editor, L"\r");
  EXPECT_EQ(editor.GetText(), L"\r\n Q keep");
}

// Shift starts a selection at the caret: one made before (by the mouse, by
// Ctrl+A, by Shift and caret keys earlier) is emptied there, so a capital
// letter typed with Shift goes in at the caret and replaces nothing.
TEST(EditorKeys, ShiftEmptiesASelectionAtTheCaret) {
  EditorHarness harness(L"keep SELECTED keep\r\nmore");
  ExtEditor& editor = harness.editor;
  editor.SetSelectionRange(0, 5, 0, 13);
  editor.SetCaretColumn(13);
  editor.OnKeyDown(EditorKey::Shift);
  EXPECT_FALSE(editor.HasSelection());
  EXPECT_EQ(SelectionOf(editor), (Selection{0, 13, 0, 13}));
  Type(editor, L"Q");
  editor.OnKeyUp(EditorKey::Shift);
  EXPECT_EQ(editor.GetText(), L"keep SELECTEDQ keep\r\nmore");
  EXPECT_EQ(CaretOf(editor), (Caret{0, 14}));

  // A selection made with Shift and released starts again at the caret.
  PressShifted(editor, EditorKey::Right, 2);
  EXPECT_EQ(editor.SelectedText(), L" k");
  PressShifted(editor, EditorKey::Right, 2);
  EXPECT_EQ(editor.SelectedText(), L"ee");
  // Held on (the key repeating), Shift keeps the selection growing.
  editor.OnKeyDown(EditorKey::Shift);
  editor.OnKeyDown(EditorKey::Right);
  editor.OnKeyDown(EditorKey::Shift);
  editor.OnKeyDown(EditorKey::Right);
  editor.OnKeyUp(EditorKey::Shift);
  EXPECT_EQ(editor.SelectedText(), L"p\r\n");
}

TEST(EditorKeys, AKeyThatTypesNothingLeavesTheSelectedTextAlone) {
  EditorHarness harness(L"some selected text");
  ExtEditor& editor = harness.editor;
  editor.SetSelectionRange(0, 5, 0, 13);
  Press(editor, EditorKey::Other);
  EXPECT_EQ(editor.GetText(), L"some selected text");
  EXPECT_FALSE(editor.HasSelection());
}

TEST(EditorKeys, ShiftWithCaretKeysSelectsAndTheNextCaretKeyClears) {
  EditorHarness harness(L"abcdef\r\nghij");
  ExtEditor& editor = harness.editor;
  editor.SetCaretColumn(1);
  PressShifted(editor, EditorKey::Right, 3);
  EXPECT_EQ(SelectionOf(editor), (Selection{0, 1, 0, 4}));
  EXPECT_EQ(editor.SelectedText(), L"bcd");
  // Shift pressed again starts again at the caret.
  PressShifted(editor, EditorKey::Down);
  EXPECT_EQ(editor.SelectedText(), L"ef\r\nghij");
  Press(editor, EditorKey::Left);
  EXPECT_FALSE(editor.HasSelection());
  // Ctrl+A selects everything without moving the caret.
  const Caret before = CaretOf(editor);
  ControlChar(editor, 1);
  EXPECT_EQ(editor.SelectedText(), L"abcdef\r\nghij");
  EXPECT_EQ(CaretOf(editor), before);
  Press(editor, EditorKey::Right);
  EXPECT_FALSE(editor.HasSelection());
}

TEST(EditorKeys, EscapeAndControlCharactersInsertNothing) {
  EditorHarness harness(L"text");
  ExtEditor& editor = harness.editor;
  Type(editor, L"\x1B");
  ControlChar(editor, 3);
  ControlChar(editor, 22);
  EXPECT_EQ(editor.GetText(), L"text");
}

TEST(EditorMouse, ClicksDragsAndDoubleClicksSelect) {
  EditorHarness harness(L"alpha beta, gamma\r\nsecond line");
  ExtEditor& editor = harness.editor;
  editor.OnLButtonDown(ClientPointOf(editor, 0, 6));
  EXPECT_EQ(CaretOf(editor), (Caret{0, 6}));
  editor.OnMouseMove(ClientPointOf(editor, 1, 3));
  EXPECT_EQ(editor.SelectedText(), L"beta, gamma\r\nsec");
  editor.OnLButtonUp(ClientPointOf(editor, 1, 3));
  EXPECT_EQ(editor.SelectedText(), L"beta, gamma\r\nsec");
  // A click without a move leaves no selection behind.
  editor.OnLButtonDown(ClientPointOf(editor, 0, 2));
  editor.OnLButtonUp(ClientPointOf(editor, 0, 2));
  EXPECT_EQ(SelectionOf(editor), kNoSelection);
  // Moving with no button down selects nothing.
  editor.OnMouseMove(ClientPointOf(editor, 1, 5));
  EXPECT_FALSE(editor.HasSelection());

  editor.OnLButtonDblClk(ClientPointOf(editor, 0, 8));
  EXPECT_EQ(editor.SelectedText(), L"beta");
  EXPECT_EQ(CaretOf(editor), (Caret{0, 10}));
  // A character that is neither blank nor part of a word selects itself.
  editor.OnLButtonDblClk(ClientPointOf(editor, 0, 10));
  EXPECT_EQ(editor.SelectedText(), L",");
  editor.OnLButtonDblClk(ClientPointOf(editor, 0, 5));
  EXPECT_FALSE(editor.HasSelection());
}

TEST(EditorMouse, RightClickInsideTheSelectionKeepsIt) {
  EditorHarness harness(L"0123456789");
  ExtEditor& editor = harness.editor;
  editor.SetSelectionRange(0, 2, 0, 6);
  editor.OnRButtonDown(ClientPointOf(editor, 0, 4));
  EXPECT_EQ(SelectionOf(editor), (Selection{0, 2, 0, 6}));
  editor.OnRButtonDown(ClientPointOf(editor, 0, 8));
  EXPECT_FALSE(editor.HasSelection());
  EXPECT_EQ(CaretOf(editor), (Caret{0, 8}));
}

TEST(EditorLayoutRules, TabsMarginsAndPointsFollowTheRules) {
  EditorHarness harness(L"abc\tx\r\n\t\ty\r\na\tb\tc");
  ExtEditor& editor = harness.editor;
  const int margin = editor.MarginWidth();
  EXPECT_EQ(margin, 4 * kCellWidth);
  // A line's first tab spans four columns, wherever it stands.
  EXPECT_EQ(editor.ColumnToPoint(0, 4).x, margin + 7 * kCellWidth);
  // A tab right after a tab spans four.
  EXPECT_EQ(editor.ColumnToPoint(1, 2).x, margin + 8 * kCellWidth);
  // A later tab: (3 - 1) mod 4 = 2, so 4 - 2 + 1 = 3 columns.
  EXPECT_EQ(editor.ColumnToPoint(2, 4).x, margin + (1 + 4 + 1 + 3) * kCellWidth);
  EXPECT_EQ(editor.ColumnToPoint(2, 0).y, 2 * kCellHeight);
  // A click anywhere on a character puts the caret before it.
  EXPECT_EQ(editor.ColumnFromX(0, margin + 1), 0);
  EXPECT_EQ(editor.ColumnFromX(0, margin + kCellWidth), 0);
  EXPECT_EQ(editor.ColumnFromX(0, margin + kCellWidth + 1), 1);
  EXPECT_EQ(editor.ColumnFromX(0, 5000), 5);
  EXPECT_EQ(editor.LineFromPoint({0, 999999}), 2);
  EXPECT_EQ(editor.LineWidth(0).x, margin + 8 * kCellWidth);

  EditorHarness thousand(Lines(1000));
  EXPECT_EQ(thousand.editor.Layout().NumberDigits(), 4);
  EXPECT_EQ(thousand.editor.MarginWidth(), 10 * kCellWidth);
  EditorHarness nine(Lines(9));
  EXPECT_EQ(nine.editor.Layout().NumberDigits(), 1);
}

TEST(EditorScrolling, BarsFollowTheTextAndTheWheelMovesFiveLines) {
  EditorHarness shortText(L"1\r\n2\r\n3");
  EXPECT_FALSE(shortText.editor.VerticalBar().shown);
  EXPECT_EQ(shortText.editor.VerticalBar().position, 0);
  shortText.editor.OnMouseWheel(-120);
  EXPECT_EQ(shortText.editor.VerticalBar().position, 0);

  EditorHarness harness(Lines(500));
  ExtEditor& editor = harness.editor;
  EXPECT_TRUE(editor.VerticalBar().shown);
  EXPECT_EQ(editor.VerticalBar().maximum, 500 * kCellHeight);
  editor.OnMouseWheel(-120);
  EXPECT_EQ(editor.VerticalBar().position, 5 * kCellHeight);
  editor.OnMouseWheel(120);
  EXPECT_EQ(editor.VerticalBar().position, 0);
  // A thumb dragged to any pixel stops on a whole line.
  editor.OnVScroll(ScrollCode::ThumbTrack, 1000 * kCellHeight + 7);
  EXPECT_EQ(editor.VerticalBar().position % kCellHeight, 0);
  EXPECT_EQ(editor.VerticalBar().position, editor.VerticalBar().MaxPosition() / kCellHeight * kCellHeight);
}

TEST(EditorScrolling, TheCaretStaysInViewDownToTheLastLine) {
  EditorHarness harness(Lines(500), 800, 480);
  ExtEditor& editor = harness.editor;
  const int visibleLines = 480 / kCellHeight;
  for (int line = 0; line < 500; line += visibleLines - 1) {
    editor.SetCaretLine(line);
    editor.UpdateCaret();
    const EditorPoint caret = editor.CaretClientPoint();
    ASSERT_GE(caret.y, 0) << line;
    ASSERT_LE(caret.y + kCellHeight, 480) << line;
  }
  Press(editor, EditorKey::Down, 600);
  const EditorPoint last = editor.CaretClientPoint();
  EXPECT_EQ(editor.GetCaretLine(), 499);
  EXPECT_LE(last.y + kCellHeight, 480);
  Press(editor, EditorKey::Up, 499);
  EXPECT_EQ(editor.VerticalBar().position, 0);

  // A long line scrolls sideways to keep its end in view, and back.
  EditorHarness wide(std::wstring(400, L'w') + L"\r\nshort", 800, 480);
  Press(wide.editor, EditorKey::End);
  EXPECT_GT(wide.editor.HorizontalBar().position, 0);
  EXPECT_LE(wide.editor.CaretClientPoint().x + kCellWidth, 800);
  Press(wide.editor, EditorKey::Home);
  EXPECT_GE(wide.editor.CaretClientPoint().x, 0);
  EXPECT_LT(wide.editor.HorizontalBar().position, wide.editor.MarginWidth());
}

TEST(EditorCompletion, OffersKeywordsThatBeginWithTheWordBeforeTheCaret) {
  EditorHarness harness;
  ExtEditor& editor = harness.editor;
  editor.SetEditorLanguage(6);
  Type(editor, L"x = wh");
  ControlChar(editor, L' ');
  ASSERT_TRUE(editor.CompletionListOpen());
  EXPECT_EQ(editor.CompletionItems(), std::vector<std::wstring>{L"while"});
  EXPECT_FALSE(editor.ControlHeld());
  Type(editor, L"\r");
  EXPECT_EQ(editor.GetText(), L"x = while\r\n");
  EXPECT_EQ(CaretOf(editor), (Caret{0, 9}));
  EXPECT_FALSE(editor.CompletionListOpen());

  // Typing while it is open narrows the list; Esc closes it.
  Type(editor, L" ");
  Type(editor, L"c");
  ControlChar(editor, L' ');
  ASSERT_TRUE(editor.CompletionListOpen());
  EXPECT_EQ(editor.CompletionItems(), (std::vector<std::wstring>{L"case", L"continue"}));
  Press(editor, EditorKey::Down);
  EXPECT_EQ(editor.CompletionSelection(), 1);
  Type(editor, L"a");
  EXPECT_EQ(editor.CompletionItems(), std::vector<std::wstring>{L"case"});
  EXPECT_EQ(editor.GetText(), L"x = while ca\r\n");
  Type(editor, L"\x1B");
  EXPECT_FALSE(editor.CompletionListOpen());

  // A prefix no word begins with closes the list at once.
  Type(editor, L" zz");
  ControlChar(editor, L' ');
  EXPECT_FALSE(editor.CompletionListOpen());
  EXPECT_EQ(editor.GetText(), L"x = while ca zz\r\n");
}
