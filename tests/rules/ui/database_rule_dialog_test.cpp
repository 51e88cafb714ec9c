// The database rule dialog over a real MariaDB: its lists hold the server's
// tables and columns, they start on the edited rule's, and a table made
// through the dialog (its names quoted, never spliced) is listed and chosen.
#include <gtest/gtest.h>

#include <functional>

#include "support/ui/RuleDialogDriver.h"
#include "datasource/DbTableDef.h"
#include "support/datasource/OdbcTestSources.h"
#include "foundation/Notifier.h"
#include "rules/DatabaseRuleSource.h"
#include "rules/ui/DataBaseAddRule.h"
#include "support/peers/DbServers.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// The test steps run on the user's thread, so the entries are copied out on the interface thread.
// A control that is not there, or is not a wxChoice, gives an empty list just like one without
// entries.
std::vector<std::wstring> Entries(wxWindow* dialog, int id) {
  return OnInterfaceThread<std::vector<std::wstring>>([=] {
    std::vector<std::wstring> entries;
    if (auto* choice = wxDynamicCast(dialog->FindWindow(id), wxChoice))
      for (unsigned i = 0; i < choice->GetCount(); ++i) entries.push_back(choice->GetString(i).ToStdWstring());
    return entries;
  });
}

std::unique_ptr<DbColumnDef> Column(const std::wstring& name, const std::wstring& type) {
  auto column = std::make_unique<DbColumnDef>();
  column->name = name;
  column->typeName = type;
  return column;
}

// Runs the program against a MariaDB server with two tables, customers with two columns and orders
// with three. The differing counts let a test tell whose columns are listed.
class DatabaseRuleDialog : public RunningProgramTest {
 protected:
  void StartWithServer(const std::wstring& language) {
    // A fatal failure leaves only the function it happens in, so this returns early if Start
    // fails, and the tests wrap their call of StartWithServer in the same macro to stop as well.
    ASSERT_NO_FATAL_FAILURE(Start(language));
    drivers_ = std::make_unique<OdbcDriverConfig>(Home().Root() / "odbc",
                                                  std::vector<OdbcDriverEntry>{DebianOdbcDriver("MariaDB Unicode")});
    servers_ = std::make_unique<DbServers>(Home().Root(), "mariadb");
    // The lists are compared in order: customers before orders, and the columns in the order they
    // are created here.
    servers_->AdminSql("mariadb", "CREATE TABLE vellamora_test.customers (name TEXT, city TEXT)");
    servers_->AdminSql("mariadb", "CREATE TABLE vellamora_test.orders (number TEXT, total TEXT, paid TEXT)");
    settings_ = MariaDbSettings(*servers_);
  }
  // Takes things down in the reverse order of the start: the program first, while the server it
  // may still use is up, then the server, then the driver configuration. The test that starts no
  // server leaves both pointers null, and resetting those does nothing.
  void TearDown() override {
    RunningProgramTest::TearDown();
    servers_.reset();
    drivers_.reset();
  }
  // Shows the dialog as the rules window does; the user's steps run once it is
  // on the screen and OK ends it.
  void RunUntilOk(DataBaseAddRule& dialog, const std::function<void(XKeyboard&)>& steps) {
    UserThread user([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, &dialog)) return GiveUp(&dialog);
      steps(keyboard);
      ClickToClose(keyboard, &dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.DoModal(), kPromptOk);
    user.Join();
  }
  Utf8Locale locale_;
  std::unique_ptr<OdbcDriverConfig> drivers_;
  std::unique_ptr<DbServers> servers_;
  DbConnectionSettings settings_;
  DbLink link_;
};

TEST_F(DatabaseRuleDialog, EditingStartsOnTheRulesTableAndColumnAndOkGivesThemBack) {
  // The labels come from the language file, so the dialog is run once in each language, with
  // program and server started anew.
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    ASSERT_NO_FATAL_FAILURE(StartWithServer(file));
    const LangWindow texts = Section(L"database_addrule");
    DataBaseAddRule dialog(Window());
    dialog.link = &link_;
    dialog.connection = &settings_;
    dialog.table = L"orders";
    dialog.column = L"total";
    // Makes the dialog start on the table and column set above instead of on the first entries.
    dialog.preselect = 1;
    RunUntilOk(dialog, [&](XKeyboard&) {
      EXPECT_EQ(LabelOf(&dialog, DataBaseAddRule::kTableLabel), texts.GetLangText(kDbRuleTableLabelText));
      EXPECT_EQ(LabelOf(&dialog, DataBaseAddRule::kCreateTable), texts.GetLangText(kDbRuleCreateTableText));
      EXPECT_EQ(LabelOf(&dialog, DataBaseAddRule::kColumnLabel), texts.GetLangText(kDbRuleColumnLabelText));
      // The comparison above would also hold if both sides were the text EMPTY, so that is ruled
      // out separately.
      EXPECT_NE(LabelOf(&dialog, DataBaseAddRule::kColumnLabel), L"EMPTY");
      EXPECT_EQ(Entries(&dialog, DataBaseAddRule::kTableList), (std::vector<std::wstring>{L"customers", L"orders"}));
      EXPECT_EQ(Entries(&dialog, DataBaseAddRule::kColumnList),
                (std::vector<std::wstring>{L"number", L"total", L"paid"}));
      // Orders is entry 1 of customers, orders, and total is entry 1 of number, total, paid.
      // Neither is the first, so a dialog that ignored the rule would show 0.
      EXPECT_EQ(ChoiceSelection(&dialog, DataBaseAddRule::kTableList), 1);
      EXPECT_EQ(ChoiceSelection(&dialog, DataBaseAddRule::kColumnList), 1);
      SaveScreenArea("database_rule_dialog_" + LanguageName(file) + ".png", ScreenRect(&dialog));
    });
    EXPECT_EQ(dialog.table, L"orders");
    EXPECT_EQ(dialog.column, L"total");
  }
}

