// The rules of the database dialogs without a display: the kinds of the
// connection dialog and the strings its fields make, the table designer's
// types, names and lengths and its column list, the recipient-source page's
// choice and the database dialog's rule rows.
#include <gtest/gtest.h>

#include <tuple>
#include <functional>

#include "datasource/DatabaseRuleRows.h"
#include "datasource/DbConnectForm.h"
#include "datasource/DbConnectionStrings.h"
#include "datasource/DbTableDesign.h"
#include "datasource/RecipientTableSource.h"
#include "project/CRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

using namespace vellamora;

namespace {

// A kind is the number a connection stores, an entry its place in the list box. DbKindEntry and
// DbKindOfEntry turn one into the other, and whatever has no counterpart gives -1 or kDbNone
// instead of failing. The entries are checked by number because a shifted name would silently
// select another kind.
TEST(DbConnectForm, KindsStandInListOrder) {
  const auto& names = DbKindNames();
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[0], L"Microsoft SQL Server Database");
  EXPECT_EQ(names[2], L"Microsoft Excel");
  EXPECT_EQ(names[3], L"MySQL Database");
  EXPECT_EQ(names[10], L"Visual FoxPro Database");
  // The way back is tried for real entries only: kDbNone and the unused kind 12 both give -1, so
  // -1 cannot return the kind it came from. The first element spells out the pair type, and the
  // bare braces after it convert to that type.
  for (auto [kind, entry] :
       {std::pair<std::int32_t, int>{kDbSqlServer, 0}, {kDbMySql, 3}, {kDbFoxPro, 10}, {kDbNone, -1}, {12, -1}}) {
    EXPECT_EQ(DbKindEntry(kind), entry) << kind;
    if (entry >= 0) {
      EXPECT_EQ(DbKindOfEntry(entry), kind);
    }
  }
  EXPECT_EQ(DbKindOfEntry(-1), kDbNone);
  // With 11 names the last entry is 10, so 11 is the first position past the end.
  EXPECT_EQ(DbKindOfEntry(11), kDbNone);
}

// A port counts from 1 to 65535. Empty text, 0, 65536 and a number too long for 32 bits give 3306
// instead. Reading skips a leading space and stops at the first character that is no digit, so
// "5432x" gives 5432.
TEST(DbConnectForm, PortFieldGivesAPortOrTheDefault) {
  struct Case {
    const wchar_t* text;
    std::int32_t port;
  } cases[] = {{L"3307", 3307},        {L"1", 1},        {L"65535", 65535}, {L"", 3306}, {L"0", 3306}, {L"65536", 3306},
               {L"99999999999", 3306}, {L"5432x", 5432}, {L" 1521", 1521}};
  for (const auto& c : cases) EXPECT_EQ(DbPortOfText(c.text), c.port) << WideToUtf8(c.text);
}

// What the dialog's fields make of a record, and the string the data-source
// layer then builds from it with a driver named "D".
TEST(DbConnectForm, FieldsMakeEachKindsConnectionString) {
  // The port 3306 is what a field left alone gives, and for SQL Server and MySQL it adds nothing
  // to the string: SQL Server with 3306 has no Port, with 1433 it ends in ";Port=1433". An empty
  // MySQL port reads as 3306 and so is left out too. The Oracle row drops its 1521, while the DB2
  // row writes its port in the middle. The text and FoxPro rows carry neither user nor password.
  struct Case {
    std::int32_t kind;
    const wchar_t* port;
    const wchar_t* expected;
  } cases[] = {
      {kDbSqlServer, L"3306", L"Driver={D};Server=srv;Database=db;Uid=anna;Pwd=p;w"},
      {kDbSqlServer, L"1433", L"Driver={D};Server=srv;Database=db;Uid=anna;Pwd=p;w;Port=1433"},
      {kDbAccess, L"3306", L"DRIVER={D};DBQ=db;UID=anna;PWD=p;w"},
      {kDbMySql, L"3307", L"DRIVER={D};SERVER=srv;DATABASE=db;UID=anna;PWD=p;w;OPTION=35;PORT=3307"},
      {kDbMySql, L"", L"DRIVER={D};SERVER=srv;DATABASE=db;UID=anna;PWD=p;w;OPTION=35"},
      {kDbOracle, L"1521", L"DRIVER={D};SERVER=srv;DBQ=db;UID=anna;PWD=p;w"},
      {kDbDb2, L"50000", L"DRIVER={D};SERVER=srv;DataBase=db;Protocol=TCPIP;Port=50000;UID=anna;PWD=p;w"},
      {kDbSybase, L"3306", L"DRIVER={D};SRVR=srv;UID=anna;PWD=p;w"},
      {kDbText, L"3306", L"DRIVER={D};DBQ=db;Extensions=asc,csv,tab,txt"},
      {kDbFoxPro, L"3306", L"DRIVER={D};SourceType=DBC;SourceDB=db"},
  };
  for (const auto& c : cases) {
    DbConnectionSettings settings;
    // These three values have no field in the dialog. They are set before the first store so that
    // the checks at the end of the loop can tell whether a store overwrote them.
    settings.name = L"name";
    settings.host = L"host";
    settings.extra = L"extra";
    // The braces fill the members by position: user, password, database, server, port. As the
    // values are all strings, a changed member order would still compile and mix them up.
    DbConnectFields fields{L"anna", L"p", L"db", L"srv", c.port};
    StoreConnectFields(settings, c.kind, fields);
    std::wstring expected = c.expected;
    // The password "p" stands where the table writes "p;w": one password braced, one not.
    const std::size_t at = expected.find(L"p;w");
    // The text and FoxPro strings have no password, so find gives npos there. Calling replace with
    // npos would throw std::out_of_range.
    if (at != std::wstring::npos) expected.replace(at, 3, L"p");
    EXPECT_EQ(BuildConnectionString(settings, L"D"), expected) << c.kind;
    // A password holding ";" cannot add an attribute: it is braced.
    fields.password = L"p;w";
    // The second store goes into the same settings, so it also shows that the new password
    // replaces the old one rather than being added to it.
    StoreConnectFields(settings, c.kind, fields);
    std::wstring braced = c.expected;
    if (braced.find(L"p;w") != std::wstring::npos) braced.replace(braced.find(L"p;w"), 3, L"{p;w}");
    EXPECT_EQ(BuildConnectionString(settings, L"D"), braced) << c.kind;
    // What the dialog does not show stays as it was.
    EXPECT_EQ(settings.name, L"name");
    EXPECT_EQ(settings.host, L"host");
    EXPECT_EQ(settings.extra, L"extra");
  }
}

