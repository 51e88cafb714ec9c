// Find and replace in the editor: the search with and without case (Cyrillic
// too) and by whole words, and the steps the replace dialog's requests run.
#include <gtest/gtest.h>

#include <string>

#include "support/editors/EditorTestSupport.h"
#include "editors/TextSearch.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// The defaults ask for one occurrence, without case, inside words too, over the whole text, so a
// test spells out only what it departs from. Scope 1 confines the run to the selection.
ReplaceRequest Request(std::wstring find, std::wstring replace = {}, bool matchCase = false, bool wholeWord = false,
                       bool all = false, int scope = 0) {
  ReplaceRequest request;
  request.findText = std::move(find);
  request.replaceText = std::move(replace);
  request.matchCase = matchCase;
  request.wholeWord = wholeWord;
  request.replaceAll = all;
  request.scopeIndex = scope;
  return request;
}

}  // namespace

TEST(TextSearch, FindsWithOrWithoutCaseAndByWholeWords) {
  EditorText text;
  // Offsets count a line end as two characters: the first line fills 0 to 23 and its line end 24
  // and 25, so word_x starts at 26, Word at 39 and the last привет at 45.
  text.SetText(L"Привет, мир! ПРИВЕТСТВИЕ\r\nword_x xword Word\r\nпривет");
  struct Case {
    std::wstring what;
    int from;
    SearchOptions options;
    // The offset of the first match at or after from, or -1. By whole words "word" gives 39,
    // because the underscore in word_x and the x in xword count as parts of a word; with match
    // case added nothing is left.
    int expected;
  } cases[] = {
      {L"привет", 0, {false, false}, 0},
      {L"привет", 1, {false, false}, 13},
      {L"привет", 1, {true, false}, 45},
      // A whole word may stand at the start of the text, before punctuation or a line end.
      {L"привет", 0, {false, true}, 0},
      {L"ПРИВЕТ", 1, {false, true}, 45},
      {L"мир", 0, {false, true}, 8},
      {L"word", 0, {false, true}, 39},
      {L"word", 0, {true, true}, -1},
      {L"word", 0, {false, false}, 26},
      {L"d\r\nпри", 0, {false, false}, 42},
      {L"", 0, {false, false}, -1},
      {L"absent", 0, {false, false}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindOccurrence(text, c.what, c.from, text.Length(), c.options), c.expected)
        << testing::PrintToString(c.what) << " from " << c.from;
  }
  // Nothing past the limit is found.
  EXPECT_EQ(FindOccurrence(text, L"мир", 0, 10, {}), -1);
  // The limit is exclusive: мир takes 8 to 10, so 11 just lets it in, while 10 cuts off its last
  // letter.
  EXPECT_EQ(FindOccurrence(text, L"мир", 0, 11, {}), 8);
}

TEST(TextSearch, FindNextWalksThroughTheOccurrencesAndStartsOverAfterTheLast) {
  EditorHarness harness(L"Ёж и ёж\r\nещё ЁЖ");
  ExtEditor& editor = harness.editor;
  ReplaceSession session;
  const ReplaceRequest request = Request(L"ёж");
  // The line end takes 7 and 8, which puts the last match at 13. Each match is left selected with
  // the caret at its end, and the session carries the search on from there.
  const int expected[] = {0, 5, 13};
  for (int at : expected) {
    ASSERT_TRUE(FindNextInEditor(editor, request, session));
    std::int32_t start = 0, end = 0;
    editor.GetSelectionOffsets(start, end);
    EXPECT_EQ(start, at);
    EXPECT_EQ(end, at + 2);
    EXPECT_EQ(editor.CaretOffset(), at + 2);
  }
  // The failed search sets the offset back to 0, and that is what lets the next call find the
  // first match again.
  EXPECT_FALSE(FindNextInEditor(editor, request, session));
  EXPECT_EQ(session.nextSearchOffset, 0);
  ASSERT_TRUE(FindNextInEditor(editor, request, session));
  EXPECT_EQ(editor.SelectedText(), L"Ёж");
  // With match case only the small letters are found.
  ReplaceSession caseSession;
  // Ёж at 0 differs by its capital, so the first match is the one at 5 and the caret lands on 7.
  ASSERT_TRUE(FindNextInEditor(editor, Request(L"ёж", {}, true), caseSession));
  EXPECT_EQ(editor.CaretOffset(), 7);
  EXPECT_FALSE(FindNextInEditor(editor, Request(L"ёж", {}, true), caseSession));
}

