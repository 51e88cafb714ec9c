// The recipient list's import and export: separated text and list files read
// exactly as the recipient table reads them, data-source tables (SQLite,
// MariaDB, a workbook) with their first record kept, the list written back as
// a table file that reads back unchanged, and Add table for every source kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "support/datasource/OdbcTestSources.h"
#include "datasource/HtmlTableImport.h"
#include "foundation/AnsiText.h"
#include "foundation/Files.h"
#include "foundation/UserTextFiles.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CTable.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "project/XlsWorkbookWriter.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/RecipientListImport.h"
#include "support/peers/DbServers.h"
#include "support/TestHome.h"
#include "support/TextLines.h"

using namespace vellamora;
using namespace vellamora::test;

namespace vellamora {
// A list as a failed comparison shows it: its columns, then its rows.
void PrintTo(const RecipientListContents& list, std::ostream* out) {
  *out << ::testing::PrintToString(list.columns) << " " << ::testing::PrintToString(list.rows);
}
}  // namespace vellamora

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

struct TextCase {
  const char* name;
  std::wstring text;
  std::wstring separator;
  bool listFile;
  int first, last;
  std::vector<std::wstring> columns;
  Rows rows;
  // What a user's file of that text gives, where its rules read it otherwise; empty: the same rows.
  Rows userRows = {};
};

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(RecipientListImport, TextFillsTheListWithTheRowsTheTableLoaderKeeps) {
  const TextCase cases[] = {
      // clang-format off
      {"names line, blank lines between rows", L"Name;EMail\r\n\r\nAnn;a@x.ru\n\n\rBob;b@x.ru\r\n", L"", false, -1, -1,
       {L"Name", L"EMail"}, {{L"Ann", L"a@x.ru"}, {L"Bob", L"b@x.ru"}}},
      {"quotes go, an escaped quote stays", L"N;E\r\n\"Ann\";'a@x'\r\n\"A\\\"B\";x\r\n", L";", false, -1, -1,
       {L"N", L"E"}, {{L"Ann", L"a@x"}, {L"A\"B", L"x"}},
       // In a user's file a backslash is a backslash, an apostrophe no quote.
       {{L"Ann", L"'a@x'"}, {L"A\\B\"", L"x"}}},
      {"empty cell, no cell after a trailing separator, extra fields dropped", L"A;B;C\r\n1;;3\r\n1;2;\r\n1;2;3;4\r\n",
       L";", false, -1, -1, {L"A", L"B", L"C"}, {{L"1", L"", L"3"}, {L"1", L"2", L""}, {L"1", L"2", L"3"}}},
      {"another separator", L"A,B\r\nx,y\r\n", L",", false, -1, -1, {L"A", L"B"}, {{L"x", L"y"}}},
      {"data lines 2 to 3", L"A\r\nr1\r\nr2\r\nr3\r\nr4\r\n", L";", false, 2, 3, {L"A"}, {{L"r2"}, {L"r3"}}},
      {"a field is data, not a template field", L"A\r\n{%$Load.File \"/etc/passwd\"%}\r\n", L";", false, -1, -1,
       {L"A"}, {{L"{%$Load.File \"/etc/passwd\"%}"}}},
      {"list file: every line a recipient, the first too", L"a@x.ru\r\n\"b@x.ru\";rest\r\nc@x.ru", L";", true, -1,
       -1, {L"email"}, {{L"a@x.ru"}, {L"b@x.ru"}, {L"c@x.ru"}}},
      {"list file lines 2 to 3", L"a\r\nb\r\nc\r\nd\r\n", L"", true, 2, 3, {L"email"}, {{L"b"}, {L"c"}}},
      {"empty text", L"", L";", false, -1, -1, {}, {}},
      {"Cyrillic in the ANSI code page", L"Имя;Почта\r\nАнна;a@x.ru\r\n", L";", false, -1, -1, {L"Имя", L"Почта"},
       // clang-format on
       {{L"Анна", L"a@x.ru"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecipientListContents list = FillListFromText(c.text, c.separator, c.listFile, c.first, c.last);
    EXPECT_EQ(list.columns, c.columns);
    EXPECT_EQ(list.rows, c.rows);
    // A user's file of the text: the same rows, where quotes are not escaped.
    CTable table;
    LoadRecipientTable(table, WideToAnsiText(c.text), c.separator, c.listFile, c.first, c.last);
    const RecipientListContents user{c.columns, c.userRows.empty() ? c.rows : c.userRows};
    EXPECT_EQ(ListOfTable(table), user);
  }
}

TEST(RecipientListImport, ListToTextWritesATableFileThatReadsBackUnchanged) {
  RecipientListContents simple{{L"A", L"B"}, {{L"x", L"y"}}};
  EXPECT_EQ(ListToText(simple, L";"), L"\"A\";\"B\"\r\n\"x\";\"y\"\r\n");

  // Values holding the separator, quotes, backslashes and line ends keep
  // their columns; empty cells stay empty, a leading one too.
  const RecipientListContents hard{
      {L"Name", L"EMail", L"Note"},
      {{L"Smith; John", L"j@x.ru", L"say \"hi\"\r\nthen\\go"}, {L"", L"e@x.ru", L""}, {L"a,b", L"", L"tab\there"}}};
  for (const wchar_t* separator : {L";", L",", L";,"}) {
    SCOPED_TRACE(WideToUtf8(separator));
    const std::wstring text = ListToText(hard, separator);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
    EXPECT_EQ(FillListFromText(text, separator, false, -1, -1), hard);
  }
  EXPECT_EQ(ListToText({}, L";"), L"\r\n");
  // Empty names and values at the end of a line are written as "" and read back.
  const RecipientListContents empties{{L"A", L"", L""}, {{L"1", L"", L"3"}, {L"", L"", L""}}};
  EXPECT_EQ(ListToText(empties, L";"), L"\"A\";\"\";\"\"\r\n\"1\";\"\";\"3\"\r\n\"\";\"\";\"\"\r\n");
  EXPECT_EQ(FillListFromText(ListToText(empties, L","), L",", false, -1, -1), empties);
}

// The list shown straight from a table gives, value by value, the texts the list of the table holds:
// with a data source's rules, numbered names for empty ones and a blank for an empty or missing later
// value; with the table's own, every value as it is. A list kept as texts may have short rows.
TEST(RecipientListImport, AShownTableGivesTheTextsOfItsList) {
  CTable table;
  for (const wchar_t* name : {L"", L"EMail", L"", L"Note"}) table.AddColumn(name);
  table.AddRow(-1);
  table.AddRow(-1);
  table.CopyCellText(0, 0, L"");
  table.CopyCellText(0, 1, L"a@x.ru");
  table.CopyCellText(0, 3, L"n");
  table.CopyCellText(1, 0, L"Борис");
  table.CopyCellText(1, 1, L"");
  table.CopyCellText(1, 2, L" ");
  struct Case {
    bool readFromSource;
    RecipientListContents list;
  };
  // clang-format off
  const Case cases[] = {
      {true, {{L"empty 1", L"EMail", L"empty 2", L"Note"}, {{L"", L"a@x.ru", L" ", L"n"}, {L"Борис", L" ", L" ", L" "}}}},
      {false, {{L"", L"EMail", L"", L"Note"}, {{L"", L"a@x.ru", L"", L"n"}, {L"Борис", L"", L" ", L""}}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readFromSource);
    EXPECT_EQ(c.readFromSource ? ListOfDbTable(table) : ListOfTable(table), c.list);
    const ShownRecipientList shown(table, c.readFromSource);
    EXPECT_EQ(shown.Columns(), c.list.columns);
    ASSERT_EQ(shown.RowCount(), c.list.rows.size());
    for (std::size_t r = 0; r < c.list.rows.size(); ++r) {
      ASSERT_EQ(shown.ValueCount(r), c.list.columns.size());
      for (std::size_t v = 0; v < c.list.columns.size(); ++v) EXPECT_EQ(shown.Text(r, v), c.list.rows[r][v]) << r << v;
    }
    EXPECT_EQ(shown.Contents(), c.list);
  }
  const RecipientListContents texts{{L"Name", L"EMail"}, {{L"Анна", L"a@x.ru"}, {L"Борис"}}};
  const ShownRecipientList kept(texts);
  EXPECT_EQ(kept.RowCount(), 2u);
  EXPECT_EQ(kept.ValueCount(1), 1u);
  EXPECT_EQ(kept.Text(0, 1), L"a@x.ru");
  EXPECT_EQ(kept.Text(1, 1), L"");
  EXPECT_EQ(kept.Contents(), texts);
}

// A cell as a spreadsheet program writes it between quotes: a quote doubled,
// everything else as it is.
std::string SpreadsheetCell(std::string_view cell) {
  std::string quoted = "\"";
  for (char c : cell) (quoted += c) += c == '"' ? "\"" : "";
  return quoted + "\"";
}

// Every cell comes back as a spreadsheet program wrote it, whatever
// backslashes it holds as a user's data does, and whichever of the table
// file's escapes they make: the file holds the cell beside a name and an
// address, every value quoted as Python's csv module writes it (QUOTE_ALL),
// and as LibreOffice Calc writes it with "Quote all text cells" (an empty
// value as nothing), in UTF-8 and the ANSI code page.
TEST(RecipientListImport, EveryCellASpreadsheetWritesComesBackAsWritten) {
  // clang-format off
  const std::wstring cells[] = {
      L"D:\\r\\notes", L"C:\\temp\\new", L"C:\\tools\\;C:\\temp\\new", L"\\\\nas\\reports", L"C:\\dir\\",
      L"C:\\temp\\", L"{\"path\": \"C:\\\\temp\", \"re\": \"\\\\d+\", \"note\": \"a\\\"b\"}", L"^\\d+\\s*$",
      L"\\textbf{Anna} \\newline Riga", L"M\\\"uller", L"Call after 5pm\\r\\nAsk for Anna", L"Apt 4\\;Main St 5\\;Riga",
      L"say \\\"hi\\\"", L"\\\"", L"a\\tb", L"Main St 5; 2nd floor", L"a\tb", L"one\r\ntwo", L"Иван\\;Пётр",
      L"end\\\\", L"",
  };
  // clang-format on
  for (const std::wstring& cell : cells) {
    for (const bool emptyAsNothing : {false, true}) {
      for (const std::int32_t codePage : {static_cast<std::int32_t>(kUtf8CodePage), 0}) {
        SCOPED_TRACE(::testing::Message() << WideToUtf8(cell) << (emptyAsNothing ? ", LibreOffice" : ", Python")
                                          << ", code page " << codePage);
        const auto bytes = [codePage](const std::wstring& text) {
          return codePage == 0 ? WideToAnsiText(text) : WideToUtf8(text);
        };
        const auto value = [&](const std::wstring& text) {
          return text.empty() && emptyAsNothing ? std::string() : SpreadsheetCell(bytes(text));
        };
        const Rows rows = {{L"Анна", L"anna@x.ru", cell}, {L"", L"", cell}};
        std::string text = CrLfLines({"\"Name\";\"Email\";\"Value\""});
        for (const auto& row : rows) text += value(row[0]) + ";" + value(row[1]) + ";" + value(row[2]) + "\r\n";
        CTable table;
        EXPECT_FALSE(LoadRecipientTable(table, text, L";", false, -1, -1, codePage));
        EXPECT_EQ(ListOfTable(table).rows, rows);
      }
    }
  }
}

TEST(RecipientListImport, TheListsBlanksGoBackToTheEmptyValuesOfItsTable) {
  // The table keeps empty values (one in the first column) and one value that is a blank itself.
  CTable table;
  LoadRecipientTable(table, WideToAnsiText(L"Имя;Почта;Заметка\r\n\"\";a@x.ru;\r\nБорис;;\" \"\r\n"), L";", false, -1,
                     -1);
  const RecipientListContents data = ListOfTable(table);
  ASSERT_EQ(data.rows, (Rows{{L"", L"a@x.ru", L""}, {L"Борис", L"", L" "}}));
  // The list shows a blank for an empty later value; a column added to the list only, and a row the
  // table does not have, keep what they show.
  // clang-format off
  const RecipientListContents shown{{L"Имя", L"Почта", L"Заметка", L"Новый"},
                                    {{L"", L"a@x.ru", L" ", L" "}, {L"Борис", L" ", L" ", L"x"}, {L" ", L" ", L"", L""}}};
  const RecipientListContents expected{{L"Имя", L"Почта", L"Заметка", L"Новый"},
                                       {{L"", L"a@x.ru", L"", L" "}, {L"Борис", L"", L" ", L"x"}, {L" ", L" ", L"", L""}}};
  EXPECT_EQ(RecipientListData(shown, table), expected);
  // clang-format on

  // Text made of the list's data reads back as the table it shows.
  RecipientListContents tableShown = shown;
  tableShown.columns.pop_back();
  tableShown.rows.pop_back();
  for (auto& row : tableShown.rows) row.pop_back();
  for (const wchar_t* separator : {L";", L","}) {
    SCOPED_TRACE(WideToUtf8(separator));
    const std::wstring text = ListToText(RecipientListData(tableShown, table), separator);
    EXPECT_EQ(FillListFromText(text, separator, false, -1, -1), data);
    CTable reloaded;
    LoadRecipientTable(reloaded, WideToAnsiText(text), separator, false, -1, -1);
    EXPECT_EQ(ListOfTable(reloaded), data);
  }
}

class RecipientListSources : public ::testing::Test {
 protected:
  RecipientListSources() : drivers_(home_.Root() / "odbc", {DebianOdbcDriver("SQLite3")}) {}

  // A SQLite file with one table of recipients; the second column has no name.
  std::filesystem::path SqliteFile() {
    const auto file = home_.Root() / "база.sqlite";
    auto settings = SqliteSettings(file);
    DbLink link;
    auto connection = OpenOrFail(link, settings);
    if (!connection) return file;
    for (const wchar_t* statement :
         {L"CREATE TABLE \"Получатели\" (\"Имя\" TEXT, \"\" TEXT, \"Почта\" TEXT, \"Заметка\" TEXT)",
          L"INSERT INTO \"Получатели\" VALUES ('Анна', NULL, 'anna@x.ru', 'n1'), ('\"Q\";x', 'y', 'q@x.ru', ''),"
          L" ('Вера', '', 'vera@x.ru', 'n3')"})
      EXPECT_TRUE(connection->Execute(statement)) << WideToUtf8(statement);
    CloseDbConnection(link, *connection);
    return file;
  }

  void ExpectSaveAsKeepsEmptyValues(const std::filesystem::path& database, const std::filesystem::path& file);

  TestHome home_;
  Utf8Locale locale_;
  OdbcDriverConfig drivers_;
  DbLink link_;
};

TEST_F(RecipientListSources, ADatabaseTableKeepsItsFirstRecordAndShowsEmptyLaterValuesAsASpace) {
  auto settings = SqliteSettings(SqliteFile());
  auto connection = OpenOrFail(link_, settings);
  ASSERT_NE(connection, nullptr);
  CDbTable* table = connection->OpenTable(L"Получатели");
  ASSERT_NE(table, nullptr);
  const RecipientListContents list = FillListFromDbTable(*table, -1, -1);
  EXPECT_EQ(list.columns, (std::vector<std::wstring>{L"Имя", L"empty 1", L"Почта", L"Заметка"}));
  EXPECT_EQ(list.rows, (Rows{{L"Анна", L" ", L"anna@x.ru", L"n1"},
                             {L"\"Q\";x", L"y", L"q@x.ru", L" "},
                             {L"Вера", L" ", L"vera@x.ru", L"n3"}}));
  const RecipientListContents range = FillListFromDbTable(*table, 2, 2);
  EXPECT_EQ(range.rows, (Rows{{L"\"Q\";x", L"y", L"q@x.ru", L" "}}));
  connection->CloseTable(table);
  CloseDbConnection(link_, *connection);
}

namespace {

// A project whose work folder lies in the test's home.
std::unique_ptr<CProject> NewProject(const std::wstring& separator = L";") {
  auto project = std::make_unique<CProject>();
  project->SettingsRecord->Separator = separator;
  project->Recipients.AddColumn(L"Name");
  project->Recipients.AddColumn(L"EMail");
  project->Saved = 1;
  return project;
}

// A text file chosen on the source page (the wizard's and Add table's), the
// page left, its choice taken and the table brought in; the separator the
// page took for the file.
std::wstring BringThroughTheSourcePage(CProject& project, const std::filesystem::path& file,
                                       RecipientTableOutcome& outcome) {
  RecipientSourceFields fields;
  fields.delimitedPath = Utf8ToWide(file.string());
  RecipientSourceChoice choice;
  EXPECT_TRUE(LeaveRecipientSourcePage(fields, project, choice));
  TakeRecipientSourceChoice(project, choice);
  outcome = BringRecipientTable(project, {});
  return choice.separator;
}

void ExpectTableShowsList(const CProject& project, const RecipientTableOutcome& outcome) {
  EXPECT_TRUE(outcome.done);
  EXPECT_EQ(project.TableChanged, 1);
  EXPECT_EQ(project.Saved, 0);
  EXPECT_EQ(project.SettingsRecord->ColumnCaptions, outcome.list.Columns());
  const RecipientListContents table = ListOfTable(project.Recipients);
  const RecipientListContents shown = outcome.list.Contents();
  ASSERT_EQ(table.rows.size(), shown.rows.size());
  // The database list shows a space where the table keeps an empty value.
  for (std::size_t r = 0; r < table.rows.size(); ++r)
    for (std::size_t c = 0; c < table.rows[r].size(); ++c)
      EXPECT_EQ(table.rows[r][c], shown.rows[r][c] == L" " ? L"" : shown.rows[r][c]) << r << "," << c;
}

}  // namespace

// Save as takes the table text from the list's data: the empty values of a database table stay empty
// in that text, in the saved project and when it is opened again.
void RecipientListSources::ExpectSaveAsKeepsEmptyValues(const std::filesystem::path& database,
                                                        const std::filesystem::path& file) {
  auto project = NewProject();
  project->TableSourceKind = 1;
  project->SettingsRecord->DatabaseRules->connection = SqliteSettings(database);
  const RecipientTableOutcome outcome = BringRecipientTable(*project, {L"Получатели", nullptr, -1, -1});
  ASSERT_TRUE(outcome.done);
  const Rows imported{
      {L"Анна", L"", L"anna@x.ru", L"n1"}, {L"\"Q\";x", L"y", L"q@x.ru", L""}, {L"Вера", L"", L"vera@x.ru", L"n3"}};
  ASSERT_EQ(ListOfTable(project->Recipients).rows, imported);
  project->TableText = ListToText(RecipientListData(outcome.list.Contents(), project->Recipients), L";");
  EXPECT_EQ(FillListFromText(project->TableText, L";", false, -1, -1).rows, imported);
  const std::wstring saved = Utf8ToWide(file.string());
  ASSERT_EQ(project->SaveProject(saved), 1) << WideToUtf8(project->ErrorText);
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(saved), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_EQ(ListOfTable(reopened.Recipients), ListOfTable(project->Recipients));
  EXPECT_EQ(FillListFromText(reopened.TableText, L";", false, -1, -1).rows, imported);
}

TEST_F(RecipientListSources, AddTableFromATextFileAListFileAndABuiltTable) {
  const auto textFile = home_.Root() / "люди.csv";
  WriteBytes(textFile, WideToAnsiText(L"Имя,Почта\r\nАнна,a@x.ru\r\nБорис,b@x.ru\r\nВера,v@x.ru\r\n"));
  auto project = NewProject(L",");
  project->TableSourceKind = 0;
  project->TableSourcePath = Utf8ToWide(textFile.string());
  RecipientTableOutcome outcome = BringRecipientTable(*project, {L"", nullptr, 2, 3});
  ExpectTableShowsList(*project, outcome);
  EXPECT_EQ(outcome.list.Contents().rows, (Rows{{L"Борис", L"b@x.ru"}, {L"Вера", L"v@x.ru"}}));
  const auto tableFile = OsPathFromWide(project->DocsFolder.c_str()) / "table.lst";
  EXPECT_EQ(ReadBytes(tableFile), ReadBytes(textFile));
  EXPECT_EQ(project->TableText, AnsiToWideText(ReadBytes(textFile)));

  const auto listFile = home_.Root() / "адреса.lst";
  WriteBytes(listFile, "first@x.ru\r\nsecond@x.ru\r\n");
  project->TableSourceKind = 3;
  project->TableSourcePath = Utf8ToWide(listFile.string());
  outcome = BringRecipientTable(*project, {});
  ExpectTableShowsList(*project, outcome);
  EXPECT_EQ(outcome.list.Columns(), std::vector<std::wstring>{L"email"});
  EXPECT_EQ(outcome.list.Contents().rows, (Rows{{L"first@x.ru"}, {L"second@x.ru"}}));

  // An HTML page's table built by the dialog; a cell with a separator keeps its column.
  const HtmlTableList tables = ImportHtmlTableFromText(
      L"<table><tr><th>Name</th><th>EMail</th></tr><tr><td>Smith; J</td><td>s@x.ru</td></tr>"
      L"</table>");
  ASSERT_EQ(tables.size(), 1u);
  project->TableSourceKind = 2;
  outcome = BringRecipientTable(*project, {L"", tables[0].get(), -1, -1});
  ExpectTableShowsList(*project, outcome);
  EXPECT_EQ(outcome.list.Contents().rows, (Rows{{L"Smith; J", L"s@x.ru"}}));
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

// A table or list file saved as most editors here save it, in UTF-8 with or
// without a byte-order mark, or as a spreadsheet saves "Unicode text" (UTF-16
// with its mark, tabs between values), comes in whole; an ANSI file reads as
// before.
TEST_F(RecipientListSources, AUsersFileInUtf8Utf16OrTheAnsiPageComesInWhole) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::wstring table = L"Name;Город;EMail\r\nАнна;Тверь;a@x.ru\r\nZoë;Łódź;z@x.ru\r\n";
  const std::wstring ansiTable = L"Name;Город;EMail\r\nАнна;Тверь;a@x.ru\r\n";
  const std::wstring tabbed = L"Name\tГород\tEMail\r\nАнна\tТверь\ta@x.ru\r\nZoë\tŁódź\tz@x.ru\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring separator;
    bool listFile;
    std::vector<std::wstring> columns;
    Rows rows;
  };
  const Rows utf8Rows{{L"Анна", L"Тверь", L"a@x.ru"}, {L"Zoë", L"Łódź", L"z@x.ru"}};
  const std::vector<Case> cases = {
      {"UTF-8 with a mark", mark + WideToUtf8(table), L";", false, {L"Name", L"Город", L"EMail"}, utf8Rows},
      {"UTF-8 without a mark", WideToUtf8(table), L";", false, {L"Name", L"Город", L"EMail"}, utf8Rows},
      {"windows-1251",
       WideToAnsiText(ansiTable),
       L";",
       false,
       {L"Name", L"Город", L"EMail"},
       {{L"Анна", L"Тверь", L"a@x.ru"}}},
      // clang-format off
      {"ASCII", "Name;EMail\r\nAnn;a@x.ru\r\n", L";", false, {L"Name", L"EMail"}, {{L"Ann", L"a@x.ru"}}},
      {"UTF-8 with a separator outside ASCII", WideToUtf8(L"Name¦EMail\r\n\"Ж¦Ё\"¦ж@x.ru\r\n"), L"¦", false,
       {L"Name", L"EMail"}, {{L"Ж¦Ё", L"ж@x.ru"}}},
      {"a UTF-8 list file with a mark", mark + WideToUtf8(L"анна@почта.рф\r\nb@x.ru\r\n"), L";", true,
       {L"email"}, {{L"анна@почта.рф"}, {L"b@x.ru"}}},
      {"an ANSI list file", WideToAnsiText(L"вера@x.ru\r\n"), L";", true, {L"email"}, {{L"вера@x.ru"}}},
      {"UTF-16LE with tabs", Utf16FileBytes(tabbed), L";", false, {L"Name", L"Город", L"EMail"}, utf8Rows},
      {"UTF-16BE with tabs", Utf16FileBytes(tabbed, true), L";", false, {L"Name", L"Город", L"EMail"}, utf8Rows},
      {"a UTF-16 list file", Utf16FileBytes(L"анна@почта.рф\r\nb@x.ru\r\n"), L";", true,
       {L"email"}, {{L"анна@почта.рф"}, {L"b@x.ru"}}},
      {"UTF-32LE with tabs", Utf32FileBytes(tabbed), L";", false, {L"Name", L"Город", L"EMail"}, utf8Rows},
      {"UTF-32BE with tabs", Utf32FileBytes(tabbed, true), L";", false, {L"Name", L"Город", L"EMail"}, utf8Rows},
      {"UTF-32LE with the chosen one", Utf32FileBytes(table), L";", false, {L"Name", L"Город", L"EMail"}, utf8Rows},
      {"a UTF-32 list file", Utf32FileBytes(L"анна@почта.рф\r\nb@x.ru\r\n"), L";", true,
       {L"email"}, {{L"анна@почта.рф"}, {L"b@x.ru"}}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = home_.Root() / (std::string(c.listFile ? "list-" : "table-") + c.name + ".txt");
    WriteBytes(file, c.bytes);
    auto project = NewProject(c.separator);
    project->TableSourceKind = c.listFile ? kSourceListFile : kSourceDelimitedFile;
    project->TableSourcePath = Utf8ToWide(file.string());
    const RecipientTableOutcome outcome = BringRecipientTable(*project, {});
    ExpectTableShowsList(*project, outcome);
    EXPECT_EQ(outcome.list.Columns(), c.columns);
    EXPECT_EQ(outcome.list.Contents().rows, c.rows);
    EXPECT_EQ(ListOfTable(project->Recipients), (RecipientListContents{c.columns, c.rows}));
    EXPECT_EQ(project->TableText.find(L'\xFEFF'), std::wstring::npos);
  }
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

// The separator a file is read with: the one chosen when its first line has
// it, else the common one that line has.
TEST(RecipientTableSeparator, TheFirstLineTellsWhenItHasNoneOfTheChosenSeparator) {
  const struct {
    const char* what;
    std::string firstBytes;
    std::wstring chosen, read;
  } cases[] = {
      {"the chosen one is there", "Name;EMail\r\nA,B;c", L";", L";"},
      {"commas only", "Name,EMail\r\nA;B", L";", L","},
      {"semicolons in a project set to commas", "Name;EMail\r\n", L",", L";"},
      {"tabs", "Name\tEMail\tCity\n", L";", L"\t"},
      {"bars", "Name|EMail", L"", L"|"},
      {"a set of the chosen, one of them there", "Name,EMail", L";,", L";,"},
      {"commas inside quotes do not count", "\"Last, First\"|EMail", L";", L"|"},
      {"nor the chosen one inside quotes", "\"Last; First\",EMail\r\nA;B", L";", L","},
      {"a line break inside quotes ends no line", "\"Full\r\nname\",EMail,Note\r\nA;B", L";", L","},
      {"a doubled quote stays inside", "\"say \"\"a;b\"\"\",EMail", L";", L","},
      {"a quote inside the first name is text", "Size 5\";Name;Email\r\n14;\"Smith, John\";j@x", L";", L";"},
      {"so is one inside a later name", "Name;Size 5\";Email\r\n\"Smith, John\";5,5\";j@x", L";", L";"},
      {"a quote after a separator and blanks opens", "A, \"b;c\"\r\n", L";", L","},
      {"a table file's escaped quote", "\"Na\\\"me\";\"EMail\"\r\n", L",", L";"},
      {"the most frequent wins", "a,b,c;d", L"\t", L","},
      {"one column: nothing to go by", "EMail\r\na@x.ru,b@x.ru", L";", L";"},
      {"an empty chosen set means the semicolon", "EMail", L"", L";"},
      {"a UTF-8 mark and a separator outside ASCII",
       "\xEF\xBB\xBFName\xC2\xA6"
       "EMail",
       L"\u00A6", L"\u00A6"},
      {"an empty file", "", L",", L","},
      {"UTF-16 with tabs", Utf16FileBytes(L"Name\tEMail\r\nA\tB"), L";", L"\t"},
      {"UTF-16BE with the chosen one", Utf16FileBytes(L"Name;EMail\tX\r\n", true), L";", L";"},
  };
  for (const auto& c : cases) EXPECT_EQ(SeparatorForTableText(c.firstBytes, c.chosen), c.read) << c.what;
}

// A comma-separated file in a project that says ";" (and the other way round)
// comes in with its columns; the project keeps the separator the file was read
// with, and the table reaches the send job and the saved project whole.
TEST_F(RecipientListSources, AFileSeparatedOtherwiseThanTheProjectSaysComesInWithItsColumns) {
  const struct {
    const char* name;
    std::string text;
    std::wstring projectSeparator;
    std::wstring kept;
  } cases[] = {
      {"commas", WideToUtf8(L"Имя,EMail\r\nАнна,a@x.ru\r\n\"Smith; J\",s@x.ru\r\n"), L";", L","},
      {"semicolons", WideToUtf8(L"Имя;EMail\r\nАнна;a@x.ru\r\n\"Smith, J\";s@x.ru\r\n"), L",", L";"},
      {"as the project says", WideToUtf8(L"Имя;EMail\r\nАнна;a@x.ru\r\n\"Smith, J\";s@x.ru\r\n"), L";", L";"},
  };
  const Rows rows{{L"Анна", L"a@x.ru"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = home_.Root() / (std::string(c.name) + ".csv");
    WriteBytes(file, c.text);
    auto project = NewProject(c.projectSeparator);
    project->TableSourceKind = kSourceDelimitedFile;
    project->TableSourcePath = Utf8ToWide(file.string());
    const RecipientTableOutcome outcome = BringRecipientTable(*project, {});
    ExpectTableShowsList(*project, outcome);
    ASSERT_EQ(outcome.list.Columns(), (std::vector<std::wstring>{L"Имя", L"EMail"}));
    ASSERT_EQ(outcome.list.Contents().rows.size(), 2u);
    EXPECT_EQ(outcome.list.Contents().rows[0], rows[0]);
    EXPECT_EQ(outcome.list.Contents().rows[1][1], L"s@x.ru");
    EXPECT_EQ(project->SettingsRecord->Separator, c.kept);
    EXPECT_EQ(project->SettingsRecord->EMailColumnIndex, 1) << "the send job takes the addresses from there";

    // Saved and opened again, the project has the same table.
    const auto saved = home_.Root() / (std::string(c.name) + ".vdx");
    ASSERT_EQ(project->SaveProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(project->ErrorText);
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(ListOfTable(reopened.Recipients), ListOfTable(project->Recipients));
    EXPECT_EQ(reopened.SettingsRecord->Separator, c.kept);
  }
}

// A double quote inside a column name, the first one too, is a character of
// the name, as in a value: the separator is the project's ";", and the file
// reads as Python's csv module reads it, values with commas and all.
TEST_F(RecipientListSources, AQuoteInsideAColumnNameLeavesTheSeparatorAsTheProjectSays) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::wstring> columns;
    Rows rows;
  } cases[] = {
      {"in the first name",
       "Size 5\";Name;Email\r\n14;\"Smith, John\";j@x.ru\r\n",
       {L"Size 5\"", L"Name", L"Email"},
       {{L"14", L"Smith, John", L"j@x.ru"}}},
      {"in a later name",
       "Name;Size 5\";Email\r\n\"Smith, John\";5,5\";j@x.ru\r\n\"Lee, Ann\";\"7\"\" disk\";a@x.ru\r\n",
       {L"Name", L"Size 5\"", L"Email"},
       {{L"Smith, John", L"5,5\"", L"j@x.ru"}, {L"Lee, Ann", L"7\" disk", L"a@x.ru"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = home_.Root() / "sizes.csv";
    WriteBytes(file, c.text);
    auto project = NewProject(L";");
    RecipientTableOutcome outcome;
    EXPECT_EQ(BringThroughTheSourcePage(*project, file, outcome), L";");
    ExpectTableShowsList(*project, outcome);
    EXPECT_EQ(ListOfTable(project->Recipients).columns, c.columns);
    EXPECT_EQ(ListOfTable(project->Recipients).rows, c.rows);
    EXPECT_EQ(project->SettingsRecord->Separator, L";");
  }
}

// Names beyond the ANSI code page in the user's UTF-8, UTF-16 or UTF-32 file ("Carl Øster",
// "Łódź" and "İstanbul" in windows-1251) stay whole through Save and Open:
// the table file is then in UTF-8 after the byte-order mark. Nothing is told,
// as nothing changes.
TEST_F(RecipientListSources, NamesBeyondTheCodePageAreSavedAndReopenedWhole) {
  const std::wstring text =
      L"Name;EMail\r\nCarl Øster;carl@x.dk\r\n\"Łódź; \"\"Centrum\"\"\";lodz@x.pl\r\nİstanbul;ist@x.tr\r\n";
  const Rows rows{{L"Carl Øster", L"carl@x.dk"}, {L"Łódź; \"Centrum\"", L"lodz@x.pl"}, {L"İstanbul", L"ist@x.tr"}};
  for (const auto& [name, bytes] : {std::pair{"UTF-8", WideToUtf8(text)},
                                    {"UTF-16", Utf16FileBytes(text)},
                                    {"UTF-32LE", Utf32FileBytes(text)},
                                    {"UTF-32BE", Utf32FileBytes(text, true)}}) {
    SCOPED_TRACE(name);
    const auto file = home_.Root() / (std::string(name) + ".csv");
    WriteBytes(file, bytes);
    auto project = NewProject();
    project->TableSourceKind = kSourceDelimitedFile;
    project->TableSourcePath = Utf8ToWide(file.string());
    ExpectTableShowsList(*project, BringRecipientTable(*project, {}));
    ASSERT_EQ(ListOfTable(project->Recipients).rows, rows);
    const auto saved = home_.Root() / (std::string(name) + ".vdx");
    ASSERT_EQ(project->SaveProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(project->ErrorText);
    const std::string table = ReadBytes(OsPathFromWide(project->DocsFolder.c_str()) / "table.lst");
    EXPECT_EQ(table.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(table.find(WideToUtf8(L"\"Carl Øster\";\"carl@x.dk\"\r\n")), std::string::npos) << table;
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(ListOfTable(reopened.Recipients), (RecipientListContents{{L"Name", L"EMail"}, rows}));
    EXPECT_EQ(FillListFromText(reopened.TableText, L";", false, -1, -1).rows, rows);
  }
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

// A file a spreadsheet program writes quotes a value that holds a separator,
// a quote or a line break, and doubles a quote inside it; a backslash is a
// backslash. Through the source page (the wizard's and Add table's), the
// import, Save and Open, every value comes back whole, with CR LF or LF, a
// line break in a name, empty quoted values and each common separator; a
// quote left open at the end keeps the rest of the file as its value.
TEST_F(RecipientListSources, QuotedValuesOfAUsersFileComeBackWholeThroughSaveAndOpen) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring separator;  // as the page guesses it in a project set to ";"
    std::vector<std::wstring> columns;
    Rows rows;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"commas, CR LF", "Name,EMail,Note\r\n\"Doe, Jane\",jane@example.com,\"say \"\"hi\"\"\"\r\n", L",",
       {L"Name", L"EMail", L"Note"}, {{L"Doe, Jane", L"jane@example.com", L"say \"hi\""}}},
      {"commas, LF", "Name,EMail,Note\n\"Doe, Jane\",jane@example.com,\"say \"\"hi\"\"\"\n", L",",
       {L"Name", L"EMail", L"Note"}, {{L"Doe, Jane", L"jane@example.com", L"say \"hi\""}}},
      {"UTF-8 Cyrillic", WideToUtf8(L"Город,EMail\r\n\"Тверь, центр\",t@x.ru\r\n"), L",",
       {L"Город", L"EMail"}, {{L"Тверь, центр", L"t@x.ru"}}},
      {"backslashes", "Path;EMail\r\n\"C:\\temp\\new\";p@x.ru\r\nC:\\dir\\;q@x.ru\r\n\"D:\\\";r@x.ru\r\n", L";",
       {L"Path", L"EMail"}, {{L"C:\\temp\\new", L"p@x.ru"}, {L"C:\\dir\\", L"q@x.ru"}, {L"D:\\", L"r@x.ru"}}},
      {"a line break in a name, CR LF", "\"Full\r\nname\",EMail\r\nAnn,a@x.ru\r\nBob,b@x.ru\r\n", L",",
       {L"Full\r\nname", L"EMail"}, {{L"Ann", L"a@x.ru"}, {L"Bob", L"b@x.ru"}}},
      {"a line break in a name, LF", "\"Full\nname\"\tEMail\nAnn\ta@x.ru\n", L"\t",
       {L"Full\nname", L"EMail"}, {{L"Ann", L"a@x.ru"}}},
      {"line breaks in values", "Name;Note\r\nAnn;\"one\r\ntwo\"\r\nBob;\"x\ny\"\r\n", L";",
       {L"Name", L"Note"}, {{L"Ann", L"one\r\ntwo"}, {L"Bob", L"x\ny"}}},
      {"empty quoted values", "A;B;C\r\n\"\";\"\";x\r\n;y;\"\"\r\n", L";",
       {L"A", L"B", L"C"}, {{L"", L"", L"x"}, {L"", L"y", L""}}},
      {"tabs", "Name\tNote\r\n\"a\tb\"\t\"x;y, z\"\r\n", L"\t",
       {L"Name", L"Note"}, {{L"a\tb", L"x;y, z"}}},
      {"separators of another kind inside quotes", "\"Last; First\",EMail\r\n\"Lee; Ann\",a@x.ru\r\n", L",",
       {L"Last; First", L"EMail"}, {{L"Lee; Ann", L"a@x.ru"}}},
      {"an apostrophe and a quote inside an unquoted value", "Name;Size\r\nO'Brien;5\" disk\r\n", L";",
       {L"Name", L"Size"}, {{L"O'Brien", L"5\" disk"}}},
      {"a quote left open", "Name,Note\r\nAnn,\"open to the end\r\nBob,b\r\n", L",",
       {L"Name", L"Note"}, {{L"Ann", L"open to the end\r\nBob,b\r\n"}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = home_.Root() / (std::string(c.name) + ".csv");
    WriteBytes(file, c.bytes);
    auto project = NewProject(L";");
    RecipientTableOutcome outcome;
    EXPECT_EQ(BringThroughTheSourcePage(*project, file, outcome), c.separator);
    ExpectTableShowsList(*project, outcome);
    EXPECT_EQ(outcome.list.Columns(), c.columns);
    EXPECT_EQ(outcome.list.Contents().rows, c.rows);
    const RecipientListContents expected{c.columns, c.rows};
    EXPECT_EQ(ListOfTable(project->Recipients), expected);

    const auto saved = home_.Root() / (std::string(c.name) + ".vdx");
    ASSERT_EQ(project->SaveProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(project->ErrorText);
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(ListOfTable(reopened.Recipients).rows, c.rows);
    EXPECT_EQ(reopened.Recipients.GetColumnName(0), c.columns[0]);
    EXPECT_EQ(reopened.SettingsRecord->Separator, c.separator);
  }
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

// A table file the program wrote (the filtering's built table, in the ANSI
// code page or in UTF-8) comes in by its own rules, whatever separator the
// project says, as a table and as a list file: every value as it was written,
// through Save and Open. A spreadsheet's file of the same shape whose
// backslashes are all a quoted Windows path's keeps them as they stand.
TEST_F(RecipientListSources, ATableFileTheProgramWroteComesInAsItWasWritten) {
  const std::vector<std::wstring> columns{L"From", L"Subject"};
  const Rows written = {
      {L"Bob \"Bobby\" Smith <bob@x.ru>", L"Re: a;b"},
      {L"\"Smith, John\" <j@x.ru>", L"C:\\Users\\c"},
      {L"tab\there@x.ru", L"one\r\ntwo"},
      {L"Анна <anna@x.ru>", L"end\\"},
  };
  CTable built;
  for (const auto& column : columns) built.AddColumn(column);
  for (const auto& row : written) {
    built.AddRow(-1);
    for (std::size_t c = 0; c < row.size(); ++c)
      built.CopyCellText(built.GetRowCount() - 1, static_cast<int>(c), row[c]);
  }
  for (const std::int32_t codePage : {0, static_cast<std::int32_t>(kUtf8CodePage)}) {
    for (const wchar_t* projectSeparator : {L";", L","}) {
      SCOPED_TRACE(::testing::Message() << "code page " << codePage << ", project separator "
                                        << WideToUtf8(projectSeparator));
      const auto file = home_.Root() / "built.txt";
      ASSERT_EQ(built.SaveTable(file.string().c_str(), codePage), 1);
      auto project = NewProject(projectSeparator);
      RecipientTableOutcome outcome;
      EXPECT_EQ(BringThroughTheSourcePage(*project, file, outcome), L";");
      ExpectTableShowsList(*project, outcome);
      EXPECT_EQ(ListOfTable(project->Recipients).columns, columns);
      EXPECT_EQ(ListOfTable(project->Recipients).rows, written);
      EXPECT_EQ(project->SettingsRecord->Separator, L";");

      const auto saved = home_.Root() / "built.vdx";
      ASSERT_EQ(project->SaveProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(project->ErrorText);
      CProject reopened;
      ASSERT_EQ(reopened.OpenProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(reopened.ErrorText);
      EXPECT_EQ(ListOfTable(reopened.Recipients).rows, written);

      // As a list file: the first value of every line after the names is an address.
      auto listed = NewProject(projectSeparator);
      listed->TableSourceKind = kSourceListFile;
      listed->TableSourcePath = Utf8ToWide(file.string());
      ASSERT_TRUE(BringRecipientTable(*listed, {L"", nullptr, 2, -1}).done);
      Rows addresses;
      for (const auto& row : written) addresses.push_back({row[0]});
      EXPECT_EQ(ListOfTable(listed->Recipients).rows, addresses);
    }
  }

  const auto paths = home_.Root() / "paths.csv";
  WriteBytes(paths, "\"Path\";\"EMail\"\r\n\"C:\\temp\\new\";\"p@x.ru\"\r\n\"\\\\nas\\reports\";\"q@x.ru\"\r\n");
  auto project = NewProject();
  project->TableSourceKind = kSourceDelimitedFile;
  project->TableSourcePath = Utf8ToWide(paths.string());
  ASSERT_TRUE(BringRecipientTable(*project, {}).done);
  EXPECT_EQ(ListOfTable(project->Recipients).rows,
            (Rows{{L"C:\\temp\\new", L"p@x.ru"}, {L"\\\\nas\\reports", L"q@x.ru"}}));
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

// Files of spreadsheet programs whose quoted cells hold backslashes as users'
// data holds them (an escaped note, a vCard address, a path list, folders,
// LaTeX) come in as their writers wrote them, as Python's csv module reads
// them, whatever separator the project says, and keep it through Save and
// Open: the table file's escapes among them are the cells' own text.
TEST_F(RecipientListSources, ASpreadsheetsFileComesInAsItWasWrittenWhateverBackslashesItsCellsHold) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> columns;
    Rows rows;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"LibreOffice, a ';' between quotes and empty values written as nothing",
       CrLfLines({R"("Name";"Email";"Address";"Note")",
                  R"("Anna Berg";"anna@example.test";"Main St 5; 2nd floor";"Call after 5pm\r\nAsk for Anna")",
                  R"(;"noname@example.test";"Harbour Rd 1";"plain")",
                  R"("Bob Stone";"bob@example.test";;"VIP")"}),
       {L"Name", L"Email", L"Address", L"Note"},
       {{L"Anna Berg", L"anna@example.test", L"Main St 5; 2nd floor", L"Call after 5pm\\r\\nAsk for Anna"},
        {L"", L"noname@example.test", L"Harbour Rd 1", L"plain"},
        {L"Bob Stone", L"bob@example.test", L"", L"VIP"}}},
      {"folders in UTF-8",
       CrLfLines({R"("Name";"E-mail";"Folder")", R"("Иван";"ivan@example.ru";"D:\r\notes")",
                  R"("Анна";"anna@example.ru";"C:\temp\new")"}),
       {L"Name", L"E-mail", L"Folder"},
       {{L"Иван", L"ivan@example.ru", L"D:\\r\\notes"}, {L"Анна", L"anna@example.ru", L"C:\\temp\\new"}}},
      {"folders in the ANSI code page",
       WideToAnsiText(Utf8ToWide(CrLfLines({R"("Имя";"Почта";"Папка")", R"("Иван";"ivan@example.ru";"D:\r\notes\;E:\new")"}))),
       {L"Имя", L"Почта", L"Папка"},
       {{L"Иван", L"ivan@example.ru", L"D:\\r\\notes\\;E:\\new"}}},
      {"Python's csv module, every value quoted",
       CrLfLines({R"("Name";"Email";"Address";"Note")",
                  R"("Anna";"anna@example.test";"Apt 4\;Main St 5\;Riga";"Call after 5pm\r\nAsk for Anna")",
                  R"("";"tools@example.test";"C:\tools\;C:\temp\new";"\textbf{x} \newline y")"}),
       {L"Name", L"Email", L"Address", L"Note"},
       {{L"Anna", L"anna@example.test", L"Apt 4\\;Main St 5\\;Riga", L"Call after 5pm\\r\\nAsk for Anna"},
        {L"", L"tools@example.test", L"C:\\tools\\;C:\\temp\\new", L"\\textbf{x} \\newline y"}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const wchar_t* projectSeparator : {L";", L","}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", project separator " << WideToUtf8(projectSeparator));
      const auto file = home_.Root() / "contacts.csv";
      WriteBytes(file, c.bytes);
      auto project = NewProject(projectSeparator);
      RecipientTableOutcome outcome;
      EXPECT_EQ(BringThroughTheSourcePage(*project, file, outcome), L";");
      ExpectTableShowsList(*project, outcome);
      EXPECT_EQ(ListOfTable(project->Recipients).columns, c.columns);
      EXPECT_EQ(ListOfTable(project->Recipients).rows, c.rows);
      EXPECT_EQ(project->SettingsRecord->Separator, L";");

      const auto saved = home_.Root() / "contacts.vdx";
      ASSERT_EQ(project->SaveProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(project->ErrorText);
      CProject reopened;
      ASSERT_EQ(reopened.OpenProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(reopened.ErrorText);
      EXPECT_EQ(ListOfTable(reopened.Recipients).columns, c.columns);
      EXPECT_EQ(ListOfTable(reopened.Recipients).rows, c.rows);
      EXPECT_EQ(reopened.SettingsRecord->Separator, L";");
    }
  }
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

// A built table without a quote in it holds nothing a spreadsheet could not
// have written: it reads by the table file's rules when it is the file the
// project's own filtering writes its table to, and as a spreadsheet's file
// anywhere else (a copy of it, or in a project whose filtering names another
// file).
TEST_F(RecipientListSources, TheFileTheProjectsFilteringWritesItsTableToReadsByTheTableFilesRules) {
  const std::vector<std::wstring> columns{L"From", L"Subject"};
  const Rows written = {{L"anna@x.ru", L"Re: a;b"}, {L"bob@x.ru", L"one\r\ntwo"}, {L"C:\\temp\\new", L"end\\"}};
  CTable built;
  for (const auto& column : columns) built.AddColumn(column);
  for (const auto& row : written) {
    built.AddRow(-1);
    for (std::size_t c = 0; c < row.size(); ++c)
      built.CopyCellText(built.GetRowCount() - 1, static_cast<int>(c), row[c]);
  }
  const auto builtFile = home_.Root() / "built.txt";
  ASSERT_EQ(built.SaveTable(builtFile.string().c_str(), 0), 1);
  const auto copy = home_.Root() / "copy.txt";
  std::filesystem::copy_file(builtFile, copy);
  const Rows asSpreadsheet = {
      {L"anna@x.ru", L"Re: a\\;b"}, {L"bob@x.ru", L"one\\r\\ntwo"}, {L"C:\\\\temp\\\\new", L"end\\\\"}};
  const struct {
    const char* name;
    std::filesystem::path source, filteringWrites;
    const Rows& rows;
  } cases[] = {
      {"the built table's own file", builtFile, builtFile, written},
      {"the same file named otherwise", builtFile, home_.Root() / "." / "built.txt", written},
      {"a copy of it", copy, builtFile, asSpreadsheet},
      {"in a project whose filtering writes another file", builtFile, copy, asSpreadsheet},
      {"in a project whose filtering names no file", builtFile, {}, asSpreadsheet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto project = NewProject(L",");
    project->SettingsRecord->BuildTable = c.filteringWrites.empty() ? 0 : 1;
    project->SettingsRecord->TableBuild->SaveToTableName = Utf8ToWide(c.filteringWrites.string());
    RecipientTableOutcome outcome;
    EXPECT_EQ(BringThroughTheSourcePage(*project, c.source, outcome), L";");
    ExpectTableShowsList(*project, outcome);
    EXPECT_EQ(ListOfTable(project->Recipients).columns, columns);
    EXPECT_EQ(ListOfTable(project->Recipients).rows, c.rows);

    const auto saved = home_.Root() / "built.vdx";
    ASSERT_EQ(project->SaveProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(project->ErrorText);
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(ListOfTable(reopened.Recipients).rows, c.rows);
  }
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

// Leaving the source page: the separator box, else the project's, checked
// against the file's first line.
TEST_F(RecipientListSources, LeavingTheSourcePageTakesTheSeparatorTheFileIsReadWith) {
  const auto commas = home_.Root() / "commas.csv";
  WriteBytes(commas, "Name,EMail\r\nA,a@x.ru\r\n");
  const auto bars = home_.Root() / "bars.csv";
  WriteBytes(bars, "Name|EMail\r\nA|a@x.ru\r\n");
  const auto unicode = home_.Root() / "unicode.txt";
  WriteBytes(unicode, Utf16FileBytes(L"Name\tEMail\r\nA\ta@x.ru\r\n"));
  auto project = NewProject(L";");
  const struct {
    std::filesystem::path file;
    std::wstring box, separator;
  } cases[] = {
      {commas, L"", L","}, {commas, L";", L","}, {bars, L"|", L"|"}, {bars, L",|", L",|"}, {unicode, L"", L"\t"}};
  for (const auto& c : cases) {
    RecipientSourceFields fields;
    fields.delimitedPath = Utf8ToWide(c.file.string());
    fields.separator = c.box;
    RecipientSourceChoice choice;
    ASSERT_TRUE(LeaveRecipientSourcePage(fields, *project, choice));
    EXPECT_EQ(choice.separator, c.separator) << c.file << " " << WideToUtf8(c.box);
  }
  // The dialog's OK gives the project the separator, and its Cancel the one it had.
  const RecipientSourceSnapshot before = SnapshotRecipientSource(*project);
  RecipientSourceChoice choice;
  choice.path = Utf8ToWide(commas.string());
  choice.separator = L",";
  TakeRecipientSourceChoice(*project, choice);
  EXPECT_EQ(project->SettingsRecord->Separator, L",");
  EXPECT_TRUE(RecipientSourceChanged(*project, before));
  RestoreRecipientSource(*project, before);
  EXPECT_EQ(project->SettingsRecord->Separator, L";");
}

// The wizard's source page guesses the separator from a UTF-16 or UTF-32
// file's first line read as characters: "Účet,EMail" with ";" chosen reads
// with ",". Read as bytes, the 0x0D byte in "č" (U+010D) would end the line
// after "Ú", and the chosen ";" would stay.
TEST_F(RecipientListSources, TheSourcePageGuessesTheSeparatorOfAUnicodeFileFromItsCharacters) {
  const std::wstring text = L"Účet,EMail\r\nČeský účet,cesky@example.org\r\n";
  auto project = NewProject(L";");
  for (const auto& [name, bytes] : {std::pair{"UTF-16LE", Utf16FileBytes(text)},
                                    {"UTF-16BE", Utf16FileBytes(text, true)},
                                    {"UTF-32LE", Utf32FileBytes(text)},
                                    {"UTF-32BE", Utf32FileBytes(text, true)}}) {
    SCOPED_TRACE(name);
    const auto file = home_.Root() / (std::string("účty-") + name + ".csv");
    WriteBytes(file, bytes);
    ASSERT_LT(bytes.find('\x0D'), bytes.find(',')) << "the byte 0x0D of \"č\" comes before the comma";
    RecipientSourceFields fields;
    fields.delimitedPath = Utf8ToWide(file.string());
    fields.separator = L";";
    RecipientSourceChoice choice;
    ASSERT_TRUE(LeaveRecipientSourcePage(fields, *project, choice));
    EXPECT_EQ(choice.separator, L",");
    EXPECT_EQ(SeparatorForTableFile(fields.delimitedPath, L";"), L",");
  }
}

// A table or list file with NUL bytes and no UTF-16 or UTF-32 mark (Unicode
// text saved without its mark) is refused with a message naming it: the
// project keeps the table, the text and the table file it had.
TEST_F(RecipientListSources, AFileWithNulBytesAndNoMarkIsRefusedAndTheProjectKeepsItsTable) {
  const auto first = home_.Root() / "first.csv";
  WriteBytes(first, "Name;EMail\r\nAnn;ann@example.org\r\nBob;bob@example.org\r\n");
  auto project = NewProject();
  project->TableSourceKind = kSourceDelimitedFile;
  project->TableSourcePath = Utf8ToWide(first.string());
  ExpectTableShowsList(*project, BringRecipientTable(*project, {}));
  const RecipientListContents table = ListOfTable(project->Recipients);
  ASSERT_EQ(table.rows.size(), 2u);
  const std::wstring tableText = project->TableText;
  const auto tableFile = OsPathFromWide(project->DocsFolder.c_str()) / "table.lst";
  const std::string tableBytes = ReadBytes(tableFile);
  project->TableChanged = 0;
  project->Saved = 1;
  const std::wstring text = L"Name;EMail\r\nCarl;carl@example.org\r\n";
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"UTF-16LE", Utf16FileBytes(text).substr(2)},
      {"UTF-16BE", Utf16FileBytes(text, true).substr(2)},
      {"UTF-32LE", Utf32FileBytes(text).substr(4)},
      {"UTF-32BE", Utf32FileBytes(text, true).substr(4)},
  };
  for (const std::int32_t kind : {kSourceDelimitedFile, kSourceListFile}) {
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(std::string(name) + (kind == kSourceListFile ? ", a list file" : ", a table file"));
      const auto file = home_.Root() / (std::string(name) + (kind == kSourceListFile ? ".lst" : ".csv"));
      WriteBytes(file, bytes);
      project->TableSourceKind = kind;
      project->TableSourcePath = Utf8ToWide(file.string());
      const std::size_t before = home_.Notifications().Count();
      const RecipientTableOutcome outcome = BringRecipientTable(*project, {});
      EXPECT_FALSE(outcome.done);
      EXPECT_EQ(outcome.failure, NotUserTextMessage(project->TableSourcePath));
      ASSERT_EQ(home_.Notifications().Count(), before + 1);
      EXPECT_EQ(home_.Notifications().Messages().back().text, outcome.failure);
      EXPECT_EQ(ListOfTable(project->Recipients), table);
      EXPECT_EQ(project->TableText, tableText);
      EXPECT_EQ(ReadBytes(tableFile), tableBytes);
      EXPECT_EQ(project->TableChanged, 0);
      EXPECT_EQ(project->Saved, 1);
    }
  }
}

// One bad unit in a UTF-16 file, a lone high or low surrogate, is one U+FFFD:
// the characters after it, little- or big-endian, are read as written, and
// every row and address stays.
TEST_F(RecipientListSources, ALoneSurrogateInAUtf16FileSpoilsOneCharacterOnly) {
  const struct {
    const char* name;
    std::wstring text;
    Rows rows;
  } cases[] = {
      {"a lone high surrogate",
       L"Name;Email\r\nA\xD800;a@example.org\r\nBob;bob@example.org\r\n",
       {{L"A\uFFFD", L"a@example.org"}, {L"Bob", L"bob@example.org"}}},
      {"a lone low surrogate",
       L"Name;Email\r\nA\xDC00;a@example.org\r\nBob;bob@example.org\r\n",
       {{L"A\uFFFD", L"a@example.org"}, {L"Bob", L"bob@example.org"}}},
      {"a lone high surrogate at the end",
       L"Name;Email\r\nAnn;a@example.org\r\nBob;bob@example.org\xD800",
       {{L"Ann", L"a@example.org"}, {L"Bob", L"bob@example.org\uFFFD"}}},
      {"a lone low surrogate at the end",
       L"Name;Email\r\nAnn;a@example.org\r\nBob;bob@example.org\xDFFF",
       {{L"Ann", L"a@example.org"}, {L"Bob", L"bob@example.org\uFFFD"}}},
  };
  for (const auto& c : cases) {
    for (const bool bigEndian : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big-endian" : ", little-endian"));
      const auto file = home_.Root() / "surrogate.txt";
      WriteBytes(file, Utf16FileBytes(c.text, bigEndian));
      auto project = NewProject();
      project->TableSourceKind = kSourceDelimitedFile;
      project->TableSourcePath = Utf8ToWide(file.string());
      const RecipientTableOutcome outcome = BringRecipientTable(*project, {});
      ExpectTableShowsList(*project, outcome);
      EXPECT_EQ(ListOfTable(project->Recipients), (RecipientListContents{{L"Name", L"Email"}, c.rows}));
    }
  }
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

// Sending takes the address from the column the settings page shows, also
// when the table came after the project had its columns.
TEST_F(RecipientListSources, TheAddressColumnIsTheOneTheSettingsPageShowsAfterAddTable) {
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring nameColumn, emailColumn;
    std::int32_t nameIndex, emailIndex;
  };
  const std::vector<Case> cases = {
      {"no column chosen, usual captions", L"Name;City;EMail\r\nJohn Smith;Tver;j@x.ru\r\n", L"", L"", 0, 2},
      {"no column chosen, other captions", L"Кто;Адрес\r\nJohn Smith;j@x.ru\r\n", L"", L"", 0, 1},
      {"address first", L"email;name\r\nj@x.ru;John Smith\r\n", L"", L"", 1, 0},
      {"chosen columns win", L"Name;Mail;EMail\r\nJohn;j@x.ru;old@x.ru\r\n", L"Name", L"Mail", 0, 1},
      {"a chosen column the table lacks", L"A;B;C\r\n1;2;3\r\n", L"Who", L"Where", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = home_.Root() / (std::string(c.name) + ".csv");
    WriteBytes(file, WideToUtf8(c.text));
    auto project = NewProject();
    // As a project the wizard made: nothing matched its former columns.
    project->SettingsRecord->NameColumnIndex = project->SettingsRecord->EMailColumnIndex = 0;
    project->SettingsRecord->NameColumn = c.nameColumn;
    project->SettingsRecord->EMailColumn = c.emailColumn;
    project->TableSourcePath = Utf8ToWide(file.string());
    ASSERT_TRUE(BringRecipientTable(*project, {}).done);
    EXPECT_EQ(project->SettingsRecord->NameColumnIndex, c.nameIndex);
    EXPECT_EQ(project->SettingsRecord->EMailColumnIndex, c.emailIndex);
  }
}

namespace {

// A legacy project file in the folder, with its side folder and message.
std::filesystem::path WriteLegacyProject(const std::filesystem::path& folder) {
  const auto legacy = folder / "mail.qlp";
  WriteBytes(legacy,
             "Harrowell Project\r\nVersion=4\r\n/Send\r\n/AddressMans\r\nSepparator=;\r\n\\AddressMans\r\n"
             "/Subject\r\nNews\r\n\\Subject\r\n/Message\r\nLoadFile=letter.txt\r\nType=0\r\n\\Message\r\n"
             "/FileList\r\n\\FileList\r\n/Options\r\nName=Ivan\r\n\\Options\r\n\\Send\r\n/Check\r\nUser=\r\n"
             "Server=\r\nDelMail=0\r\nIsTitleSort=0\r\nBuildTable=0\r\nCheckEncode=0\r\nCreateFiles=0\r\n"
             "PatternItemFile=\r\nPatternFiles=\r\nIsCreateFilesTitle=0\r\nCreateFilesTitle=\r\n\\Check\r\n"
             "/TableBuildColumns\r\n\r\n\\TableBuildColumns");
  std::filesystem::create_directories(folder / "mail.qlp.Files");
  WriteBytes(folder / "mail.qlp.Files" / "letter.txt", "Hello");
  return legacy;
}

}  // namespace

// A project opened from a legacy file has no work folder of its own until it
// is saved; a table comes in all the same, and the next save keeps it.
TEST_F(RecipientListSources, ALegacyProjectTakesATableBeforeItIsSaved) {
  const auto legacy = WriteLegacyProject(home_.Root());
  CProject project;
  ASSERT_EQ(project.OpenProject(Utf8ToWide(legacy.string())), 1) << WideToUtf8(project.ErrorText);
  const auto table = home_.Root() / "people.csv";
  WriteBytes(table, WideToUtf8(L"Name;EMail\r\nАнна;anna@x.ru\r\n"));
  project.TableSourceKind = kSourceDelimitedFile;
  project.TableSourcePath = Utf8ToWide(table.string());
  const RecipientTableOutcome outcome = BringRecipientTable(project, {});
  ExpectTableShowsList(project, outcome);
  EXPECT_EQ(outcome.failure, L"");
  EXPECT_EQ(home_.Notifications().Count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(home_.Root() / "mail.qlp.Files" / "table.lst"))
      << "the legacy project's own folder is left as it was";

  ASSERT_EQ(project.SaveProject(project.ProjectPath), 1) << WideToUtf8(project.ErrorText);
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(project.ProjectPath), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_EQ(ListOfTable(reopened.Recipients), (RecipientListContents{{L"Name", L"EMail"}, {{L"Анна", L"anna@x.ru"}}}));
}

// A legacy project names its own table file as its source: Add table on it
// reads it by the table file's rules, as Open does, escapes and all.
TEST_F(RecipientListSources, ALegacyProjectsOwnTableFileComesInByItsOwnRules) {
  const auto legacy = WriteLegacyProject(home_.Root());
  WriteBytes(home_.Root() / "mail.qlp.Files" / "table.lst",
             "\"Name\";\"EMail\"\r\n\"Smith\\; \\\"J\\\"\";\"s@x.ru\"\r\n\"C:\\\\new\";\"c@x.ru\"\r\n");
  CProject project;
  ASSERT_EQ(project.OpenProject(Utf8ToWide(legacy.string())), 1) << WideToUtf8(project.ErrorText);
  const RecipientListContents opened{{L"Name", L"EMail"}, {{L"Smith; \"J\"", L"s@x.ru"}, {L"C:\\new", L"c@x.ru"}}};
  ASSERT_EQ(ListOfTable(project.Recipients), opened);
  ASSERT_EQ(project.TableSourceKind, kSourceDelimitedFile);
  const RecipientTableOutcome outcome = BringRecipientTable(project, {});
  ExpectTableShowsList(project, outcome);
  EXPECT_EQ(ListOfTable(project.Recipients), opened);
  EXPECT_EQ(project.SettingsRecord->Separator, L";");
}

TEST_F(RecipientListSources, AddTableFromASqliteTableAndAWorkbookSheet) {
  const auto database = SqliteFile();
  auto project = NewProject(L",");
  project->TableSourceKind = 1;
  project->SettingsRecord->DatabaseRules->connection = SqliteSettings(database);
  RecipientTableOutcome outcome = BringRecipientTable(*project, {L"Получатели", nullptr, -1, -1});
  ExpectTableShowsList(*project, outcome);
  EXPECT_EQ(outcome.list.Contents().rows.size(), 3u);
  EXPECT_EQ(outcome.list.Contents().rows[1][0], L"\"Q\";x");

  ExpectSaveAsKeepsEmptyValues(database, home_.Root() / "получатели.vdx");

  // A workbook: the sheet's header row gives the names and is no recipient.
  const auto book = home_.Root() / "книга.xls";
  XlsWorkbookWriter writer;
  ASSERT_EQ(writer.AddSheet(L"Лист"), std::nullopt);
  const Rows cells{{L"Имя", L"Почта"}, {L"Анна", L"a@x.ru"}, {L"Борис", L"b@x.ru"}};
  for (std::size_t r = 0; r < cells.size(); ++r)
    for (std::size_t c = 0; c < cells[r].size(); ++c)
      ASSERT_EQ(writer.SetText(static_cast<int>(r), static_cast<int>(c), cells[r][c]), std::nullopt);
  const auto saved = writer.Save(book);
  ASSERT_FALSE(saved) << WideToUtf8(saved->message);
  project->SettingsRecord->DatabaseRules->connection = {};
  project->SettingsRecord->DatabaseRules->connection.kind = kDbExcel;
  project->SettingsRecord->DatabaseRules->connection.database = Utf8ToWide(book.string());
  outcome = BringRecipientTable(*project, {L"Лист", nullptr, -1, -1});
  ExpectTableShowsList(*project, outcome);
  EXPECT_EQ(outcome.list.Columns(), (std::vector<std::wstring>{L"Имя", L"Почта"}));
  EXPECT_EQ(outcome.list.Contents().rows, (Rows{{L"Анна", L"a@x.ru"}, {L"Борис", L"b@x.ru"}}));
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

TEST_F(RecipientListSources, ASourceThatCannotBeReadLeavesTheTableAsItWas) {
  auto project = NewProject();
  const auto textFile = home_.Root() / "t.csv";
  WriteBytes(textFile, "A;B\r\n1;2\r\n");
  project->TableSourcePath = Utf8ToWide(textFile.string());
  ASSERT_TRUE(BringRecipientTable(*project, {}).done);
  project->Saved = 1;
  project->TableChanged = 0;

  project->TableSourcePath = Utf8ToWide((home_.Root() / "missing.csv").string());
  EXPECT_FALSE(BringRecipientTable(*project, {}).done);
  project->TableSourceKind = 1;
  project->SettingsRecord->DatabaseRules->connection = SqliteSettings(SqliteFile());
  EXPECT_FALSE(BringRecipientTable(*project, {L"NoSuchTable", nullptr, -1, -1}).done);
  EXPECT_EQ(ListOfTable(project->Recipients), (RecipientListContents{{L"A", L"B"}, {{L"1", L"2"}}}));
  EXPECT_EQ(project->Saved, 1);
  EXPECT_EQ(project->TableChanged, 0);
  EXPECT_GE(home_.Notifications().Count(), 1u);
}

TEST(RecipientListMariaDb, AddTableFromAMariaDbTable) {
  TestHome home;
  OdbcDriverConfig drivers(home.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode")});
  DbServers servers(home.Root(), "mariadb");
  servers.AdminSql(
      "mariadb",
      "CREATE TABLE vellamora_test.`Адресаты` (`Имя` VARCHAR(40), `Почта` VARCHAR(80)) CHARACTER SET utf8mb4;"
      "INSERT INTO vellamora_test.`Адресаты` VALUES ('Анна', 'anna@x.ru'), ('Борис', 'boris@x.ru'),"
      "('Вера', 'vera@x.ru');");
  auto project = NewProject();
  project->TableSourceKind = 1;
  project->SettingsRecord->DatabaseRules->connection = MariaDbSettings(servers);
  const RecipientTableOutcome outcome = BringRecipientTable(*project, {L"Адресаты", nullptr, 1, 2});
  ExpectTableShowsList(*project, outcome);
  EXPECT_EQ(outcome.list.Columns(), (std::vector<std::wstring>{L"Имя", L"Почта"}));
  EXPECT_EQ(outcome.list.Contents().rows, (Rows{{L"Анна", L"anna@x.ru"}, {L"Борис", L"boris@x.ru"}}));
}
