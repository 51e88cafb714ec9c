// What the database dialogs do with real engines: listing a server's
// databases, creating a designed table with Cyrillic names, and bringing a
// database table into the project as its recipient table, on MariaDB and on
// SQLite's file database; failures give the driver's words.
#include <gtest/gtest.h>

#include "datasource/DbConnectForm.h"
#include "datasource/DbTableDesign.h"
#include "datasource/RecipientTableSource.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Each column passes CheckDbColumn before it reaches the design, and a refused one is reported by
// name. ASSERT_EQ returns from this helper only, so the calling test goes on with a design that
// lacks the column.
void AddColumn(DbTableDesign& design, const wchar_t* name, int dialect, int position, const wchar_t* length,
               bool key = false) {
  DbColumnFields fields;
  fields.name = name;
  fields.dialect = dialect;
  // The position counts within the chosen dialect's types, so the two numbers belong together:
  // dialect 0 with position 2 is INTEGER, and dialect 1 with position 8 is DOUBLE PRECISION.
  fields.typePosition = position;
  fields.length = length;
  fields.key = key;
  // A key column is also declared not null. The others stay nullable, which lets a test insert a
  // row whose date and sum are NULL.
  fields.notnullval = key;
  DbColumnDef column;
  ASSERT_EQ(CheckDbColumn(fields, column), DbColumnCheck::kOk) << WideToUtf8(name);
  design.Add(column);
}

// A table of several types, every name Cyrillic, as a user designs it.
DbTableDesign RecipientsDesign() {
  DbTableDesign design;
  design.Definition().name = L"Получатели";
  AddColumn(design, L"Номер", 0, 2, L"", true);  // INTEGER, key
  AddColumn(design, L"Имя", 0, 1, L"60");        // VARCHAR(60)
  AddColumn(design, L"Почта", 0, 0, L"80");      // CHAR(80)
  AddColumn(design, L"Дата", 0, 4, L"");         // DATE
  AddColumn(design, L"Сумма", 1, 8, L"");        // DOUBLE PRECISION
  return design;
}

// The database table taken as a new project's recipient table.
bool BringTable(CProject& project, const DbConnectionSettings& settings, const std::wstring& table,
                std::wstring* failure) {
  // BringRecipientTable gets only the project and the table's name, so the connection settings and
  // the source kind must be in the project before the call.
  ProjectDatabaseSettings(project) = settings;
  project.TableSourceKind = kSourceDatabaseTable;
  const RecipientTableOutcome outcome = BringRecipientTable(project, {table, nullptr, -1, -1});
  *failure = outcome.failure;
  return outcome.done;
}

class MariaDbDialogs : public ::testing::Test {
 protected:
  MariaDbDialogs()
      : drivers_(home_.Root() / "odbc", {DebianOdbcDriver("MariaDB Unicode")}),
        servers_(home_.Root(), "mariadb"),
        settings_(MariaDbSettings(servers_)) {}

  // Counts the sessions the server still holds for the test login. The query goes through the
  // admin access and filters by user; stoi ignores the line end after the number.
  int Sessions() {
    return std::stoi(servers_.AdminSql(
        "mariadb", "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER='" + servers_.User() + "'"));
  }

  // The order of the members matters: the drivers and servers are set up under the home's folder
  // and the settings are built from the servers, so home_ comes first and is destroyed last.
  TestHome home_;
  OdbcDriverConfig drivers_;
  DbServers servers_;
  DbConnectionSettings settings_;
  DbLink link_;
};

