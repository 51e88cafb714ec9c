// Connection strings, driver discovery and texts of the database layer,
// checked without a server: the kinds that have no driver on Linux are
// tested here by their exact strings and by failing to open.
#include <gtest/gtest.h>

#include "datasource/CDbConnection.h"
#include "datasource/DbConnectionStrings.h"
#include "datasource/DbErrorReports.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Shared starting record for the tests below. Fields not set here keep the record's defaults, so
// port stays 3306 and variantIndex 0, which is why the DB2 row further down expects Port=3306.
// None of the values holds a character that would need braces, so they appear in the expected
// strings exactly as written.
DbConnectionSettings Settings(std::int32_t kind) {
  DbConnectionSettings s;
  s.kind = kind;
  s.server = L"srv";
  s.database = L"db";
  s.login = L"user";
  s.password = L"pw";
  return s;
}

TEST(DbConnectionSettingsRecord, DefaultsAndCopiesCarryEveryField) {
  DbConnectionSettings fresh;
  EXPECT_EQ(fresh.kind, kDbSqlServer);
  EXPECT_EQ(fresh.port, 3306);
  EXPECT_EQ(fresh.variantIndex, 0);
  EXPECT_EQ(fresh.variantCount, 0);
  // The kind and the numbers set here all differ from the defaults checked above, so a copy that
  // left one at its default would show. Copy construction and assignment are checked separately.
  DbConnectionSettings full = Settings(kDbOracle);
  full.name = L"n";
  full.host = L"h";
  full.extra = L"e";
  full.port = 1521;
  full.variantIndex = 2;
  full.variantCount = 4;
  DbConnectionSettings copy(full);
  DbConnectionSettings assigned;
  assigned = full;
  EXPECT_EQ(copy, full);
  EXPECT_EQ(assigned, full);
}