// The record goes to fields and back into a fresh one. Comparing whole records works because
// whatever the fields do not carry keeps its initial value on both sides, and the kind, which is
// no field, is handed to StoreConnectFields separately.
TEST(DbConnectForm, ShownFieldsComeBackUnchanged) {
  DbConnectionSettings settings;
  settings.kind = kDbMySql;
  settings.login = L"Пётр";
  settings.password = L"секрет";
  settings.server = L"db.example.org";
  settings.database = L"рассылка";
  settings.port = 3307;
  const DbConnectFields fields = FieldsOfSettings(settings);
  EXPECT_EQ(fields.port, L"3307");
  DbConnectionSettings back;
  StoreConnectFields(back, kDbMySql, fields);
  EXPECT_EQ(back, settings);
}

TEST(DbConnectForm, AKindWithoutDriverFallsBackToAKindThatHasOne) {
  auto only = [](std::vector<std::int32_t> kinds) {
    return [kinds](std::int32_t kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
  };
  // Excel is usable even when no driver at all is reported, unlike Oracle below, which needs its
  // own.
  EXPECT_TRUE(DbKindIsUsable(kDbExcel, only({})));
  EXPECT_TRUE(DbKindIsUsable(kDbMySql, only({kDbMySql})));
  EXPECT_FALSE(DbKindIsUsable(kDbOracle, only({kDbMySql})));
  // Entry 3 is MySQL. With a SQL Server driver present the fallback is entry 0, even though MySQL
  // has a driver here as well: the function does not ask whether the entry it was given would do.
  EXPECT_EQ(DbFallbackEntry(3, only({kDbSqlServer, kDbMySql})), 0);
  // No SQL Server driver either: the kind shown before stays.
  EXPECT_EQ(DbFallbackEntry(3, only({kDbMySql})), 3);
}

TEST(DbTableDesign, DialectListsAndTheirPositions) {
  EXPECT_EQ(DbDialectTypes(0), (std::vector<std::wstring>{L"CHAR", L"VARCHAR", L"INTEGER", L"WORD", L"DATE", L"LONG",
                                                          L"DWORD", L"FLOAT", L"CURRENCY", L"DOUBLE"}));
  EXPECT_EQ(DbDialectTypes(1).size(), 17u);
  // The second list holds "DOUBLE" and "PRECISION" as two separate entries. Positions are what the
  // designer passes around, so merging them would move each later type down by one and store the
  // wrong names.
  EXPECT_EQ(DbDialectTypes(1)[7], L"DOUBLE");
  EXPECT_EQ(DbDialectTypes(1)[8], L"PRECISION");
  EXPECT_EQ(DbDialectTypes(2).size(), 14u);
  EXPECT_EQ(DbDialectTypes(2).back(), L"CHAR");
  // The lone "PRECISION" entry stores the type it stands for.
  EXPECT_EQ(DbStoredTypeName(1, 8), L"DOUBLE PRECISION");
  EXPECT_EQ(DbStoredTypeName(1, 7), L"DOUBLE");
  EXPECT_EQ(DbStoredTypeName(2, 4), L"MONEY");
  // Position -1 means that no type is chosen and gives an empty name instead of reading outside
  // the list.
  EXPECT_EQ(DbStoredTypeName(2, -1), L"");
  // First list: CHAR, VARCHAR, INTEGER, FLOAT and DOUBLE take a length; CURRENCY allows a surrogate.
  std::vector<std::wstring> takesLength, surrogate;
  // Both questions take a position without a dialect, and here they are read against the first
  // list. The lengths belong to positions 0, 1, 2, 7 and 9, the surrogate to position 8.
  for (int p = 0; p < 10; ++p) {
    if (DbTypeTakesLength(p)) takesLength.push_back(DbDialectTypes(0)[p]);
    if (DbTypeAllowsSurrogate(p)) surrogate.push_back(DbDialectTypes(0)[p]);
  }
  EXPECT_EQ(takesLength, (std::vector<std::wstring>{L"CHAR", L"VARCHAR", L"INTEGER", L"FLOAT", L"DOUBLE"}));
  EXPECT_EQ(surrogate, std::vector<std::wstring>{L"CURRENCY"});
  // The search ignores case and accepts an incomplete name: "Dat" finds DATE at position 4. A type
  // that the list lacks gives -1.
  for (auto [type, position] : {std::pair{L"varchar", 1}, {L"DOUBLE", 9}, {L"Dat", 4}, {L"TEXT", -1}}) {
    EXPECT_EQ(DbTypePositionOf(type), position) << WideToUtf8(type);
  }
}

// The name is put in upper case and then compared as a whole with the list. So "Select" is
// refused, while "Selected" passes because it merely begins with a reserved word, and " select"
// passes because the space is not trimmed away.
TEST(DbTableDesign, ReservedWordsAreComparedInUpperCaseExactly) {
  EXPECT_EQ(DbReservedWords().size(), 213u);
  EXPECT_EQ(DbReservedWords().front(), L"ADD");
  EXPECT_EQ(DbReservedWords().back(), L"ZEROFILL");
  struct Case {
    const wchar_t* name;
    DbNameCheck check;
    // clang-format off
  } cases[] = {{L"select", DbNameCheck::kReserved},     {L"Select", DbNameCheck::kReserved},
               {L"Selected", DbNameCheck::kOk},         {L" select", DbNameCheck::kOk},
               {L"year_month", DbNameCheck::kReserved}, {L"Имя", DbNameCheck::kOk},
               {L"", DbNameCheck::kEmpty},              {L"a\tb", DbNameCheck::kControlCharacter},
               {L"line\nbreak", DbNameCheck::kControlCharacter}, {L"O'Neil \"x\"", DbNameCheck::kOk}};
  for (const auto& c : cases) EXPECT_EQ(CheckDbColumnName(c.name), c.check) << WideToUtf8(c.name);
  // Table names are not held against the reserved words, so "select" is accepted here although it
  // is refused for a column. The checks for empty names and control characters apply to both.
  EXPECT_EQ(CheckDbTableName(L"select"), DbNameCheck::kOk);
  EXPECT_EQ(CheckDbTableName(L""), DbNameCheck::kEmpty);
  EXPECT_EQ(CheckDbTableName(L"a\rb"), DbNameCheck::kControlCharacter);
  // clang-format on
}

TEST(DbTableDesign, ColumnChecksInOrder) {
  // CHAR and VARCHAR need a length from 1 to 255: 255 passes, while 256, 0 and empty text are
  // refused. INTEGER may go without one, which stores 0, and is not held to that upper bound, so
  // 999 is stored as it is. In the refused rows the last two values are placeholders that the loop
  // does not read.
  struct Case {
    const wchar_t* name;
    int dialect, position;
    const wchar_t* length;
    DbColumnCheck check;
    std::int32_t storedLength;
    const wchar_t* storedType;
  } cases[] = {
      {L"Имя", 0, 0, L"40", DbColumnCheck::kOk, 40, L"CHAR"},
      {L"Имя", 0, 1, L"255", DbColumnCheck::kOk, 255, L"VARCHAR"},
      {L"Имя", 0, 1, L"0", DbColumnCheck::kBadLength, 0, L""},
      {L"Имя", 0, 0, L"256", DbColumnCheck::kBadLength, 0, L""},
      {L"Имя", 0, 0, L"", DbColumnCheck::kBadLength, 0, L""},
      {L"Число", 0, 2, L"", DbColumnCheck::kOk, 0, L"INTEGER"},
      {L"Число", 0, 2, L"999", DbColumnCheck::kOk, 999, L"INTEGER"},
      {L"Дата", 0, 4, L"", DbColumnCheck::kOk, 0, L"DATE"},
      {L"x", 2, -1, L"", DbColumnCheck::kOk, 0, L""},        // after a dialect change no type is chosen
      {L"", 0, 0, L"0", DbColumnCheck::kEmptyName, 0, L""},  // the name is checked before the length
      {L"key", 0, 0, L"10", DbColumnCheck::kReservedName, 0, L""},
      {L"a\tb", 0, 0, L"10", DbColumnCheck::kBadName, 0, L""},
  };
  for (const auto& c : cases) {
    DbColumnFields fields;
    fields.name = c.name;
    fields.dialect = c.dialect;
    fields.typePosition = c.position;
    fields.length = c.length;
    fields.key = true;
    fields.notnullval = true;
    DbColumnDef column;
    // The output starts with a marker name, so a check that wrote to the column before refusing it
    // would show up below.
    column.name = L"before";
    EXPECT_EQ(CheckDbColumn(fields, column), c.check) << WideToUtf8(c.name) << " " << WideToUtf8(c.length);
    if (c.check == DbColumnCheck::kOk) {
      EXPECT_EQ(column.name, c.name);
      EXPECT_EQ(column.typeName, c.storedType);
      EXPECT_EQ(column.length, c.storedLength);
      EXPECT_EQ(column.key, 1);
      EXPECT_EQ(column.notnullval, 1);
      // The fields switch on key and notnullval but leave unique alone, so a flag copied into the
      // wrong member would be noticed here.
      EXPECT_EQ(column.unique, 0);
    } else {
      EXPECT_EQ(column.name, L"before") << "a refused column changes nothing";
    }
  }
}

// Builds a column with its flags left at their initial values; a test that needs a flag sets it
// afterwards.
DbColumnDef Column(const wchar_t* name, const wchar_t* type, std::int32_t length) {
  DbColumnDef column;
  column.name = name;
  column.typeName = type;
  column.length = length;
  return column;
}

// The designer can finish once at least one column stands in the list. Replace and Remove report a
// row that is not there by returning false, and the count afterwards shows that such a call
// changed nothing.
TEST(DbTableDesign, TheListAndTheDefinitionChangeTogether) {
  DbTableDesign design;
  EXPECT_FALSE(design.CanFinish());
  DbColumnDef first = Column(L"Имя", L"VARCHAR", 40);
  first.unique = 1;
  design.Add(first);
  design.Add(Column(L"Возраст", L"INTEGER", 0));
  design.Add(Column(L"Дата", L"DATE", 0));
  EXPECT_TRUE(design.CanFinish());
  // A row has ten cells: name, type and length, then seven flags as "yes" or "no". The unique flag
  // set above comes first among them.
  EXPECT_EQ(DbColumnRowTexts(design.Column(0)),
            (std::vector<std::wstring>{L"Имя", L"VARCHAR", L"40", L"yes", L"no", L"no", L"no", L"no", L"no", L"no"}));
  // Edit keeps the row's place.
  DbColumnDef edited = Column(L"Полное имя", L"CHAR", 60);
  edited.unique = 1;
  ASSERT_TRUE(design.Replace(0, edited));
  // Three columns occupy rows 0 to 2, so row 3 is one past the end. After row 1 is removed two are
  // left, and then row 2 is refused in the same way.
  EXPECT_FALSE(design.Replace(3, edited));
  ASSERT_TRUE(design.Remove(1));
  EXPECT_FALSE(design.Remove(2));
  ASSERT_EQ(design.Count(), 2u);
  EXPECT_EQ(design.Definition().columns.size(), 2u);
  EXPECT_EQ(design.Column(0).name, L"Полное имя");
  EXPECT_EQ(design.Column(0).length, 60);
  EXPECT_EQ(design.Column(1).name, L"Дата");
  // The rows go from the back. Removing row 0 first would move the other column to row 0, the call
  // for row 1 would then be refused, and one column would stay.
  design.Remove(1);
  design.Remove(0);
  EXPECT_FALSE(design.CanFinish());
  design.Add(Column(L"a", L"CHAR", 1));
  design.Clear();
  EXPECT_TRUE(design.Definition().columns.empty());
}

// One set of fields and one choice pass through four kinds of source in turn. Values from earlier
// steps stay in the fields on purpose, so each step also shows that the current kind decides which
// of them are taken.
TEST(RecipientSourcePage, LeavingKeepsWhatTheKindGathers) {
  test::TestHome home;
  CProject project;
  // The separator and the database kind are set on the project and not in the fields; a successful
  // leave has to bring them into the choice.
  project.SettingsRecord->Separator = L",";
  ProjectDatabaseSettings(project).kind = kDbMySql;
  CTable html;

  RecipientSourceChoice choice;
  RecipientSourceFields fields;
  fields.currentKind = kSourceDelimitedFile;
  EXPECT_FALSE(LeaveRecipientSourcePage(fields, project, choice)) << "a delimited file needs a path";
  EXPECT_EQ(choice.sourceKind, kSourceDelimitedFile);
  EXPECT_EQ(choice.databaseKind, 0) << "a refused leave stores nothing";

  fields.delimitedPath = L"/tmp/list.csv";
  ASSERT_TRUE(LeaveRecipientSourcePage(fields, project, choice));
  EXPECT_EQ(choice.path, L"/tmp/list.csv");
  EXPECT_EQ(choice.separator, L",");
  EXPECT_EQ(choice.databaseKind, kDbMySql);
  EXPECT_EQ(choice.firstLine, -1);
  EXPECT_EQ(choice.lastLine, -1);

  fields.currentKind = kSourceDatabaseTable;
  fields.database = L"рассылка";
  fields.selectedTable = L"";
  // With the range on, each bound stands by itself: the first line was left empty and stays -1,
  // meaning no bound, while the last line becomes 10.
  fields.range = true;
  fields.lastLine = L"10";
  ASSERT_TRUE(LeaveRecipientSourcePage(fields, project, choice));
  EXPECT_EQ(choice.tableName, L"") << "no table selected is allowed";
  EXPECT_EQ(choice.database, L"рассылка");
  EXPECT_EQ(choice.firstLine, -1);
  EXPECT_EQ(choice.lastLine, 10);

  fields.currentKind = kSourceHtmlTable;
  fields.selectedHtmlTable = &html;
  // The text "10" is still in the last-line field from the step before, so the -1 below comes from
  // the switch and not from an empty field.
  fields.range = false;
  ASSERT_TRUE(LeaveRecipientSourcePage(fields, project, choice));
  // The choice keeps the address of the table and not a copy, so the table has to live as long as
  // the choice is used.
  EXPECT_EQ(choice.htmlTable, &html);
  EXPECT_EQ(choice.lastLine, -1) << "the range switched off gives no bounds";

  fields.currentKind = kSourceListFile;
  // The delimited path is still filled with "/tmp/list.csv". The list path has to win because the
  // current kind is now the list file.
  fields.listPath = L"/tmp/list.lst";
  ASSERT_TRUE(LeaveRecipientSourcePage(fields, project, choice));
  EXPECT_EQ(choice.path, L"/tmp/list.lst");

  // Up to here the page has filled only the choice. This call is what writes the source into the
  // project.
  TakeRecipientSourceChoice(project, choice);
  EXPECT_EQ(project.TableSourceKind, kSourceListFile);
  EXPECT_EQ(project.TableSourcePath, L"/tmp/list.lst");
  EXPECT_EQ(ProjectDatabaseSettings(project).kind, kDbMySql);
}

TEST(RecipientSourcePage, ADelimitedFileBecomesTheRecipientTableWithinItsLines) {
  test::TestHome home;
  CProject project;
  const auto source = home.Root() / "list.csv";
  test::WriteFileBytes(source, "\"name\";\"email\"\r\n\"a\";\"a@x\"\r\n\"b\";\"b@x\"\r\n\"c\";\"c@x\"\r\n");
  RecipientSourceChoice choice;
  choice.sourceKind = kSourceDelimitedFile;
  choice.path = Utf8ToWide(source.string());
  choice.firstLine = 2;
  choice.lastLine = 3;
  TakeRecipientSourceChoice(project, choice);
  // The path is not among the arguments. The import finds the file through the project, so
  // TakeRecipientSourceChoice has to run before it, here and again after the path changes below.
  RecipientTableOutcome brought = BringRecipientTable(project, {L"", nullptr, choice.firstLine, choice.lastLine});
  ASSERT_TRUE(brought.done) << WideToUtf8(brought.failure);
  EXPECT_EQ(project.TableChanged, 1);
  ASSERT_EQ(project.Recipients.GetColumnCount(), 2);
  EXPECT_EQ(project.Recipients.GetColumnName(1), L"email");
  ASSERT_EQ(project.Recipients.GetRowCount(), 2);
  EXPECT_STREQ(project.Recipients.GetCell(0, 0)->text, L"b");

  // A file that is gone leaves the table as it was.
  choice.path = L"/nonexistent/list.csv";
  TakeRecipientSourceChoice(project, choice);
  brought = BringRecipientTable(project, {L"", nullptr, choice.firstLine, choice.lastLine});
  EXPECT_FALSE(brought.done);
  EXPECT_FALSE(brought.failure.empty());
  EXPECT_EQ(project.Recipients.GetRowCount(), 2);
}

TEST(DatabaseRuleRows, EachRuleGivesItsSixCells) {
  RuleSet rules;
  auto* first = new CRule;
  first->name = L"Отправитель";
  first->table = L"Письма";
  first->column = L"От";
  first->findaction = kRuleAfterTitle;
  first->usingcompound = 1;
  rules.AddRule(first);
  auto* second = new CRule;
  second->name = L"Тело";
  second->findaction = kRuleMessageBody;
  rules.AddRule(second);
  // Returns the number of the asked text instead of a translated string, so the expectations show
  // which text each title and cell asks for, whatever language is in use.
  auto text = [](int n) { return L"t" + std::to_wstring(n); };
  EXPECT_EQ(DatabaseRuleTitles(text), (std::vector<std::wstring>{L"t30", L"t31", L"t32", L"t33", L"t34", L"t40"}));
  const auto rows = DatabaseRuleRows(rules, text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::wstring>{L"Письма", L"От", L"Отправитель", L"yes", L"0", L"t37"}));
  EXPECT_EQ(rows[1], (std::vector<std::wstring>{L"", L"", L"Тело", L"no", L"0", L"t39"}));
  rules.RemoveAll();
  // RemoveAll empties the set without freeing the rules, so the test does it. The conditions go
  // first because their pointer is read from the rule.
  for (CRule* rule : {first, second}) {
    delete rule->conditions;
    delete rule;
  }
}

