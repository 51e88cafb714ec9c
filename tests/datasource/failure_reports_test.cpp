// The data-source layer's failures leave it as values, what failed and the
// user's words, handed to the installed reporter; the boxes that show them
// are the window layer's, one caption and set of buttons per kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datasource/DataSourceFailureReports.h"
#include "datasource/HtmlTableImport.h"
#include "datasource/SpreadsheetSource.h"
#include "datasource/TableExport.h"
#include "datasource/ui/DataSourceFailureBoxes.h"
#include "foundation/Notifier.h"
#include "platform/Utf8.h"
#include "support/FailureRecorders.h"
#include "support/TestHome.h"
#include "support/datasource/RowsCursor.h"
#include "support/datasource/WorkbookFixtures.h"

namespace vellamora::test {
namespace {

TEST(DataSourceFailures, EachFailureIsHandedUpAsWhatFailedAndTheUsersWords) {
  struct Case {
    // Names the case in the trace of a failed check.
    const char* what;
    // Meets the failure in the home's folder; the result the function answers with is checked here too.
    std::function<void(const std::filesystem::path&)> fail;
    DataSourceFailureKind kind;
    std::vector<std::wstring> words;  // each somewhere in the text
  };
  std::wstring deep;
  // Twenty thousand rounds of three unclosed tags, 15 characters each, make a page of 300,000
  // characters whose tables lie 20,000 deep.
  for (int i = 0; i < 20000; ++i) deep += L"<table><tr><td>";
  const Case cases[] = {
      {"a page nested too deep",
       [&](const std::filesystem::path&) { EXPECT_TRUE(ImportHtmlTableFromText(deep).empty()); },
       DataSourceFailureKind::kOpeningFile,
       {L"The tables of the page cannot be read: ", L"deep"}},
      {"a text with characters outside the code page",
       [](const std::filesystem::path& root) {
         // The first row could be written, yet the export answers 0: one text that does not fit
         // fails the whole export, and the report quotes that text.
         RowsCursor cursor({L"Name"}, {{L"Анна"}, {L"日本"}});
         EXPECT_EQ(ExportToText(cursor, WidePath(root / "lost.lst"), L";"), 0);
       },
       DataSourceFailureKind::kFile,
       {L"日本"}},
      {"a workbook in a folder that is not there",
       [](const std::filesystem::path& root) {
         RowsCursor cursor({L"A"}, {{L"1"}});
         // Nothing creates the folder "gone" in the fresh home, so the file cannot be created.
         EXPECT_EQ(ExportToXlsFile(cursor, WidePath(root / "gone" / "out.xls")), 0);
       },
       DataSourceFailureKind::kFile,
       {L"gone/out.xls", L"The workbook file cannot be created"}},
      {"a cell too long for a workbook",
       [](const std::filesystem::path& root) {
         // 40,000 characters exceed the limit of 32,767. The report counts sheet rows from 1 with
         // the header as the first, so the only data row is row 2, and field B is column 2.
         RowsCursor cursor({L"A", L"B"}, {{L"1", std::wstring(40000, L'я')}});
         EXPECT_EQ(ExportToXlsFile(cursor, WidePath(root / "long.xls")), 0);
         // No half-written workbook may stay behind after the refusal.
         EXPECT_FALSE(std::filesystem::exists(root / "long.xls"));
       },
       DataSourceFailureKind::kFile,
       {L"long.xls", L"at most 32767 characters; row 2, column 2"}},
      {"a workbook that is not one",
       [](const std::filesystem::path& root) {
         // The name promises a workbook but the bytes are plain text, so the content decides. This
         // failure comes as the database kind, not the file kind.
         WriteFileBytes(root / "junk.xlsx", "not a workbook at all");
         EXPECT_EQ(SpreadsheetSource::Open(WidePath(root / "junk.xlsx")), nullptr);
       },
       DataSourceFailureKind::kDatabase,
       {L"The workbook cannot be read: ", L"junk.xlsx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets its own home and recorder, so the counts below start at zero. The recorder
    // must come after the home, which installs the program's boxes as reporter; the recorder then
    // takes the failures in their place.
    TestHome home;
    RecordedDataSourceFailures recorded;
    c.fail(home.Root());
    const auto failures = recorded.Failures();
    // Exactly one report per failure: none would leave the user without words, and two would show
    // two boxes. A miss here ends the whole test, so later cases do not run.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].kind, c.kind);
    for (const auto& words : c.words)
      EXPECT_NE(failures[0].text.find(words), std::wstring::npos) << WideToUtf8(failures[0].text);
    // The layer itself shows nothing.
    EXPECT_EQ(home.Notifications().Count(), 0u);
  }
}

TEST(DataSourceFailures, TheProgramsBoxForEachKind) {
  struct Case {
    DataSourceFailureKind kind;
    const wchar_t* caption;
    unsigned flags;
  };
  const Case cases[] = {
      {DataSourceFailureKind::kDatabase, L"Vellamora Database Error", kBoxOk | kIconError},
      {DataSourceFailureKind::kDatabaseDetails, L"Vellamora", kBoxOk},
      {DataSourceFailureKind::kOpeningFile, L"Error Opening file", kBoxOk | kIconError},
      {DataSourceFailureKind::kFile, L"Error Opening file", kBoxOk | kIconError},
  };
  // The home installs the program's boxes, which show through its recording notifier.
  TestHome home;
  // The cast gives null both when no reporter is installed and when it is of another type.
  ASSERT_NE(dynamic_cast<DataSourceFailureBoxes*>(GetDataSourceFailureReporter()), nullptr);
  for (const Case& c : cases) {
    // The kind's number makes each text different, so a box left from the round before cannot pass
    // for this one.
    const std::wstring text = L"Тот самый текст " + std::to_wstring(static_cast<int>(c.kind));
    ReportDataSourceFailure(c.kind, text);
    const auto boxes = home.Notifications().Messages();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, text);
    EXPECT_EQ(boxes.back().caption, c.caption) << WideToUtf8(text);
    EXPECT_EQ(boxes.back().flags, c.flags) << WideToUtf8(text);
  }
  // The loop looks only at the last box, so this total is what shows that each report opened one
  // box and no more: four kinds, four boxes.
  EXPECT_EQ(home.Notifications().Count(), std::size(cases));
}

}  // namespace
}  // namespace vellamora::test
