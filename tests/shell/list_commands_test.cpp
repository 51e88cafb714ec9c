// The list commands' decisions without a window: where Go to row stops, which
// row is selected after a deletion, which message file is HTML, where Find
// next stops, the allocation kind while a menu is open; and the stored mail
// lists read from their folders, and the file the message viewer shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/editors/EditorTestSupport.h"
#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"
#include "platform/Utf8.h"
#include "project/CProjectSettings.h"
#include "shell/FindInMessage.h"
#include "shell/ListCommandSteps.h"
#include "shell/MenuAllocationBracket.h"
#include "shell/MessageFileLoads.h"
#include "foundation/TextBuffers.h"
#include "project/CProject.h"
#include "shell/StoredMailLists.h"
#include "transport/StoredMessages.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

TEST(ListCommandSteps, GoToRowStopsWhereTheDialogSays) {
  const std::vector<std::wstring> cells{L"a@x.ru", L"", L"b@x.ru", L"c@x.ru", L"", L"d@x.ru"};
  struct Case {
    int row;
    const wchar_t* text;
    bool addressedOnly;
    int expected;
  } cases[] = {
      {1, L"", false, 0},                               // row 1 is the first row
      {3, L"", false, 2},                               // the third row
      {6, L"", false, 5},                               // the last row can be reached
      {3, L"", true, 3},                                // the third row with an address
      {4, L"", true, 5},                                // the last row with an address
      {-1, L"c@x.ru", false, 3},                        // no row number: the first exact address
      {-1, L"C@x.ru", false, -1},                       // letter case counts
      {5, L"b@x.ru", false, 2},                         // the address comes first in the walk
      {-1, L"", false, -1},                             // nothing asked: an empty text matches no empty cell
      {7, L"", false, -1},                              // past the last row
      {5, L"", true, -1},         {0, L"", false, -1},  // there is no row 0
      {0, L"", true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + WideToUtf8(c.text) + (c.addressedOnly ? " checked" : ""));
    EXPECT_EQ(GoToRowTarget(cells, c.row, c.text, c.addressedOnly), c.expected);
  }
  EXPECT_EQ(GoToRowTarget({}, 1, L"", false), -1);
  EXPECT_EQ(GoToRowCount(cells, false), 6);
  EXPECT_EQ(GoToRowCount(cells, true), 4);
}

TEST(ListCommandSteps, TheRowBeforeADeletedOneIsSelected) {
  EXPECT_EQ(SelectionAfterDelete(3, 5), 2);
  EXPECT_EQ(SelectionAfterDelete(0, 4), 0);
  EXPECT_EQ(SelectionAfterDelete(4, 4), 3);  // the last one went
  EXPECT_EQ(SelectionAfterDelete(0, 0), -1);
}

// Rows taken out of the table come back at their places with the very cells
// they had; a column added meanwhile is empty in them.
TEST(ListCommandSteps, RemovedRecipientRowsComeBackWhereTheyWereWithTheirCells) {
  CTable table;
  table.AddColumn(L"Name");
  table.AddColumn(L"EMail");
  const wchar_t* names[] = {L"Анна", L"Bob", L"Cid", L"Dan"};
  for (const wchar_t* name : names) {
    const int row = table.GetRowCount();
    table.AddRow(-1);
    table.SetCellText(row, 0, CopyToTextBuffer<wchar_t>(std::wstring_view(name)));
    table.SetCellText(row, 1, CopyToTextBuffer<wchar_t>(std::wstring(name) + L"@x.ru"));
  }
  const CTableCell* bobsName = table.GetCell(1, 0);
  // Rows 1 and 3, and a row 9 only the list had.
  const RemovedRecipientRows removed =
      RemoveRecipientRows(table, {1, 3, 9}, {{L"Bob", L"b"}, {L"Dan", L"d"}, {L"ghost", L""}});
  ASSERT_EQ(table.GetRowCount(), 2);
  EXPECT_STREQ(table.GetCell(0, 0)->text, L"Анна");
  EXPECT_STREQ(table.GetCell(1, 0)->text, L"Cid");
  ASSERT_EQ(removed.rows.size(), 3u);
  EXPECT_EQ(removed.rows[1].shown, (std::vector<std::wstring>{L"Dan", L"d"}));
  EXPECT_FALSE(removed.rows[2].inTable);

  table.AddColumn(L"City");
  RestoreRecipientRows(table, removed);
  ASSERT_EQ(table.GetRowCount(), 4);
  for (int row = 0; row < 4; ++row) {
    EXPECT_STREQ(table.GetCell(row, 0)->text, names[row]) << row;
    EXPECT_EQ(std::wstring(table.GetCell(row, 1)->text), std::wstring(names[row]) + L"@x.ru") << row;
  }
  EXPECT_EQ(table.GetCell(1, 0), bobsName) << "the same cell, not a copy";
  EXPECT_EQ(table.GetCell(1, 2), nullptr);
}