// Three database rules, A, B and C, as a project holds them; the rules are freed with the fixture.
class DatabaseRuleRowListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [name, table, column] :
         {std::tuple{L"A", L"Письма", L"От"}, {L"B", L"Письма", L"Тема"}, {L"C", L"Архив", L"Кому"}}) {
      auto* rule = new CRule;
      rule->name = name;
      rule->table = table;
      rule->column = column;
      // A second list owns the rules, because applying the rows can take a rule out of the set and
      // it still has to be freed at the end.
      owned_.push_back(rule);
      rules_.AddRule(rule);
    }
  }
  void TearDown() override {
    for (CRule* rule : owned_) {
      delete rule->conditions;
      delete rule;
    }
  }
  // Makes a rule that the fixture will free but that is not yet in the set; the caller adds it.
  CRule* Made(const wchar_t* name) {
    auto* rule = new CRule;
    rule->name = name;
    owned_.push_back(rule);
    return rule;
  }
  // "name:table/column" of each rule of the set, in order.
  std::vector<std::wstring> Set() const {
    std::vector<std::wstring> out;
    for (std::int32_t i = 0; i < rules_.GetCount(); ++i) {
      const CRule& rule = *rules_.GetRule(i);
      out.push_back(rule.name + L":" + rule.table + L"/" + rule.column);
    }
    return out;
  }
  // "table/column/rule" of each row.
  static std::vector<std::wstring> Shown(const DatabaseRuleRowList& rows) {
    std::vector<std::wstring> out;
    for (std::size_t i = 0; i < rows.Count(); ++i) {
      const auto cells = rows.Cells(i, [](int n) { return std::to_wstring(n); });
      out.push_back(cells[0] + L"/" + cells[1] + L"/" + cells[2]);
    }
    return out;
  }

  RuleSet rules_;
  std::vector<CRule*> owned_;
};

