// A table of PostgreSQL is read from the server a block of rows at a time,
// never whole: the import counts its text as the rows come and refuses a
// table that passes what a table file holds with the bound's message, before
// the table's memory is taken; a table below the bound comes whole, every row
// in its order, over as many blocks as it spans; and the cursor reads, changes,
// adds and deletes records across blocks, each change kept by the server at
// once, with no unit of work left open.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datasource/CDbConnection.h"
#include "datasource/RecipientListImport.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/TableExport.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CTable.h"
#include "support/ProcessMemory.h"
#include "support/TestHome.h"
#include "support/datasource/OdbcTestSources.h"

namespace vellamora::test {
namespace {

using Rows = std::vector<std::vector<std::wstring>>;

constexpr std::uint64_t kMegabyte = 1 << 20;

// The Add table command on a table of the project's database.
RecipientTableOutcome ImportDatabaseTable(CProject& project, const DbConnectionSettings& settings,
                                          const std::wstring& table) {
  ProjectDatabaseSettings(project) = settings;
  project.TableSourceKind = kSourceDatabaseTable;
  return BringRecipientTable(project, {table, nullptr, -1, -1});
}

Rows RowsOf(const CTable& table) {
  Rows rows;
  for (int r = 0; r < table.GetRowCount(); ++r) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < table.GetColumnCount(); ++c) {
      const CTableCell* cell = table.GetCell(r, c);
      row.push_back(cell && cell->text ? cell->text : L"");
    }
  }
  return rows;
}

// The first row where the rows differ from those expected, or "" when none does.
std::string FirstDifference(const Rows& read, const Rows& expected) {
  for (std::size_t r = 0; r < std::max(read.size(), expected.size()); ++r) {
    if (r >= read.size()) return "row " + std::to_string(r) + " missing";
    if (r >= expected.size()) return "row " + std::to_string(r) + " more than there are";
    if (read[r] != expected[r]) return "row " + std::to_string(r) + " reads " + WideToUtf8(read[r].at(0));
  }
  return "";
}

// 65,000 rows of 16,000 characters, 1.04 G characters (4 GB as the program
// holds text), made on the server. The import takes 256 MB and a little more
// of it, stops there and refuses it with the bound's message, the project
// keeping its table; in a process whose address space may grow by 1.4 GB, in
// which the driver could not have held the table whole (the program ended, or
// said it had no memory, when it did).
TEST(DatabaseImportBound, APostgresTablePastTheBoundIsRefusedAsItsRowsCome) {
  if (kUnderSanitizers) GTEST_SKIP() << "the sanitizers' heap stops the process on a request it cannot serve";
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  servers.AdminSql("postgres",
                   "SET ROLE vellamora; CREATE TABLE big (n INTEGER, t TEXT);"
                   "INSERT INTO big SELECT g, repeat('x', 16000) FROM generate_series(1, 65000) g;"
                   "CREATE TABLE people (name TEXT, email TEXT);"
                   "INSERT INTO people VALUES ('Анна', 'anna@example.ru'), ('Борис', 'boris@example.ru');");
  const DbConnectionSettings settings = PostgresSettings(servers);
  CProject project;
  project.NewSettings();
  ASSERT_TRUE(ImportDatabaseTable(project, settings, L"people").done);
  const Rows people = RowsOf(project.Recipients);
  ASSERT_EQ(people.size(), 2u);
  const std::wstring text = project.TableText;
  project.TableChanged = 0;
  const std::size_t boxes = home.Notifications().Count();

  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = ProcessStatusBytes("VmSize") + 1400 * kMegabyte;
        ::setrlimit(RLIMIT_AS, &limit);
        const std::uint64_t resident = ProcessStatusBytes("VmRSS");
        ResetPeakResident();
        const RecipientTableOutcome outcome = ImportDatabaseTable(project, settings, L"big");
        const std::uint64_t grown = (ProcessStatusBytes("VmHWM") - resident) / kMegabyte;
        const auto messages = home.Notifications().Messages();
        const std::wstring box = messages.size() == boxes + 1 ? messages.back().text : L"no box, or more than one";
        std::fprintf(stderr, "%s\npeak growth %llu MB\n", WideToUtf8(box).c_str(),
                     static_cast<unsigned long long>(grown));
        const bool kept = RowsOf(project.Recipients) == people && project.TableText == text && !project.TableChanged;
        std::_Exit(!outcome.done && box == TableTextTooLargeText(L"big") && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "The table big holds more than 256 MB of text");
}