TEST(DbConnectionStrings, FormZeroOfEveryKind) {
  struct Case {
    std::int32_t kind;
    const wchar_t* expected;
  } cases[] = {
      {kDbSqlServer, L"Driver={D};Server=srv;Database=db;Uid=user;Pwd=pw"},
      {kDbAccess, L"DRIVER={D};DBQ=db;UID=user;PWD=pw"},
      {kDbMySql, L"DRIVER={D};SERVER=srv;DATABASE=db;UID=user;PWD=pw;OPTION=35"},
      {kDbOracle, L"DRIVER={D};SERVER=srv;DBQ=db;UID=user;PWD=pw"},
      {kDbDb2, L"DRIVER={D};SERVER=srv;DataBase=db;Protocol=TCPIP;Port=3306;UID=user;PWD=pw"},
      {kDbSybase, L"DRIVER={D};SRVR=srv;UID=user;PWD=pw"},
      {kDbInterBase, L"Driver={D};Server=srv;Database = srv:db;Uid=user;Pwd=pw;"},
      {kDbText, L"DRIVER={D};DBQ=db;Extensions=asc,csv,tab,txt"},
      {kDbDBase, L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=db;Extended Properties = dBASE IV;"},
      {kDbFoxPro, L"DRIVER={D};SourceType=DBC;SourceDB=db"},
  };
  // The driver name goes into braces wherever a form has a driver; the dBASE form names a provider
  // instead, so "D" does not appear there. The kind is printed on failure to tell which row broke.
  for (const auto& c : cases) {
    EXPECT_EQ(BuildConnectionString(Settings(c.kind), L"D"), c.expected) << c.kind;
  }
  // DB2 writes the port every time, whereas the MySQL form leaves out 3306 and adds PORT only for
  // another value, as the 3307 case in the next test shows.
  DbConnectionSettings db2 = Settings(kDbDb2);
  db2.port = 50000;
  EXPECT_NE(BuildConnectionString(db2, L"D").find(L"Port=50000;"), std::wstring::npos);
  // With no server, InterBase falls back to localhost in both places that carry it: the Server
  // attribute and the prefix of the database path.
  DbConnectionSettings interbase = Settings(kDbInterBase);
  interbase.server.clear();
  EXPECT_EQ(BuildConnectionString(interbase, L"D"),
            L"Driver={D};Server=localhost;Database = localhost:db;Uid=user;Pwd=pw;");
  // An unknown kind and a variantIndex past the kind's last form both give an empty string, not an
  // error, so callers must check for it.
  DbConnectionSettings unknown = Settings(12);
  EXPECT_EQ(BuildConnectionString(unknown, L"D"), L"");
  DbConnectionSettings pastForms = Settings(kDbMySql);
  pastForms.variantIndex = 3;
  EXPECT_EQ(BuildConnectionString(pastForms, L"D"), L"");
}

TEST(DbConnectionStrings, ValuesThatCouldAddAttributesAreBraced) {
  DbConnectionSettings s = Settings(kDbMySql);
  // The password would end its own attribute at the semicolon and add a second DRIVER. Braces keep
  // it one value, and a closing brace inside is doubled: {evil} ends as "{evil}}", then one more
  // brace closes the value. The equals sign is enough to brace the login, and the driver name's
  // own brace is doubled too.
  s.password = L"a;DRIVER={evil}";
  s.login = L"x=y";
  s.port = 3307;
  EXPECT_EQ(BuildConnectionString(s, L"Ma}ria"),
            L"DRIVER={Ma}}ria};SERVER=srv;DATABASE=db;UID={x=y};PWD={a;DRIVER={evil}}};OPTION=35;PORT=3307");
  // A space alone does not call for braces.
  EXPECT_EQ(ConnectionStringValue(L"plain value"), L"plain value");
  EXPECT_EQ(BuildCreationString(kDbAccess, L"D", L"C:/a;b.mdb", DbConnectionSettings{}),
            L"DRIVER={D};CREATE_DB={C:/a;b.mdb};DBQ={C:/a;b.mdb}");
  EXPECT_EQ(BuildCreationString(kDbExcel, L"D", L"/x/book.xls", DbConnectionSettings{}),
            L"DRIVER={D};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"/x/book.xls\";DBQ=/x/book.xls");
  // For MySQL the new database's name is not in the string at all; the connection goes to
  // information_schema, which exists on the server beforehand.
  EXPECT_EQ(BuildCreationString(kDbMySql, L"D", L"name", DbConnectionSettings{}),
            L"DRIVER={D};SERVER=;DATABASE=information_schema;UID=;PWD=;OPTION=35");
}

// A database of a data source stands in the database field as the data
// source and the database together, which reads back as it was written, and
// opens the data source with the database in place of its own; any other
// text is no such pair and stays the bare name of a data source or database.
TEST(DbConnectionStrings, ADatabaseOfADataSourceIsWrittenReadAndOpenedThroughIt) {
  // The last row traces the quoting: {z} gains an opening brace, its own closing brace is doubled,
  // and a final one closes the value, giving {{z}}}.
  const struct {
    DataSourceDatabase source;
    const wchar_t* text;
  } written[] = {
      {{L"Клиенты", L"рассылка"}, L"DSN=Клиенты;Database=рассылка"},
      {{L"My Source", L"a;b=c"}, L"DSN=My Source;Database={a;b=c}"},
      {{L"x}y", L"{z}"}, L"DSN={x}}y};Database={{z}}}"},
  };
  for (const auto& c : written) {
    SCOPED_TRACE(WideToUtf8(c.text));
    EXPECT_EQ(DataSourceDatabaseText(c.source), c.text);
    const std::optional<DataSourceDatabase> read = ParseDataSourceDatabaseText(c.text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dataSource, c.source.dataSource);
    EXPECT_EQ(read->database, c.source.database);
    // The pair's text stands whole in the database field; BuildDsnString must split it, quote both
    // parts again and append the login. No password is set, so no PWD follows.
    DbConnectionSettings settings;
    settings.database = c.text;
    settings.login = L"anna";
    EXPECT_EQ(BuildDsnString(settings), L"DSN=" + ConnectionStringValue(c.source.dataSource) + L";Database=" +
                                            ConnectionStringValue(c.source.database) + L";UID=anna");
  }
  // Attribute names match in either case and order, a trailing semicolon is allowed, and a DSN
  // alone is a pair with an empty database. A missing or empty DSN, a further attribute, a
  // repeated DSN, an unclosed brace or text after a closing brace rejects the whole text.
  const struct {
    const wchar_t* text;
    const wchar_t* dataSource;  // null: no pair
    const wchar_t* database;
  } read[] = {
      {L"dsn=Src;DATABASE=db;", L"Src", L"db"},
      {L"Database=db;DSN=Src", L"Src", L"db"},
      {L"DSN=Src", L"Src", L""},
      {L"Src", nullptr, nullptr},
      {L"/home/anna/адреса.sqlite", nullptr, nullptr},
      {L"Database=db", nullptr, nullptr},
      {L"DSN=", nullptr, nullptr},
      {L"DSN=Src;Database=db;UID=eve", nullptr, nullptr},
      {L"DSN=Src;DSN=Other", nullptr, nullptr},
      {L"DSN={Src;Database=db", nullptr, nullptr},
      {L"DSN={Src}x;Database=db", nullptr, nullptr},
  };
  for (const auto& c : read) {
    SCOPED_TRACE(WideToUtf8(c.text));
    const std::optional<DataSourceDatabase> pair = ParseDataSourceDatabaseText(c.text);
    ASSERT_EQ(pair.has_value(), c.dataSource != nullptr);
    // Rows without a pair hold null pointers, which must not reach the string comparisons below.
    if (!pair) continue;
    EXPECT_EQ(pair->dataSource, c.dataSource);
    EXPECT_EQ(pair->database, c.database);
  }
  // A bare data source's name opens it with its own database, as before.
  DbConnectionSettings bare;
  bare.database = L"Src";
  EXPECT_EQ(BuildDsnString(bare), L"DSN=Src");
}

TEST(DbConnectionStrings, HideSecretCutsPasswordsFromDriverTexts) {
  // Two cuts are at work: the PWD value by its attribute name, and the secret wherever it stands
  // in the text. The value {a;b}}} must be read by the brace rules: the first two closing braces
  // are one literal brace and the third ends it. Stopping at the semicolon would leave "b"
  // visible.
  EXPECT_EQ(HideSecret(L"bad DSN 'DRIVER={x};PWD={a;b}}};UID=u' for s3cret", L"s3cret"),
            L"bad DSN 'DRIVER={x};PWD=***;UID=u' for ***");
  EXPECT_EQ(HideSecret(L"Pwd=abc;Server=x", L""), L"Pwd=***;Server=x");
}

TEST(DbSizes, SizeTextsInBytes) {
  // Units are powers of 1024 and fractions count: 2.5 * 1048576 = 2621440. An unknown unit or a
  // text without a number gives 0, which callers cannot tell from a real size of zero.
  EXPECT_EQ(ParseSizeText(L"2.5 mb"), 2621440u);
  EXPECT_EQ(ParseSizeText(L"12 KB"), 12288u);
  EXPECT_EQ(ParseSizeText(L"1 gb"), 1073741824u);
  EXPECT_EQ(ParseSizeText(L"300"), 300u);  // a bare number counts bytes
  EXPECT_EQ(ParseSizeText(L"3 tb"), 0u);
  EXPECT_EQ(ParseSizeText(L"many"), 0u);
}

TEST(DbCursorLetters, BijectiveBase26) {
  // There is no zero digit: 26 one-letter and 676 two-letter names use up indexes 0 to 701, so 702
  // is the first with three letters. Only the first element spells out std::pair; the others take
  // their type from it.
  for (auto [index, letters] :
       {std::pair{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}}) {
    EXPECT_EQ(CDbTable::ColumnLetters(index), letters) << index;
  }
}

TEST(DbValueTexts, CellsGiveDefinedTexts) {
  auto cell = [](DbCell::Kind kind) {
    DbCell c;
    c.kind = kind;
    return c;
  };
  DbCell signedCell = cell(DbCell::kSigned);
  signedCell.signedValue = -5;
  DbCell big = cell(DbCell::kSigned);
  // Past 32 bits, so a narrowed value would show; likewise 4294967295 below would read as -1 if
  // taken as signed 32-bit.
  big.signedValue = 5000000000LL;
  DbCell unsignedCell = cell(DbCell::kUnsigned);
  unsignedCell.unsignedValue = 4294967295u;
  DbCell decimal = cell(DbCell::kDecimal);
  // Decimals travel as text, which keeps the trailing zero that a double would lose.
  decimal.text = L"12.50";
  DbCell bit = cell(DbCell::kBit);
  bit.signedValue = 1;
  DbCell bytes = cell(DbCell::kBytes);
  bytes.bytes = {0xDE, 0xAD};
  DbCell real = cell(DbCell::kDouble);
  real.doubleValue = 0.25;
  EXPECT_EQ(VariantToText(cell(DbCell::kNull)), L"");
  EXPECT_EQ(VariantToText(signedCell), L"-5");
  EXPECT_EQ(VariantToText(big), L"5000000000");
  EXPECT_EQ(VariantToText(unsignedCell), L"4294967295");
  EXPECT_EQ(VariantToText(decimal), L"12.50");
  EXPECT_EQ(VariantToText(bit), L"TRUE");
  EXPECT_EQ(VariantToText(bytes), L"DEAD");
  EXPECT_EQ(VariantToText(real), L"0.25");
  // Here true is -1, as in COM's VARIANT_BOOL, and 1 gives FALSE, unlike the bit cell above, whose
  // 1 reads TRUE. The two must not be swapped.
  EXPECT_EQ(VariantBoolText(-1), L"TRUE");
  EXPECT_EQ(VariantBoolText(1), L"FALSE");
}

TEST(DbErrorBoxes, TextsFollowTheirForms) {
  OdbcFailure error(SQL_ERROR, {{L"42S02", 1146, L"Table 'x' doesn't exist"}}, L"libmaodbc.so");
  EXPECT_EQ(
      DatabaseErrorText(error, L"Lead: "),
      L"Lead: Table 'x' doesn't exist\r\nSystem Error: SQLSTATE 42S02;\r\nDescription: Table 'x' doesn't "
      L"exist;\r\nNumber: 1146;\r\nSource: libmaodbc.so;\r\nError message: SQL_ERROR: the call failed;\r\n\r\n\r\n");
  EXPECT_EQ(DatabaseErrorDetailsText(error),
            L"Errors: \nCode = 1146\nCode meaning = SQL_ERROR: the call failed\nSource = "
            L" libmaodbc.so\nDescription =  Table 'x' doesn't exist");
  // Without any diagnostic record the form keeps its lines, with blank description and source and
  // -1 as the number.
  OdbcFailure bare(SQL_ERROR, {}, L"");
  EXPECT_NE(DatabaseErrorText(bare, L"").find(L"Description: ;\r\nNumber: -1;\r\nSource: ;"), std::wstring::npos);
  EXPECT_EQ(CollectAdoErrors(error),
            std::vector<std::wstring>{L"Number = 1146;SQLSTATE = 42S02;Description = Table 'x' doesn't exist"});
}

class DriverDiscovery : public ::testing::Test {
 protected:
  // The library paths do not exist: finding a driver needs only its listed name, while opening
  // through one must fail. The lower-case entry is there to be passed over.
  DriverDiscovery()
      : drivers_(home_.Root() / "odbc", {{"SQL Server Native", "/nonexistent/a.so"},
                                         {"sql server lower", "/nonexistent/b.so"},
                                         {"MariaDB Unicode", "/nonexistent/c.so"},
                                         {"ODBC Driver 18 for SQL Server", "/nonexistent/d.so"},
                                         {"Microsoft Access Something", "/nonexistent/e.so"}}) {}
  // Must stay declared before drivers_, whose initializer uses home_.Root(); members are built in
  // declaration order.
  TestHome home_;
  OdbcDriverConfig drivers_;
};

TEST_F(DriverDiscovery, FirstMatchInTheInstallersOrderLastOnRequestCaseCounts) {
  DbDriverList fresh;
  FindInstalledDriver(fresh, L"SQL Server");
  EXPECT_EQ(fresh.driver, L"SQL Server Native");
  EXPECT_EQ(fresh.matches, (std::vector<std::wstring>{L"SQL Server Native", L"ODBC Driver 18 for SQL Server"}));
  DbDriverList last;
  // An index of -1 asks for the last match and is replaced by that match's position, here 1 of the
  // two found.
  last.selectedIndex = -1;
  FindInstalledDriver(last, L"SQL Server");
  EXPECT_EQ(last.driver, L"ODBC Driver 18 for SQL Server");
  EXPECT_EQ(last.selectedIndex, 1);
  DbDriverList mysql;
  EXPECT_EQ(HasDriverForKind(mysql, kDbMySql), 1);
  EXPECT_EQ(mysql.driver, L"MariaDB Unicode");
  for (std::int32_t notAKind : {0, 12}) {
    DbDriverList list;
    EXPECT_EQ(HasDriverForKind(list, notAKind), 0);
  }
  DbDriverList access;
  EXPECT_EQ(HasDriverForKind(access, kDbAccess), 1);
  DbDriverList oracle;
  EXPECT_EQ(HasDriverForKind(oracle, kDbOracle), 0);
}

TEST_F(DriverDiscovery, KindsWithoutADriverOrServerFailToOpenQuietly) {
  DbLink link;
  // Taken before the loop so that a handle left behind by any failed open shows in the comparison
  // afterwards.
  const auto before = LiveOdbcHandles();
  // Some kinds match no listed driver, others match one whose library cannot be loaded. Both must
  // return null and leave a reason that does not contain the password.
  for (std::int32_t kind :
       std::initializer_list<std::int32_t>{kDbAccess, kDbOracle, kDbDb2, kDbSybase, kDbInterBase, kDbText, kDbDBase,
                                           kDbFoxPro, kDbSqlServer, kDbMySql, 0, 12}) {
    DbConnectionSettings settings = Settings(kind);
    EXPECT_EQ(OpenDbConnection(link, &settings), nullptr) << kind;
    EXPECT_FALSE(link.openFailure.empty()) << kind;
    EXPECT_EQ(link.openFailure.find(L"pw"), std::wstring::npos) << WideToUtf8(link.openFailure);
  }
  EXPECT_TRUE(link.lastConnectionString.empty());
  EXPECT_EQ(home_.Notifications().Count(), 0u);
  EXPECT_EQ(LiveOdbcHandles(), before);
  DbConnectionSettings settings = Settings(kDbFoxPro);
  DbDriverList list;
  // Preparing succeeds and counts five forms although no listed driver is FoxPro's; the failure
  // comes only when the next variant is asked for. Null settings are refused with 0.
  EXPECT_EQ(PrepareDriverVariants(link, &settings, &list), 1);
  EXPECT_EQ(settings.variantCount, 5);
  EXPECT_EQ(list.selectedIndex, -1);
  EXPECT_EQ(NextDriverVariant(link, &settings, &list), 0);
  EXPECT_EQ(PrepareDriverVariants(link, nullptr, &list), 0);
}

}  // namespace