TEST_F(DatabaseRuleRowListTest, OkKeepsWhatTheRowsChanged) {
  enum Kind { kAdd, kEdit, kDelete, kLink, kShow };
  // The members serve several kinds of step. For kLink the table member carries the name of the
  // rule to link, kAdd ignores the row because it appends, and kDelete uses the row alone.
  struct Step {
    Kind kind;
    std::size_t row = 0;
    const wchar_t* table = L"";
    const wchar_t* column = L"";
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::wstring> shown;   // the rows before OK
    std::vector<std::wstring> before;  // the set before OK: only the Rules button changes it at once
    std::vector<std::wstring> after;   // the set after OK
    std::vector<std::wstring> left;    // the rules OK took out
  };
  const std::vector<std::wstring> untouched = {L"A:Письма/От", L"B:Письма/Тема", L"C:Архив/Кому"};
  // Edits and deletions wait for OK, while Link writes at once. Take the case with the last word:
  // row 2 is edited to "Архив/Дата", then C is linked to the added row 3 and immediately becomes
  // "Новая/Поле". Row 2 still shows C with its edit, but Apply must not write that older edit over
  // the newer link. For the same reason deleting the old row of a moved rule leaves the rule in
  // the set.
  const Case cases[] = {
      {"nothing changed", {}, {L"Письма/От/A", L"Письма/Тема/B", L"Архив/Кому/C"}, untouched, untouched, {}},
      {"an edited row gives its rule the new table and column",
       {{kEdit, 1, L"Архив", L"Тема"}},
       {L"Письма/От/A", L"Архив/Тема/B", L"Архив/Кому/C"},
       untouched,
       {L"A:Письма/От", L"B:Архив/Тема", L"C:Архив/Кому"},
       {}},
      {"a deleted row takes its rule out of the set",
       {{kDelete, 0}},
       {L"Письма/Тема/B", L"Архив/Кому/C"},
       untouched,
       {L"B:Письма/Тема", L"C:Архив/Кому"},
       {L"A"}},
      {"an added row without a rule changes no rule",
       {{kAdd, 0, L"Новая", L"Поле"}},
       {L"Письма/От/A", L"Письма/Тема/B", L"Архив/Кому/C", L"Новая/Поле/"},
       untouched,
       untouched,
       {}},
      {"an added row given a rule by the Rules button moves the rule at once",
       {{kAdd, 0, L"Новая", L"Поле"}, {kLink, 3, L"C"}},
       {L"Письма/От/A", L"Письма/Тема/B", L"Архив/Кому/C", L"Новая/Поле/C"},
       {L"A:Письма/От", L"B:Письма/Тема", L"C:Новая/Поле"},
       {L"A:Письма/От", L"B:Письма/Тема", L"C:Новая/Поле"},
       {}},
      {"a rule moved to an added row stays when its old row is deleted",
       {{kAdd, 0, L"Новая", L"Поле"}, {kLink, 3, L"C"}, {kDelete, 2}},
       {L"Письма/От/A", L"Письма/Тема/B", L"Новая/Поле/C"},
       {L"A:Письма/От", L"B:Письма/Тема", L"C:Новая/Поле"},
       {L"A:Письма/От", L"B:Письма/Тема", L"C:Новая/Поле"},
       {}},
      {"the Rules button given after an edit of the rule's old row has the last word",
       {{kEdit, 2, L"Архив", L"Дата"}, {kAdd, 0, L"Новая", L"Поле"}, {kLink, 3, L"C"}},
       {L"Письма/От/A", L"Письма/Тема/B", L"Архив/Дата/C", L"Новая/Поле/C"},
       {L"A:Письма/От", L"B:Письма/Тема", L"C:Новая/Поле"},
       {L"A:Письма/От", L"B:Письма/Тема", L"C:Новая/Поле"},
       {}},
      {"a name no rule has is only shown",
       {{kLink, 0, L"нет такого"}},
       {L"Письма/От/нет такого", L"Письма/Тема/B", L"Архив/Кому/C"},
       untouched,
       untouched,
       {}},
      {"another table chosen keeps the edits and the deletions",
       {{kEdit, 2, L"Архив", L"Дата"}, {kDelete, 0}, {kShow}},
       {L"Письма/Тема/B", L"Архив/Дата/C"},
       untouched,
       {L"B:Письма/Тема", L"C:Архив/Дата"},
       {L"A"}},
      {"an edited row deleted afterwards only takes its rule out",
       {{kEdit, 1, L"Архив", L"Дата"}, {kDelete, 1}},
       {L"Письма/От/A", L"Архив/Кому/C"},
       untouched,
       {L"A:Письма/От", L"C:Архив/Кому"},
       {L"B"}},
      {"rows that are not there change nothing",
       {{kEdit, 3, L"x", L"y"}, {kDelete, 7}, {kLink, 3, L"A"}},
       {L"Письма/От/A", L"Письма/Тема/B", L"Архив/Кому/C"},
       untouched,
       untouched,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture is set up once per test, so each case rebuilds it by hand. The owned list must
    // be cleared after the rules are freed, or the next TearDown would delete them a second time;
    // RemoveAll then drops the old pointers from the set.
    TearDown();
    owned_.clear();
    rules_.RemoveAll();
    SetUp();
    DatabaseRuleRowList rows;
    rows.Show(rules_);
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case kAdd: rows.Add(step.table, step.column); break;
        case kEdit: rows.Edit(step.row, step.table, step.column); break;
        case kDelete: rows.Delete(step.row); break;
        case kLink: rows.Link(step.row, rules_, step.table); break;
        case kShow: rows.Show(rules_); break;
      }
    }
    EXPECT_EQ(Shown(rows), c.shown);
    // Cancelling means that Apply is not called, so what the set holds at this point is what would
    // remain.
    EXPECT_EQ(Set(), c.before) << "Cancel keeps the set as it is now";
    std::vector<std::wstring> left;
    // Apply returns the rules it took out but does not free them, so their names can still be read
    // here.
    for (CRule* rule : rows.Apply(rules_)) left.push_back(rule->name);
    EXPECT_EQ(Set(), c.after);
    EXPECT_EQ(left, c.left);
    // A second OK of the same dialog changes nothing more.
    EXPECT_TRUE(rows.Apply(rules_).empty());
    EXPECT_EQ(Set(), c.after);
  }
}