// Tables of as many rows as fit one block of the server's fetch, one short of
// it, one more, and many blocks: each comes whole, in its order, every value
// as held (texts of every width, a long text, NULLs, numbers and money).
TEST(DatabaseImportBound, APostgresTableBelowTheBoundComesWholeOverItsBlocks) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  const int block = static_cast<int>(kRowsPerServerFetch);
  const std::wstring longText(5000, L'ж');
  // The values of row n (from 1), as the table holds them and as the import shows them.
  const auto expectedRow = [&](int n) -> std::vector<std::wstring> {
    const std::wstring number = std::to_wstring(n);
    return {number, n % 7 == 0 ? L"" : L"Имя " + number + L" 😀", n % 100 == 0 ? longText : L"", number + L".50",
            std::to_wstring(n) + L".05"};
  };
  CProject project;
  project.NewSettings();
  for (const int rows : {1, block - 1, block, block + 1, 4 * block + 17}) {
    SCOPED_TRACE(rows);
    const std::string name = "rows" + std::to_string(rows);
    servers.AdminSql("postgres", "SET ROLE vellamora; CREATE TABLE " + name +
                                     " (n INTEGER, name TEXT, note TEXT, amount NUMERIC(12,2), cash MONEY);"
                                     "INSERT INTO " +
                                     name +
                                     " SELECT g, CASE WHEN g % 7 = 0 THEN NULL ELSE 'Имя ' || g || ' 😀' END, "
                                     "CASE WHEN g % 100 = 0 THEN repeat('ж', 5000) END, g + 0.5, "
                                     "CAST(g + 0.05 AS NUMERIC) FROM generate_series(1, " +
                                     std::to_string(rows) + ") g ORDER BY g;");
    Rows expected;
    for (int n = 1; n <= rows; ++n) expected.push_back(expectedRow(n));
    const RecipientTableOutcome outcome = ImportDatabaseTable(project, PostgresSettings(servers), Utf8ToWide(name));
    ASSERT_TRUE(outcome.done) << WideToUtf8(outcome.failure);
    EXPECT_EQ(project.Recipients.GetColumnCount(), 5);
    EXPECT_EQ(FirstDifference(RowsOf(project.Recipients), expected), "");
  }
  for (const auto& box : home.Notifications().Messages()) ADD_FAILURE() << WideToUtf8(box.text);
}

DbValue Text(const std::wstring& text) {
  DbValue value;
  value.type = kValueText;
  value.text = text;
  return value;
}

// The cursor over a table of many blocks: a record of a later block is
// changed while the cursor is open and the server keeps the change at once
// (another session sees it); a statement that fails meanwhile leaves an open
// cursor reading to the end; a record is added and another deleted; and once
// the tables are closed the session holds no unit of work open.
TEST(DatabaseImportBound, APostgresCursorOverManyBlocksChangesRecordsAndLeavesNoWorkOpen) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("PostgreSQL Unicode")});
  DbServers servers(home.Root(), "postgres");
  const int records = 3 * static_cast<int>(kRowsPerServerFetch) + 5;
  servers.AdminSql("postgres",
                   "SET ROLE vellamora; CREATE TABLE people (n INTEGER PRIMARY KEY, name TEXT);"
                   "INSERT INTO people SELECT g, 'name ' || g FROM generate_series(1, " +
                       std::to_string(records) + ") g ORDER BY g;");
  const auto held = [&](const std::string& sql) {
    std::string out = servers.AdminSql("postgres", sql);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  const auto session = [&] { return held("SELECT state FROM pg_stat_activity WHERE usename = 'vellamora'"); };
  DbConnectionSettings settings = PostgresSettings(servers);
  DbLink link;
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(session(), "idle");

  CDbTable* table = connection->OpenTable(L"people");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount, records);
  table->ReadColumnNames();
  // A record of the third block, walked to.
  const int changedAt = 2 * static_cast<int>(kRowsPerServerFetch) + 3;
  ASSERT_EQ(table->MoveFirst(), 1);
  for (int r = 0; r < changedAt; ++r) table->MoveNext();
  std::vector<std::wstring> texts;
  table->ReadRow(texts);
  ASSERT_EQ(texts,
            (std::vector<std::wstring>{std::to_wstring(changedAt + 1), L"name " + std::to_wstring(changedAt + 1)}));
  ASSERT_TRUE(table->SetCellValue(1, Text(L"Борис")));
  ASSERT_TRUE(table->Update());
  EXPECT_EQ(held("SELECT name FROM people WHERE n = " + std::to_string(changedAt + 1)), "Борис");

  // A second cursor, stopped in its first block while a statement fails, reads on to the end.
  CDbTable* other = connection->OpenTable(L"people");
  ASSERT_NE(other, nullptr);
  other->ReadColumnNames();
  ASSERT_EQ(other->MoveFirst(), 1);
  for (int r = 0; r < 10; ++r) other->MoveNext();
  EXPECT_FALSE(connection->Execute(L"INSERT INTO nowhere VALUES (1)"));
  int walked = 10;
  for (; !other->IsEOF(); other->MoveNext()) ++walked;
  EXPECT_EQ(walked, records);
  EXPECT_FALSE(other->ReadFailed());
  connection->CloseTable(other);

  // A record added, and one of the last block deleted, through the first cursor.
  ASSERT_TRUE(table->AddNew());
  ASSERT_TRUE(table->SetCellValue(0, Text(L"100000")));
  ASSERT_TRUE(table->SetCellValue(1, Text(L"Вера")));
  ASSERT_TRUE(table->Update());
  EXPECT_EQ(held("SELECT name FROM people WHERE n = 100000"), "Вера");
  ASSERT_TRUE(table->MoveTo(records - 2));
  texts.clear();
  table->ReadRow(texts);
  const std::string deleted = WideToUtf8(texts.at(0));
  ASSERT_TRUE(table->DeleteRow(records - 2));
  EXPECT_EQ(held("SELECT count(*) FROM people WHERE n = " + deleted), "0");
  EXPECT_EQ(held("SELECT count(*) FROM people"), std::to_string(records));
  connection->CloseTable(table);

  // Nothing is held open on the server once the cursors are closed.
  EXPECT_EQ(session(), "idle");
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_NE(home.Notifications().Messages()[0].text.find(L"nowhere"), std::wstring::npos);
  EXPECT_EQ(CloseDbConnection(link, *connection), 1);
}

}  // namespace
}  // namespace vellamora::test
