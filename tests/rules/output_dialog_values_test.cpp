// What the output dialogs of filtering read and write: the built table's
// columns, the file-creation texts, the database lists' starting entries
// and the script editor's extra words.
#include <gtest/gtest.h>

#include "formula/FormulaFunctionLibrary.h"
#include "foundation/TextBuffers.h"
#include "project/CompoundRuleList.h"
#include "project/CRule.h"
#include "project/CTable.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "rules/BuildTableColumns.h"
#include "rules/DatabaseRuleSource.h"
#include "rules/FileCreationFields.h"
#include "rules/RuleSetDraft.h"
#include "rules/ScriptEditorWords.h"

using namespace vellamora;

namespace {
using Rows = std::vector<BuildTableRow>;

// Builds the table cell by cell instead of through StoreBuildTable, so that loading is checked
// against a layout the storing code had no part in. Without withRuleCells the table gets its
// caption column only.
void StoreRows(CTable& table, const Rows& rows, bool withRuleCells) {
  table.AddColumn(L"c0");
  if (withRuleCells) table.AddColumn(L"c1");
  for (const auto& row : rows) {
    table.AddRow(-1);
    const int index = table.GetRowCount() - 1;
    table.SetCellText(index, 0, CopyToTextBuffer(std::wstring_view(row.caption)));
    // An empty rule leaves its cell unset, so the row with caption "new" also checks that an unset
    // cell in an existing column loads as empty.
    if (withRuleCells && !row.rule.empty()) table.SetCellText(index, 1, CopyToTextBuffer(std::wstring_view(row.rule)));
  }
}
}  // namespace

TEST(BuildTableColumns, WhatTheTableHoldsComesBackUnchanged) {
  const Rows cases[] = {
      {},
      {{L"Date", L"date"}},
      {{L"Сумма", L"Итого"}, {L"new", L""}, {L"", L"rule"}},
  };
  for (const Rows& rows : cases) {
    CTable columns;
    StoreRows(columns, rows, true);
    const Rows loaded = LoadBuildTableRows(columns);
    EXPECT_EQ(loaded, rows);
    TableBuildSettings settings;
    // The settings and the target table start with leftovers, so a store that appended instead of
    // replacing would show in the counts below, most plainly in the case without rows.
    settings.columns = {L"stale"};
    CTable stored;
    stored.AddColumn(L"old");
    stored.AddRow(-1);
    StoreBuildTable(loaded, L"/tmp/t.xls", stored, settings);
    EXPECT_EQ(LoadBuildTableRows(stored), rows);
    ASSERT_EQ(stored.GetColumnCount(), 2);
    EXPECT_EQ(stored.GetColumnName(0), kBuildTableCaptionColumnName);
    EXPECT_EQ(stored.GetColumnName(1), kBuildTableRuleColumnName);
    ASSERT_EQ(settings.columns.size(), rows.size());
    // The settings take the rule names, not the captions, one per row in the same order; a row
    // without a rule still has its empty entry.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(settings.columns[i], rows[i].rule);
    EXPECT_EQ(settings.SaveToTableName, L"/tmp/t.xls");
  }
}

// With a single column there is no cell to read at index 1, and the loader must return the row
// with an empty rule instead of dropping it.
TEST(BuildTableColumns, AMissingRuleCellReadsAsEmpty) {
  CTable columns;
  StoreRows(columns, {{L"only caption", L""}}, false);
  EXPECT_EQ(LoadBuildTableRows(columns), (Rows{{L"only caption", L""}}));
}

TEST(BuildTableColumns, MovingARowTakesItsRuleAlong) {
  const Rows start = {{L"a", L"ra"}, {L"b", L"rb"}, {L"c", L""}};
  struct Case {
    int selected;
    bool down;
    int expectedIndex;
    Rows expected;
  } cases[] = {
      {0, true, 1, {{L"b", L"rb"}, {L"a", L"ra"}, {L"c", L""}}},
      {1, false, 0, {{L"b", L"rb"}, {L"a", L"ra"}, {L"c", L""}}},
      {2, false, 1, {{L"a", L"ra"}, {L"c", L""}, {L"b", L"rb"}}},
      {2, true, 2, start},    // the last row does not go down
      {0, false, 0, start},   // nor the first up
      {-1, true, -1, start},  // nothing selected
      {-1, false, -1, start},
      {5, true, 5, start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected << (c.down ? " down" : " up"));
    Rows rows = start;
    // The rows change in place and the return value is the selection afterwards. Moving row 1 up
    // swaps b with a and gives 0; a move that cannot be made gives back the index it got, even -1
    // or 5.
    EXPECT_EQ(MoveBuildTableRow(rows, c.selected, c.down), c.expectedIndex);
    EXPECT_EQ(rows, c.expected);
  }
}