// A file loaded as the message is one step of the editor's history: Undo
// gives back the text and the message's kind and source, Redo the file's;
// the editor's own steps leave the source alone.
TEST(MessageFileLoads, ALoadIsOneStepThatTakesTheMessagesSourceWithIt) {
  TestHome home;
  EditorHarness harness;
  ExtEditor& editor = harness.editor;
  CProject project;
  Type(editor, L"Typed");
  project.MessageChanged = 1;
  MessageFileLoads loads;
  loads.Load(project, editor, L"<p>Цены</p>", L"/home/u/prices.htm", true);
  EXPECT_EQ(editor.GetText(), L"<p>Цены</p>");
  EXPECT_EQ(project.MessageText, L"<p>Цены</p>");
  EXPECT_EQ(project.SettingsRecord->MessageType, 1);
  EXPECT_EQ(project.HtmlSourceFile, L"/home/u/prices.htm");
  EXPECT_EQ(project.MessageAsLoaded, 1);
  EXPECT_EQ(project.MessageChanged, 0);
  EXPECT_EQ(project.Saved, 0);

  const UndoAction load = *editor.GetCurrentAction();
  ASSERT_TRUE(editor.Undo());
  loads.Undone(project, load);
  EXPECT_EQ(editor.GetText(), L"Typed\r\n");
  EXPECT_EQ(project.SettingsRecord->MessageType, 0);
  EXPECT_EQ(project.HtmlSourceFile, L"");
  EXPECT_EQ(project.MessageAsLoaded, 0);
  ASSERT_TRUE(editor.Redo());
  loads.Redone(project, *editor.GetCurrentAction());
  EXPECT_EQ(editor.GetText(), L"<p>Цены</p>");
  EXPECT_EQ(project.SettingsRecord->MessageType, 1);
  EXPECT_EQ(project.HtmlSourceFile, L"/home/u/prices.htm");

  // A step typed after the load, undone, leaves the file as the source.
  Type(editor, L"!");
  const UndoAction typed = *editor.GetCurrentAction();
  ASSERT_TRUE(editor.Undo());
  loads.Undone(project, typed);
  EXPECT_EQ(project.SettingsRecord->MessageType, 1);
  EXPECT_EQ(project.HtmlSourceFile, L"/home/u/prices.htm");
}

TEST(ListCommandSteps, HtmlMessagesAreKnownByTheirExtension) {
  for (const wchar_t* html : {L"/m/Letter.HTML", L"a.htm", L"x.y.HtM"})
    EXPECT_TRUE(IsHtmlMessageFile(html)) << WideToUtf8(html);
  for (const wchar_t* plain : {L"notes.txt", L"html", L"/a.html/b", L"a.xhtml", L"a.html.txt"})
    EXPECT_FALSE(IsHtmlMessageFile(plain)) << WideToUtf8(plain);
}