// Showing the set again merges it with the rows instead of starting over. Rows are tied to the
// rule itself and not to its name, which is why C keeps its place after being renamed, and edits
// waiting for OK survive.
TEST_F(DatabaseRuleRowListTest, RowsFollowTheRulesTheRulesButtonChanged) {
  DatabaseRuleRowList rows;
  rows.Show(rules_);
  rows.Edit(0, L"Архив", L"Дата");
  rows.Add(L"Новая", L"Поле");
  rows.Link(3, rules_, L"B");
  // The rule-list dialog then takes A and B out of the set, renames C, and adds D.
  CRule* a = rules_.GetRule(0);
  // Index 1 goes before index 0. The other way round, B would have moved to index 0 and C would be
  // removed in its place.
  rules_.RemoveRule(1);
  rules_.RemoveRule(0);
  rules_.GetRule(0)->name = L"C2";
  rules_.GetRule(0)->table = L"Почта";
  CRule* d = Made(L"D");
  d->table = L"Т";
  d->column = L"К";
  rules_.AddRule(d);
  rows.Show(rules_);
  // A's edited row and the added row stay without a rule; B's own row goes; C follows its rule.
  EXPECT_EQ(Shown(rows), (std::vector<std::wstring>{L"Архив/Дата/", L"Почта/Кому/C2", L"Новая/Поле/", L"Т/К/D"}));
  EXPECT_EQ(rows.Cells(3, [](int n) { return L"t" + std::to_wstring(n); })[5], L"t35");
  EXPECT_EQ(rows.Cells(0, [](int n) { return L"t" + std::to_wstring(n); })[3], L"") << "no rule, no rule cells";
  // A and B had already left the set through the other dialog, so Apply has no rule of its own to
  // report as taken out.
  EXPECT_TRUE(rows.Apply(rules_).empty());
  EXPECT_EQ(a->table, L"Письма") << "a rule out of the set is not changed";
  EXPECT_EQ(Set(), (std::vector<std::wstring>{L"C2:Почта/Кому", L"D:Т/К"}));
}

}  // namespace