TEST(BuildTableColumns, AChosenRuleFillsTheRowAndLearnsItsColumn) {
  RuleSet rules;
  CRule total, other;
  total.name = L"Total";
  other.name = L"total";
  // The rule spelled in lower case goes in first, so a search that ignored case would meet it
  // before the right one and put "Sum" in the wrong rule's column.
  rules.AddRule(&other);
  rules.AddRule(&total);
  Rows rows = {{L"Sum", L""}, {L"Date", L"old"}};
  ChooseBuildTableRule(rows, 0, L"Total", rules);
  EXPECT_EQ(rows[0].rule, L"Total");
  EXPECT_EQ(total.column, L"Sum");
  EXPECT_EQ(other.column, L"");  // names compare exactly
  // A name the set does not have still fills the row, and changes no rule.
  ChooseBuildTableRule(rows, 1, L"Missing", rules);
  EXPECT_EQ(rows[1].rule, L"Missing");
  EXPECT_EQ(total.column, L"Sum");
  // Without a selected row nothing changes.
  ChooseBuildTableRule(rows, -1, L"total", rules);
  // The set does have a rule of this name, so its column can stay empty only because of the index
  // -1.
  EXPECT_EQ(other.column, L"");
  delete total.conditions;
  delete other.conditions;
}

TEST(FileCreationFields, TheOutputPatternSitsInTheChosenFolder) {
  for (auto [folder, pattern] : {std::pair{L"/out", L"/out/file*.dat"},
                                 {L"/out/", L"/out/file*.dat"},
                                 {L"/home/анна/почта", L"/home/анна/почта/file*.dat"},
                                 {L"/", L"/file*.dat"}}) {
    EXPECT_EQ(OutputPatternInFolder(folder), pattern);
  }
}

// A caret past the end counts as the end: 99 in a text of six characters appends. Passed straight
// to std::wstring::insert it would throw.
TEST(FileCreationFields, ARuleFieldGoesInAtTheCaret) {
  struct Case {
    const wchar_t* text;
    std::size_t position;
    const wchar_t* expected;
  } cases[] = {
      {L"abcdef", 3, L"abc{%#Subject%}def"},
      {L"abcdef", 0, L"{%#Subject%}abcdef"},
      {L"abcdef", 6, L"abcdef{%#Subject%}"},
      {L"abcdef", 99, L"abcdef{%#Subject%}"},
      {L"", 0, L"{%#Subject%}"},
  };
  for (const auto& c : cases) EXPECT_EQ(InsertRuleField(c.text, c.position, L"Subject"), c.expected);
}

TEST(DatabaseRuleLists, StartOnTheRulesEntryOnlyWhenEditing) {
  const std::vector<std::wstring> tables = {L"orders", L"Orders", L"items", L"orders"};
  struct Case {
    std::wstring wanted;
    bool preselect;
    int expected;
  } cases[] = {
      // clang-format off
      {L"orders", true, 3},   // the last equal entry
      {L"Orders", true, 1},   // compared exactly
      {L"items", true, 2},    {L"missing", true, 0},
      {L"items", false, 0},   {L"", true, 0},
      // clang-format on
  };
  // Entry 0 is the fallback when the wanted name is absent, empty or not to be preselected. An
  // empty list has no entry 0, hence the -1 below.
  for (const auto& c : cases) EXPECT_EQ(PreselectedEntry(tables, c.wanted, c.preselect), c.expected) << c.wanted;
  EXPECT_EQ(PreselectedEntry({}, L"orders", true), -1);
}

TEST(ScriptEditorWords, EveryBuiltinFunctionNameIsAnExtraWord) {
  const auto& names = FormulaFunctionLibrary::BuiltinFunctionNames();
  const std::wstring words = BuiltinFunctionWordText();
  const std::wstring keywords = BuiltinFunctionKeywords();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(words.back(), L';');
  EXPECT_EQ(keywords + L";", words);
  std::size_t count = 0;
  for (wchar_t c : words) count += c == L';';
  // Each name is closed by one semicolon, the last included, so counting them counts the names;
  // the keyword list is the same text without the final one.
  EXPECT_EQ(count, names.size());
  EXPECT_NE(words.find(L"getcurs;"), std::wstring::npos);
}