TEST_F(DatabaseRuleDialog, AddingStartsOnTheFirstEntriesAndAnotherTableListsItsColumns) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer(L"english.xml"));
  DataBaseAddRule dialog(Window());
  dialog.link = &link_;
  dialog.connection = &settings_;
  dialog.table = L"orders";  // ignored without preselect
  RunUntilOk(dialog, [&](XKeyboard& keyboard) {
    EXPECT_EQ(ChoiceSelection(&dialog, DataBaseAddRule::kTableList), 0);
    EXPECT_EQ(Entries(&dialog, DataBaseAddRule::kColumnList), (std::vector<std::wstring>{L"name", L"city"}));
    PickEntry(keyboard, &dialog, DataBaseAddRule::kTableList, 1);
    // The columns of customers are listed until the new table's arrive, so the step waits for the
    // count to go from 2 to 3. Picking entry 2, paid, before that would find no such entry.
    EXPECT_TRUE(WaitOnInterface([&] { return Entries(&dialog, DataBaseAddRule::kColumnList).size() == 3; }));
    PickEntry(keyboard, &dialog, DataBaseAddRule::kColumnList, 2);
  });
  EXPECT_EQ(dialog.table, L"orders");
  EXPECT_EQ(dialog.column, L"paid");
}

TEST_F(DatabaseRuleDialog, ATableMadeHereIsChosenAndItsHostileNamesStayNames) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer(L"english.xml"));
  DataBaseAddRule dialog(Window());
  dialog.link = &link_;
  dialog.connection = &settings_;
  // The backtick is MariaDB's own quote for names. Put into the statement as it stands, it would
  // end the name early and leave the rest to run as SQL, dropping orders.
  const std::wstring hostile = L"x`; DROP TABLE orders; --";
  int asked = 0;
  // Takes the place of the window that asks for the new table: it fills in the definition and
  // returns true, as if the user had confirmed it. The count shows that one click asks just once.
  dialog.askTableDefinition = [&](wxWindow*, DbTableDef& definition) {
    ++asked;
    definition.name = hostile;
    definition.columns.push_back(Column(L"amount", L"TEXT"));
    definition.columns.push_back(Column(L"note\"s", L"TEXT"));
    return true;
  };
  RunUntilOk(dialog, [&](XKeyboard& keyboard) {
    ClickOnControl(keyboard, &dialog, DataBaseAddRule::kCreateTable);
    // The list is filled again after the table is made, so the step waits for the third entry. The
    // new table is entry 2 and is selected without a further click, and its own columns are
    // listed.
    EXPECT_TRUE(WaitOnInterface([&] { return Entries(&dialog, DataBaseAddRule::kTableList).size() == 3; }));
    EXPECT_EQ(ChoiceSelection(&dialog, DataBaseAddRule::kTableList), 2);
    EXPECT_EQ(Entries(&dialog, DataBaseAddRule::kColumnList), (std::vector<std::wstring>{L"amount", L"note\"s"}));
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(dialog.table, hostile);
  // No column was picked, so OK gives the first one of the new table.
  EXPECT_EQ(dialog.column, L"amount");
  const auto& boxes = Home().Notifications().Messages();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, Section(L"database_addrule").GetLangText(kDbRuleCreatedText));
  // The other tables are all still there.
  DatabaseRuleSource source(link_, settings_);
  const auto tables = source.Tables();
  EXPECT_EQ(tables.size(), 3u);
  EXPECT_EQ(source.Columns(L"orders").size(), 3u);
}

TEST_F(DatabaseRuleDialog, ASourceThatDoesNotOpenListsNothingAndOkKeepsTheRule) {
  // Starts the program alone: no server or driver configuration is set up, as the connection is
  // not meant to open.
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  DbConnectionSettings nowhere;
  nowhere.kind = 99;  // no kind at all
  DbLink link;
  DataBaseAddRule dialog(Window());
  dialog.link = &link;
  dialog.connection = &nowhere;
  dialog.table = L"orders";
  dialog.column = L"total";
  dialog.preselect = 1;
  RunUntilOk(dialog, [&](XKeyboard&) {
    EXPECT_TRUE(Entries(&dialog, DataBaseAddRule::kTableList).empty());
    EXPECT_TRUE(Entries(&dialog, DataBaseAddRule::kColumnList).empty());
  });
  // With both lists empty there is no selection to take over, so OK leaves the table and column as
  // they were set before the dialog opened.
  EXPECT_EQ(dialog.table, L"orders");
  EXPECT_EQ(dialog.column, L"total");
}

}  // namespace