TEST(RecipientSourcePage, ASourceThatCannotGiveATableIsNamed) {
  test::TestHome home;
  const auto file = home.Root() / "list.csv";
  // The file has a header and no data and still counts as present, for the list kind too: the
  // check asks whether the file is there, not what it holds.
  test::WriteFileBytes(file, "\"Name\";\"EMail\"\r\n");
  CTable html;
  const std::wstring present = Utf8ToWide(file.string());
  const std::wstring absent = Utf8ToWide((home.Root() / "gone.csv").string());
  const struct {
    const char* what;
    std::int32_t kind;
    std::wstring path;
    std::wstring table;
    CTable* htmlTable;
    RecipientSourceProblem problem;
  } cases[] = {
      {"text file without a path", kSourceDelimitedFile, L"", L"", nullptr, RecipientSourceProblem::kNoPath},
      {"text file not there", kSourceDelimitedFile, absent, L"", nullptr, RecipientSourceProblem::kMissingFile},
      {"a folder is no text file", kSourceDelimitedFile, Utf8ToWide(home.Root().string()), L"", nullptr,
       RecipientSourceProblem::kMissingFile},
      {"text file", kSourceDelimitedFile, present, L"", nullptr, RecipientSourceProblem::kNone},
      {"list file not there", kSourceListFile, absent, L"", nullptr, RecipientSourceProblem::kMissingFile},
      {"list file without a path", kSourceListFile, L"", L"", nullptr, RecipientSourceProblem::kNoPath},
      {"list file", kSourceListFile, present, L"", nullptr, RecipientSourceProblem::kNone},
      {"database without a table", kSourceDatabaseTable, L"", L"", nullptr, RecipientSourceProblem::kNoDatabaseTable},
      {"database table", kSourceDatabaseTable, L"", L"Получатели", nullptr, RecipientSourceProblem::kNone},
      {"page without a chosen table", kSourceHtmlTable, L"", L"", nullptr, RecipientSourceProblem::kNoHtmlTable},
      {"table of a page", kSourceHtmlTable, L"", L"", &html, RecipientSourceProblem::kNone},
  };
  for (const auto& c : cases) {
    RecipientSourceChoice choice;
    choice.sourceKind = c.kind;
    choice.path = c.path;
    choice.tableName = c.table;
    choice.htmlTable = c.htmlTable;
    // An empty path and a path that leads to no file are told apart, and a folder counts as a
    // missing file. For a page, having a table chosen is enough; the one used here was never
    // filled.
    EXPECT_EQ(CheckRecipientSource(choice), c.problem) << c.what;
  }
}