namespace {
void WriteListFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

TEST(StoredMailLists, AFolderListsEveryFileWithItsDecodedHeadersAndSize) {
  TestHome home;
  CProjectSettings settings;
  // The default folders lie in the user's own data folder and are made when missing.
  const auto check = StoredMailFolder(settings);
  const auto filtered = FilteredMailFolder(settings);
  EXPECT_EQ(check, GetPaths().DataRoot() / "Mail" / "Check");
  EXPECT_EQ(filtered, GetPaths().DataRoot() / "Mail" / "Filtered");
  EXPECT_TRUE(std::filesystem::is_directory(check));
  EXPECT_TRUE(std::filesystem::is_directory(filtered));

  const std::string header =
      "From: =?utf-8?B?0JDQvdC90LA=?= <anna@x.ru>\r\nTo: =?utf-8?B?0JDQvdC90LA=?= <to@x.ru>\r\n"
      "Subject: =?utf-8?Q?=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82?=\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
      "Sender: =?utf-8?B?0JDQvdC90LA=?=\r\n\r\n";
  WriteListFile(check / "a.txt", header + std::string(2047 - header.size(), 'x'));
  WriteListFile(check / "b.txt", "Subject: small\r\n\r\n" + std::string(1000, 'y'));
  WriteListFile(check / "c.txt", "");
  std::filesystem::create_directory(check / "sub");
  WriteListFile(check / "sub" / "d.txt", "Subject: inside\r\n\r\n");
  // What an interrupted filtering run leaves to finish is not a message.
  WriteListFile(check / ".filtered-not-moved", "a.txt\n");

  const StoredMailList list = ListStoredMail(check);
  ASSERT_EQ(list.paths.size(), 3u);
  EXPECT_EQ(list.paths[0], Utf8ToWide((check / "a.txt").string()));
  EXPECT_EQ(list.rows[0], (std::vector<std::wstring>{L"Анна <anna@x.ru>", L"Анна <to@x.ru>", L"Привет",
                                                     L"Mon, 14 Dec 2026 10:00:00 +0000", L"Анна", L"2"}));
  EXPECT_EQ(list.rows[1][2], L"small");
  EXPECT_EQ(list.rows[1][5], L"1");
  // An empty file still has its row.
  EXPECT_EQ(list.rows[2], (std::vector<std::wstring>{L"", L"", L"", L"", L"", L"0"}));

  // A folder the settings name is listed instead.
  settings.FilteredMailFolder = Utf8ToWide((home.Root() / "моя папка").string());
  EXPECT_EQ(FilteredMailFolder(settings), home.Root() / "моя папка");
  EXPECT_TRUE(ListStoredMail(home.Root() / "моя папка").paths.empty());
  EXPECT_TRUE(ListStoredMail(home.Root() / "missing").paths.empty());

  EXPECT_TRUE(DeleteStoredMailFile(list.paths[1]));
  EXPECT_FALSE(std::filesystem::exists(check / "b.txt"));
  EXPECT_TRUE(DeleteStoredMailFile(list.paths[1]));  // already gone
  EXPECT_TRUE(std::filesystem::exists(check / "a.txt"));
}

TEST(FindInMessage, FindNextSelectsEachOccurrenceThenStopsWithoutWrapping) {
  EditorHarness harness(L"cat and cat");
  ScrivletEditor& editor = harness.editor;
  std::int32_t position = 0;
  const FindRequest request{L"cat", 1, 0};
  ASSERT_TRUE(FindNextInMessage(editor, request, position));
  EXPECT_EQ(editor.SelectedText(), L"cat");
  EXPECT_EQ(position, 3);
  ASSERT_TRUE(FindNextInMessage(editor, request, position));
  std::int32_t start = 0, end = 0;
  editor.GetSelectionOffsets(start, end);
  EXPECT_EQ(start, 8);
  EXPECT_EQ(end, 11);
  EXPECT_FALSE(FindNextInMessage(editor, request, position));
  EXPECT_EQ(position, 11);
  editor.GetSelectionOffsets(start, end);
  EXPECT_EQ(start, 8);

  struct Case {
    std::wstring text;
    FindRequest request;
    std::vector<std::int32_t> found;
  } cases[] = {
      // A whole word at the very start or end of the text, or beside punctuation, counts.
      {L"cat concat cat, catalog", {L"cat", 1, 1}, {0, 11}},
      {L"Cat CAT cat", {L"cat", 0, 0}, {0, 4, 8}},
      {L"Cat CAT cat", {L"cat", 1, 0}, {8}},
      {L"x", {L"", 0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    EditorHarness each(c.text);
    std::vector<std::int32_t> found;
    for (std::int32_t at = 0; FindNextInMessage(each.editor, c.request, at);)
      found.push_back(at - static_cast<std::int32_t>(c.request.text.size()));
    EXPECT_EQ(found, c.found);
  }
}

TEST(MenuAllocationBracket, AnOpenMenuAllocatesFromKindZeroAndGivesTheKindBack) {
  auto& modes = ProcessAllocationModes();
  const std::uint32_t thread = CurrentThreadId();
  ASSERT_TRUE(PushThreadAllocationMode(modes, thread, 1, nullptr));
  void* data = nullptr;
  MenuAllocationBracket bracket;
  bracket.MenuOpened();
  EXPECT_EQ(modes.CurrentKind(&data), 0);
  bracket.MenuOpened();  // a submenu
  bracket.MenuClosed();
  EXPECT_EQ(modes.CurrentKind(&data), 0);
  bracket.MenuClosed();
  EXPECT_EQ(modes.CurrentKind(&data), 1);
  // A closing without its opening leaves the thread's own entry alone.
  bracket.MenuClosed();
  EXPECT_EQ(modes.CurrentKind(&data), 1);
  PopThreadAllocationMode(modes, thread);
}