TEST_F(MariaDbDialogs, ListsTheServersDatabasesAndClosesTheConnection) {
  servers_.AdminSql("mariadb", "CREATE DATABASE `архив`;");
  EXPECT_TRUE(DbKindHasInstalledDriver(kDbMySql));
  // The fixture configures the MariaDB driver alone, so the Oracle kind has none to find.
  EXPECT_FALSE(DbKindHasInstalledDriver(kDbOracle));
  std::vector<std::wstring> names;
  std::wstring failure;
  ASSERT_TRUE(ListServerDatabases(link_, settings_, names, &failure)) << WideToUtf8(failure);
  // Each name is looked for on its own, because the server lists further system databases besides
  // these three.
  for (const wchar_t* expected : {L"архив", L"vellamora_test", L"information_schema"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << WideToUtf8(expected);
  EXPECT_EQ(Sessions(), 0) << "the listing connection is closed again";
  EXPECT_EQ(home_.Notifications().Count(), 0u);

  // The file kinds list nothing and connect to nothing.
  DbConnectionSettings access = settings_;
  access.kind = kDbAccess;
  // The list still holds the server's databases from the call above, so finding it empty shows
  // that the call clears it.
  ASSERT_TRUE(ListServerDatabases(link_, access, names, &failure));
  EXPECT_TRUE(names.empty());
}

TEST_F(MariaDbDialogs, ARefusedLoginAndADeadServerGiveTheDriversWords) {
  DbConnectionSettings wrong = settings_;
  // The semicolon separates the parts of an ODBC connection string, so this password also tests
  // that such a value does not break the string up.
  wrong.password = L"Wrong;Secret";
  // A stale entry shows that a failed listing empties the list instead of leaving old names in it.
  std::vector<std::wstring> names{L"stale"};
  std::wstring failure;
  EXPECT_FALSE(ListServerDatabases(link_, wrong, names, &failure));
  EXPECT_TRUE(names.empty());
  EXPECT_NE(failure.find(L"Access denied"), std::wstring::npos) << WideToUtf8(failure);
  EXPECT_EQ(failure.find(L"Wrong;Secret"), std::wstring::npos);

  EXPECT_FALSE(CreateDesignedTable(link_, wrong, RecipientsDesign().Definition(), &failure));
  EXPECT_NE(failure.find(L"Access denied"), std::wstring::npos) << WideToUtf8(failure);

  // Stopped last, since the refusals above need a server that answers. The words for a dead server
  // are not pinned down, only that there are some and that they do not hold the password.
  servers_.StopMariaDb();
  EXPECT_FALSE(ListServerDatabases(link_, settings_, names, &failure));
  EXPECT_FALSE(failure.empty());
  EXPECT_EQ(failure.find(settings_.password), std::wstring::npos);
}

TEST_F(MariaDbDialogs, CreatesTheDesignedTableAndBringsItIntoTheProject) {
  DbTableDesign design = RecipientsDesign();
  std::wstring failure;
  ASSERT_TRUE(CreateDesignedTable(link_, settings_, design.Definition(), &failure)) << WideToUtf8(failure);
  EXPECT_EQ(home_.Notifications().Count(), 0u);
  // The columns are folded into one line in table order, so a single comparison covers names,
  // types and sequence. DOUBLE PRECISION is listed by the server as double.
  EXPECT_EQ(servers_.AdminSql("mariadb",
                              "SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ':', DATA_TYPE) ORDER BY ORDINAL_POSITION) "
                              "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='vellamora_test' "
                              "AND TABLE_NAME='Получатели'"),
            "Номер:int,Имя:varchar,Почта:char,Дата:date,Сумма:double\n");

  // The same table again: the engine refuses, its words are shown, nothing breaks.
  EXPECT_FALSE(CreateDesignedTable(link_, settings_, design.Definition(), &failure));
  // The successful creation left the count at 0, so this one message belongs to the refused second
  // attempt. The assertion also guards the access to Messages()[0].
  ASSERT_EQ(home_.Notifications().Count(), 1u);
  EXPECT_NE(home_.Notifications().Messages()[0].text.find(L"already exists"), std::wstring::npos)
      << WideToUtf8(home_.Notifications().Messages()[0].text);

  servers_.AdminSql("mariadb",
                    "INSERT INTO vellamora_test.`Получатели` VALUES (1, 'Анна', 'anna@example.org', '2024-03-05', "
                    "12.5), (2, 'Борис', 'boris@example.org', NULL, NULL);");
  CProject project;
  ASSERT_TRUE(BringTable(project, settings_, L"Получатели", &failure)) << WideToUtf8(failure);
  ASSERT_EQ(project.Recipients.GetColumnCount(), 5);
  EXPECT_EQ(project.Recipients.GetColumnName(1), L"Имя");
  ASSERT_EQ(project.Recipients.GetRowCount(), 2);
  // Cells are addressed by row, then column, both from 0: (1, 1) is the second row's name and (0,
  // 2) the first row's mail address.
  EXPECT_STREQ(project.Recipients.GetCell(1, 1)->text, L"Борис");
  EXPECT_STREQ(project.Recipients.GetCell(0, 2)->text, L"anna@example.org");
  EXPECT_EQ(project.TableChanged, 1);
  // Covers both creations, the refused one included, and the bringing of the table: none may leave
  // a session open.
  EXPECT_EQ(Sessions(), 0);
}

class SqliteDialogs : public ::testing::Test {
 protected:
  SqliteDialogs()
      : drivers_(home_.Root() / "odbc", {DebianOdbcDriver("SQLite3")}),
        settings_(SqliteSettings(home_.Root() / "рассылка.sqlite")) {}

  TestHome home_;
  Utf8Locale locale_;
  OdbcDriverConfig drivers_;
  DbConnectionSettings settings_;
  DbLink link_;
};

TEST_F(SqliteDialogs, CreatesTheDesignedTableAndBringsItIntoTheProject) {
  std::wstring failure;
  ASSERT_TRUE(CreateDesignedTable(link_, settings_, RecipientsDesign().Definition(), &failure)) << WideToUtf8(failure);
  // A fresh connection sees the table only if the creation really reached the database file.
  auto connection = OpenOrFail(link_, settings_);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->tableNames, std::vector<std::wstring>{L"Получатели"});
  // Only three of the five columns are given; the date and the sum may stay out because they are
  // not keys.
  ASSERT_TRUE(
      connection->InsertRow(L"Получатели", {L"Номер", L"Имя", L"Почта"}, {L"1", L"Ёжик", L"ezhik@example.org"}));
  CloseDbConnection(link_, *connection);

  CProject project;
  ASSERT_TRUE(BringTable(project, settings_, L"Получатели", &failure)) << WideToUtf8(failure);
  ASSERT_EQ(project.Recipients.GetRowCount(), 1);
  EXPECT_STREQ(project.Recipients.GetCell(0, 1)->text, L"Ёжик");

  // A table that is not there: the layer's box, and the table stays.
  EXPECT_FALSE(BringTable(project, settings_, L"Нет такой", &failure));
  EXPECT_GE(home_.Notifications().Count(), 1u);
  // The row brought in before is still there, so a failed attempt does not empty the recipients.
  EXPECT_EQ(project.Recipients.GetRowCount(), 1);
}

}  // namespace