TEST(RecipientSourcePage, ASnapshotPutsBackWhatTheDatabaseButtonsChanged) {
  test::TestHome home;
  CProject project;
  DbConnectionSettings& before = ProjectDatabaseSettings(project);
  before.kind = kDbMySql;
  before.database = L"рассылка";
  before.password = L"secret";
  project.TableSourceConnection = L"рассылка";
  // ProjectDatabaseSettings hands out a reference into the project, so the changes below hit the
  // same record. The snapshot must hold its own copies, or it would change along with them.
  const RecipientSourceSnapshot kept = SnapshotRecipientSource(project);

  DbConnectionSettings& changed = ProjectDatabaseSettings(project);
  changed.kind = kDbExcel;
  changed.database = L"/tmp/book.xlsx";
  changed.password.clear();
  project.TableSourceConnection = L"other";
  RestoreRecipientSource(project, kept);
  // The settings are fetched again, since a restore can drop the rule set, as the second half
  // shows, and an older reference might no longer be valid.
  const DbConnectionSettings& after = ProjectDatabaseSettings(project);
  EXPECT_EQ(after.kind, kDbMySql);
  EXPECT_EQ(after.database, L"рассылка");
  EXPECT_EQ(after.password, L"secret");
  EXPECT_EQ(project.TableSourceConnection, L"рассылка");

  // A rule set the buttons made goes again.
  CProject fresh;
  // The snapshot is taken while there is no rule set. Asking for the settings afterwards creates
  // one, and the restore has to return to none rather than to an empty set.
  fresh.SettingsRecord->DatabaseRules.reset();
  const RecipientSourceSnapshot none = SnapshotRecipientSource(fresh);
  ProjectDatabaseSettings(fresh).database = L"made";
  RestoreRecipientSource(fresh, none);
  // The restore may remove the rule set but not the record around it, which the next line reads
  // through.
  ASSERT_NE(fresh.SettingsRecord, nullptr);
  EXPECT_EQ(fresh.SettingsRecord->DatabaseRules, nullptr);
}