TEST(TextSearch, ReplaceChangesTheOccurrenceFindNextSelected) {
  EditorHarness harness(L"кот, Кот и КОТ");
  ExtEditor& editor = harness.editor;
  ReplaceSession session;
  ASSERT_TRUE(FindNextInEditor(editor, Request(L"кот"), session));
  // The second search selects Кот at 5 to 8. The replace below must take that one and not look for
  // the next.
  ASSERT_TRUE(FindNextInEditor(editor, Request(L"кот"), session));
  const ReplaceOutcome outcome = ReplaceInEditor(editor, Request(L"кот", L"пёс"), session);
  EXPECT_EQ(outcome.replaced, 1);
  EXPECT_EQ(editor.GetText(), L"кот, пёс и КОТ");
  // A replacement that holds the find text is not replaced again.
  ReplaceSession grow;
  EditorHarness doubling(L"a a");
  // No search comes first here, so each call finds its own match. The first makes "aa a" and the
  // second must pass over the inserted letters to reach the one at 3; starting over would give
  // "aaa a".
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ReplaceInEditor(doubling.editor, Request(L"a", L"aa"), grow).replaced, 1);
  EXPECT_EQ(doubling.editor.GetText(), L"aa aa");
  EXPECT_TRUE(ReplaceInEditor(doubling.editor, Request(L"a", L"aa"), grow).notFound);
  EXPECT_EQ(doubling.editor.GetText(), L"aa aa");
}

TEST(TextSearch, ReplaceAllIsOneStepThatUndoTakesBack) {
  EditorHarness harness(L"Мама мыла раму.\r\nМАМА и мама, мамаша");
  ExtEditor& editor = harness.editor;
  ReplaceSession session;
  int edits = 0;
  editor.onTextEdited = [&] { ++edits; };
  // The whole-word option spares мамаша, and the replacement goes in as written whatever the case
  // of the match.
  const ReplaceOutcome outcome = ReplaceInEditor(editor, Request(L"мама", L"папа", false, true, true), session);
  EXPECT_EQ(outcome.replaced, 3);
  EXPECT_TRUE(outcome.notFound);
  EXPECT_EQ(editor.GetText(), L"папа мыла раму.\r\nпапа и папа, мамаша");
  // Three replacements give one notice and one action in the history, so the single Undo below
  // restores all of them.
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(editor.ActionCount(), 1);
  editor.Undo();
  EXPECT_EQ(editor.GetText(), L"Мама мыла раму.\r\nМАМА и мама, мамаша");
  // Nothing to find: nothing changes.
  EXPECT_EQ(ReplaceInEditor(editor, Request(L"", L"x", false, false, true), session).replaced, 0);
  // An empty or absent find text must leave the restored text as it is, even with replace all.
  EXPECT_EQ(ReplaceInEditor(editor, Request(L"absent", L"x", false, false, true), session).replaced, 0);
  EXPECT_EQ(editor.GetText(), L"Мама мыла раму.\r\nМАМА и мама, мамаша");
}

TEST(TextSearch, TheSelectedTextScopeKeepsReplacementsInsideTheSelection) {
  EditorHarness harness(L"x x [x x] x");
  ExtEditor& editor = harness.editor;
  ReplaceSession session;
  // The range 4 to 9 is "[x x]", so the matches at 5 and 7 are inside it and those at 0, 2 and 10
  // are not.
  editor.SetSelection(4, 9);
  const ReplaceOutcome outcome = ReplaceInEditor(editor, Request(L"x", L"yy", false, false, true, 1), session);
  EXPECT_EQ(outcome.replaced, 2);
  EXPECT_EQ(editor.GetText(), L"x x [yy yy] x");
  // Find next stays in the kept range as the selection moves.
  ReplaceSession findSession;
  EditorHarness finding(L"a [a a] a");
  finding.editor.SetSelection(2, 7);
  // A match becomes the editor's new selection, so the session has to remember the range 2 to 7
  // from the first call. Reading the selection afresh would shrink the scope to the match just
  // found.
  ASSERT_TRUE(FindNextInEditor(finding.editor, Request(L"a", {}, false, false, false, 1), findSession));
  EXPECT_EQ(finding.editor.CaretOffset(), 4);
  ASSERT_TRUE(FindNextInEditor(finding.editor, Request(L"a", {}, false, false, false, 1), findSession));
  EXPECT_EQ(finding.editor.CaretOffset(), 6);
  // The last a stands at 8, past the end of the range.
  EXPECT_FALSE(FindNextInEditor(finding.editor, Request(L"a", {}, false, false, false, 1), findSession));
}

TEST(TextSearch, ANewFindTextOrAnEditedTextStartsTheSearchAfresh) {
  EditorHarness harness(L"one two one two");
  ExtEditor& editor = harness.editor;
  ReplaceSession session;
  ASSERT_TRUE(FindNextInEditor(editor, Request(L"two"), session));
  ASSERT_TRUE(FindNextInEditor(editor, Request(L"two"), session));
  // The second "two" ends the text, so a search that merely went on from here could not find "one"
  // at 0.
  EXPECT_EQ(editor.CaretOffset(), 15);
  // Another find text searches from the top again.
  ASSERT_TRUE(FindNextInEditor(editor, Request(L"one"), session));
  EXPECT_EQ(editor.CaretOffset(), 3);
  // The user typed meanwhile: the search goes on from the caret.
  editor.ClearSelection();
  // The last match is still selected, so the selection is dropped before typing. The X goes in at
  // 8 and leaves the caret at 9, where "one" now starts; it ends at 12.
  editor.SetCaretOffset(8);
  Type(editor, L"X");
  ASSERT_TRUE(FindNextInEditor(editor, Request(L"one"), session));
  EXPECT_EQ(editor.CaretOffset(), 12);
}