// Each change a dialog on the source page can make is seen as a change, and
// putting the snapshot back leaves nothing that still looks changed.
TEST(RecipientSourcePage, EveryChangeOfTheSourceIsSeenAndPutBack) {
  test::TestHome home;
  const struct {
    const char* what;
    // Needed for the last case, whose whole change is that asking for the settings creates a rule
    // set. With a set already there, nothing would change.
    bool withoutRules;
    std::function<void(CProject&)> change;
  } cases[] = {
      {"connection kind", false, [](CProject& p) { ProjectDatabaseSettings(p).kind = kDbMySql; }},
      {"database file", false, [](CProject& p) { ProjectDatabaseSettings(p).database = L"/tmp/другая.sqlite"; }},
      {"password", false, [](CProject& p) { ProjectDatabaseSettings(p).password = L"new"; }},
      {"port", false, [](CProject& p) { ProjectDatabaseSettings(p).port = 3307; }},
      {"chosen database", false, [](CProject& p) { p.TableSourceConnection = L"архив"; }},
      {"source kind", false, [](CProject& p) { p.TableSourceKind = kSourceDatabaseTable; }},
      {"table name", false, [](CProject& p) { p.TableSourceTable = L"Получатели"; }},
      {"source path", false, [](CProject& p) { p.TableSourcePath = L"/tmp/list.lst"; }},
      {"rule set made", true, [](CProject& p) { ProjectDatabaseSettings(p); }},
  };
  for (const auto& c : cases) {
    CProject project;
    DbConnectionSettings& settings = ProjectDatabaseSettings(project);
    // The starting values differ from those the cases write; a change to an equal value could not
    // be seen.
    settings.kind = kDbSqlServer;
    settings.database = L"/tmp/рассылка.sqlite";
    settings.password = L"secret";
    project.TableSourceKind = kSourceListFile;
    project.TableSourcePath = L"/tmp/old.lst";
    project.TableSourceTable = L"old";
    project.TableSourceConnection = L"old";
    // This has to follow the lines above, because fetching the settings creates the rule set, and
    // come before the snapshot, which must record that there is none. The settings reference is
    // not used after this point.
    if (c.withoutRules) project.SettingsRecord->DatabaseRules.reset();
    const RecipientSourceSnapshot before = SnapshotRecipientSource(project);
    // Comparing must not itself create the missing rule set, or the last case would look changed
    // before anything was done.
    EXPECT_FALSE(RecipientSourceChanged(project, before)) << c.what;
    c.change(project);
    EXPECT_TRUE(RecipientSourceChanged(project, before)) << c.what;
    RestoreRecipientSource(project, before);
    EXPECT_FALSE(RecipientSourceChanged(project, before)) << c.what;
  }
}
