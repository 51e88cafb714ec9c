// A user's whole road through the database dialogs, once against a real
// MariaDB server and once against SQLite's file database: describe the
// connection, list the databases and tables, design a table with Cyrillic
// column names and create it, show it, take it as the project's recipient
// table, add a pattern field, save the project and open it again.
#include <gtest/gtest.h>
#include <wx/textdlg.h>

#include <fstream>
#include <iterator>
#include <tuple>

#include "support/ui/DbDialogDriver.h"
#include "support/ui/RunningProgram.h"
#include "datasource/DbConnectionStrings.h"
#include "datasource/DbTableDesign.h"
#include "support/datasource/OdbcTestSources.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/ui/AddDbTableDlg.h"
#include "datasource/ui/AddNewDbPole.h"
#include "datasource/ui/AddTableDlg.h"
#include "datasource/ui/CAddPatternDlg.h"
#include "datasource/ui/CDbConnectDlg.h"
#include "datasource/ui/DBTableDlg.h"
#include "datasource/ui/DataBaseDlg.h"
#include "datasource/ui/DataGrid.h"
#include "datasource/ui/DbLoadDlg.h"
#include "datasource/TableDialogTexts.h"
#include "project/CRule.h"
#include "project/PatternFieldList.h"
#include "project/RuleSet.h"
#include "rules/ui/CListRulesDlg.h"
#include "rules/ui/DataBaseAddRule.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CommandIds.h"
#include "support/peers/PostfixLogin.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Fixture whose tests drive modal dialogs from two threads. A UserThread plays the person at the
// keyboard while the test's own thread sits in DoModal or Command. The UserThread is therefore
// created before the modal call, since that call comes back only once the user's clicks or Escape
// have closed the dialog. Results are read after Join. StartIn prepares the program, ODBC drivers
// and servers for the tests but the last, which builds its own set for each language.
class DbUserPathTest : public RunningProgramTest {
 protected:
  // Start comes first because the driver and server folders are placed under Home().Root(). An
  // empty server list leaves servers_ null, so a test started with "" must not touch it.
  void StartIn(const std::wstring& language, const std::string& servers) {
    Start(language);
    // The third entry registers a driver whose library path does not exist: the name is known to
    // ODBC, but loading it has to fail. No test here connects through it.
    drivers_ = std::make_unique<OdbcDriverConfig>(
        Home().Root() / "odbc", std::vector<OdbcDriverEntry>{DebianOdbcDriver("MariaDB Unicode"),
                                                             DebianOdbcDriver("SQLite3"),
                                                             {"MDBTools", "/nonexistent/libmdbodbc.so"}});
    // The string picks which engine to run, such as "mariadb"; SQLite needs no entry, its database
    // being a plain file.
    if (!servers.empty()) servers_ = std::make_unique<DbServers>(Home().Root() / "servers", servers);
  }
  // The base class goes first, so the program is taken down while the servers it may still be
  // connected to are running. Turning the two lines round would pull the servers away from under
  // open connections.
  void TearDown() override {
    RunningProgramTest::TearDown();
    servers_.reset();
  }

  DialogLanguages Languages() { return {App().currentLanguage, App().defaultLanguage}; }
  // Loads one section with the same pair of languages the dialogs are given, so a test can compare
  // a caption or message by its text number, for example GetLangText(18), without spelling out the
  // translation.
  LangWindow Section(const std::wstring& id) {
    LangWindow texts;
    texts.LoadWindowTexts(id, App().currentLanguage, App().defaultLanguage);
    return texts;
  }
  // The main window's command as its menu item gives it; the dialogs it opens run meanwhile.
  void Command(int command) {
    // QueueEvent takes ownership of the heap-allocated event, so it must not be deleted here. The
    // handler runs inside the pump below, and a modal dialog it opens keeps Command from returning
    // until that dialog is closed. The user's thread must hence be started before this call.
    Window()->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(command)));
    ASSERT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
  }
  CProject& Project() { return *App().project; }
  // A reference into the project itself, not a copy: assigning to Database() or to one of its
  // fields changes the settings the next dialog works with. A test that wants the earlier values
  // must copy them first.
  DbConnectionSettings& Database() { return ProjectDatabaseSettings(Project()); }
  // The number of message boxes recorded so far. It only makes sense as a difference: take it just
  // before the click, then compare with before + 1.
  std::size_t Boxes() { return Home().Notifications().Count(); }
  // Needs at least one recorded message, because back() on an empty container is undefined.
  // Callers wait for Boxes() to grow before asking, or guard the call with a comparison.
  RecordedMessage LastBox() { return Home().Notifications().Messages().back(); }

  // On the user's thread: the Add table dialog's source page with the source
  // of the radio button chosen, once the control shows it enabled; null
  // without a dialog.
  static MasterProject_Tab2* ChooseSource(XKeyboard& keyboard, AddTableDlg* dialog, int radio, int control) {
    // Null is passed through so that a caller can hand over the result of WaitForDialog unchecked
    // and test just the returned page.
    if (!dialog) return nullptr;
    MasterProject_Tab2* page = &dialog->Page();
    ClickOn(keyboard, page, radio);
    // The radio button's click is handled on the interface thread in its own time, and a click on
    // a control still disabled would be lost. The expectation is not fatal: the page is returned
    // even when the control stays disabled, with the failure on record.
    EXPECT_TRUE(WaitOnInterface([&] { return IsEnabled(page, control); }));
    return page;
  }

  // The first two cells of every row of the table dialog's grid.
  static std::vector<std::vector<std::wstring>> ShownRows(DBTableDlg* shown) {
    // The whole grid is read in one visit to the interface thread, so the rows belong to one state
    // of it. Without a grid window the result is empty, which ViewTable's wait takes as "not yet"
    // and asks again. A table of one column gives L"" as its second cell.
    return OnInterfaceThread<std::vector<std::vector<std::wstring>>>([shown] {
      std::vector<std::vector<std::wstring>> rows;
      const DataGridWindow* window = shown->grid.Window();
      if (!window) return rows;
      const DataGridState& state = window->State();
      for (std::int32_t r = 0; r < state.RowCount(); ++r)
        rows.push_back({state.CellText(r, 0), state.ColumnCount() > 1 ? state.CellText(r, 1) : L""});
      return rows;
    });
  }

  // The database dialog's table button opens the table dialog on the chosen table: its caption names the
  // table, its grid shows the rows, and its OK leaves nothing for the main window's list.
  void ViewTable(XKeyboard& keyboard, DataBaseDlg* database, const std::wstring& table,
                 const std::vector<std::vector<std::wstring>>& rows, const std::wstring& language) {
    // The caller must already have the wanted table selected in the database dialog, as nothing
    // here chooses it; the caption check below would catch another one.
    ClickOn(keyboard, database, DataBaseDlg::kTables);
    auto* shown = WaitForDialog<DBTableDlg>(keyboard);
    if (!shown) return;
    EXPECT_TRUE(WaitOnInterface([&] { return ShownRows(shown) == rows; }));
    const std::wstring title = OnInterfaceThread<std::wstring>([shown] { return shown->GetTitle().ToStdWstring(); });
    // Just the end of the caption is compared, ": Получатели" for example, so the same check
    // serves both languages whatever words stand in front.
    EXPECT_TRUE(title.ends_with(L": " + table)) << WideToUtf8(title);
    Screenshot(shown, "db_table_dialog", language);
    ClickToClose(keyboard, shown, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, database, shown));
    // Asked once BackTo has seen the table dialog gone, so its OK has been dealt with. False means
    // no texts were left waiting to be taken up as a recipient list.
    TableDialogTexts left;
    EXPECT_FALSE(OnInterfaceThread<bool>([&] { return TakeTableDialogTexts(left); })) << "a viewed table is no list";
  }

  // The designer run by the user: a table of several types, every name Cyrillic.
  void DesignRecipients(AddDbTableDlg& designer) {
    // The designer is passed in by the caller because its Definition() is used long after this
    // helper: the tests hand it to CreateDesignedTable when the connection is known. Running the
    // dialog by itself creates no table.
    UserThread user([&](XKeyboard& keyboard) {
      // Declared first so that it covers each early return below. The other thread is inside
      // DoModal at that time and would otherwise wait for a dialog nobody is going to close.
      CancelsDialogsAfterFailure cancels;
      // The string holds the letters of the four column names and of the table name: Дата is made
      // of Д, а and т, and Получатели finds its л, у, ч, е and и at the end. A name changed below
      // needs its letters here too.
      keyboard.Prepare(L"ИмяПочтаВозрастДатПолучеи");
      if (!WaitForDialog<AddDbTableDlg>(keyboard)) return;
      // The type is a position in the dialog's type list. What the positions mean shows in the
      // MariaDB test, where these columns come back as varchar for 1, char for 0, int for 2 and
      // date for 4. Reordering the list would therefore break that comparison. An empty length
      // stands for a type whose length field is left alone.
      const struct {
        const wchar_t* name;
        int type;
        const wchar_t* length;
      } columns[] = {{L"Имя", 1, L"60"}, {L"Почта", 0, L"80"}, {L"Возраст", 2, L""}, {L"Дата", 4, L""}};
      for (const auto& column : columns) {
        ClickOn(keyboard, &designer, AddDbTableDlg::kAdd);
        auto* pole = WaitForDialog<AddNewDbPole>(keyboard);
        if (!pole) return;
        TypeInto(keyboard, pole, AddNewDbPole::kName, column.name);
        ChooseEntry(keyboard, pole, AddNewDbPole::kTypeList, column.type);
        // Tests the first character: L"60" starts with '6' and is typed, L"" starts with the
        // terminating zero and is skipped.
        if (*column.length) TypeInto(keyboard, pole, AddNewDbPole::kLength, column.length);
        ClickToClose(keyboard, pole, wxID_OK);
        // The column dialog is modal over the designer, so the next round's click on Add would go
        // nowhere until the designer is back in front.
        EXPECT_TRUE(BackTo(keyboard, &designer, pole));
      }
      TypeInto(keyboard, &designer, AddDbTableDlg::kName, L"Получатели");
      ClickToClose(keyboard, &designer, wxID_OK);
    });
    EXPECT_EQ(designer.DoModal(), wxID_OK);
    // Definition() is read after Join, when the user's thread can no longer touch the designer.
    user.Join();
    // A fatal assertion leaves this helper but not the test that called it; the test goes on to
    // its next statement.
    ASSERT_EQ(designer.Definition().columns.size(), 4u);
  }

  // The pattern-field dialog as no command opens it: its record goes into the project's pattern fields.
  void AddPattern() {
    // The dialog only fills its own field member; putting it into the project is done at the end
    // of this helper. The first entry arrives in Text1 and the second in Text2, which the tests
    // read back from the reopened project.
    CAddPatternDlg pattern(Window(), Languages());
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(L"Цена:руб.");
      if (!WaitForDialog<CAddPatternDlg>(keyboard)) return;
      TypeInto(keyboard, &pattern, CAddPatternDlg::kFirst, L"Цена:");
      TypeInto(keyboard, &pattern, CAddPatternDlg::kSecond, L"руб.");
      TypeInto(keyboard, &pattern, CAddPatternDlg::kThird, L"price");
      TypeInto(keyboard, &pattern, CAddPatternDlg::kFourth, L"1");
      ClickToClose(keyboard, &pattern, wxID_OK);
    });
    ASSERT_EQ(pattern.DoModal(), wxID_OK);
    user.Join();
    Project().SettingsRecord->PatternFields->fields.push_back(pattern.field);
  }

  // Saves as .vdx, checks that no file of it holds the password in clear, and opens it again.
  std::unique_ptr<CProject> SaveAndReopen(const std::wstring& password) {
    // The Cyrillic file name is part of the test: saving and opening must both get it through the
    // conversion from UTF-8 to wide characters.
    const auto path = Home().Root() / "проект.vdx";
    // SaveProject and OpenProject report success as 1; on another result the project's ErrorText
    // goes into the failure message.
    EXPECT_EQ(Project().SaveProject(Utf8ToWide(path.string())), 1) << WideToUtf8(Project().ErrorText);
    auto reopened = std::make_unique<CProject>();
    EXPECT_EQ(reopened->OpenProject(Utf8ToWide(path.string())), 1) << WideToUtf8(reopened->ErrorText);
    // An empty password has to be left out: searching for an empty string succeeds at position 0
    // of any file, so each check below would fail. The SQLite tests pass L"" for this reason.
    if (!password.empty()) {
      // The cabinet's files as they stand in the reopened work folder.
      for (const auto& entry : std::filesystem::recursive_directory_iterator(WideToUtf8(reopened->WorkFolder))) {
        // The walk also yields directories, which have no bytes to search.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The files are read as raw bytes, so the wide password is turned into UTF-8 for the
        // search. A password written in another encoding would not be noticed by this comparison.
        EXPECT_EQ(bytes.find(WideToUtf8(password)), std::string::npos) << entry.path();
      }
      std::ifstream in(std::filesystem::path(WideToUtf8(reopened->WorkFolder)) / "db.xml", std::ios::binary);
      const std::string db((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The search above would also succeed if the password had not been saved at all. This asks
      // for the marker of an encrypted value in db.xml, and the caller then compares the password
      // the reopened project gives back.
      EXPECT_NE(db.find("blowfish:"), std::string::npos) << db;
    }
    return reopened;
  }

  // A project database file of SQLite with its tables made by the statements.
  std::wstring SqliteDatabase(const std::string& name, std::initializer_list<const wchar_t*> statements) {
    // The path is returned even when the connection could not be opened, so the caller carries on
    // with a file name and the failure comes from OpenOrFail. With an empty list of statements the
    // result is a database without tables.
    const std::wstring file = Utf8ToWide((Home().Root() / name).string());
    DbConnectionSettings settings = SqliteSettings(Home().Root() / name);
    DbLink link;
    auto connection = OpenOrFail(link, settings);
    if (!connection) return file;
    for (const wchar_t* statement : statements) EXPECT_TRUE(connection->Execute(statement)) << WideToUtf8(statement);
    // Closed before the path is handed out, so that the dialogs later open the file with a
    // connection of their own.
    CloseDbConnection(link, *connection);
    return file;
  }

  // The database-rule dialog run by the Add or Edit button: the table and the column chosen by name.
  void ChooseTableColumn(XKeyboard& keyboard, DataBaseDlg* database, int button, const std::wstring& table,
                         const std::wstring& column) {
    ClickOn(keyboard, database, button);
    auto* rule = WaitForDialog<DataBaseAddRule>(keyboard);
    if (!rule) return;
    // FindString gives -1 for a table that is not listed, which the assertion below turns into a
    // fatal failure. That ends this helper alone; the user's lambda goes on after the call.
    const int t =
        OnInterfaceThread<int>([&] { return ChoiceOf(rule, DataBaseAddRule::kTableList)->FindString(table); });
    ASSERT_GE(t, 0) << WideToUtf8(table);
    ChooseEntry(keyboard, rule, DataBaseAddRule::kTableList, t);
    // The columns depend on the table just chosen, so the list may not hold the wanted name at
    // once. The wait asks again until it does, and c, captured by reference, carries the position
    // found out of the lambda.
    int c = -1;
    EXPECT_TRUE(WaitOnInterface([&] {
      c = ChoiceOf(rule, DataBaseAddRule::kColumnList)->FindString(column);
      return c >= 0;
    })) << WideToUtf8(column);
    ChooseEntry(keyboard, rule, DataBaseAddRule::kColumnList, c);
    ClickToClose(keyboard, rule, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, database, rule));
  }

  // "table/column/rule" of each row of the database dialog's rule list.
  static std::vector<std::wstring> RuleRows(DataBaseDlg* database) {
    // A row that has no rule yet ends in a slash, as in "Письма/Тема/". Each cell is fetched by a
    // call of its own, so the list should be at rest: callers wait for the expected number of rows
    // or for the dialog to come back first.
    std::vector<std::wstring> rows;
    for (int row = 0; row < ListRows(database, DataBaseDlg::kRuleList); ++row)
      rows.push_back(ListCell(database, DataBaseDlg::kRuleList, row, 0) + L"/" +
                     ListCell(database, DataBaseDlg::kRuleList, row, 1) + L"/" +
                     ListCell(database, DataBaseDlg::kRuleList, row, 2));
    return rows;
  }

  // "name:table/column" of each rule of the set.
  static std::vector<std::wstring> RuleLinks(const RuleSet& rules) {
    // Reads the rules directly on the calling thread, so it is used after the dialog has closed
    // and its user has been joined. The order is that of the set, which the comparisons rely on.
    std::vector<std::wstring> links;
    for (std::int32_t i = 0; i < rules.GetCount(); ++i)
      links.push_back(rules.GetRule(i)->name + L":" + rules.GetRule(i)->table + L"/" + rules.GetRule(i)->column);
    return links;
  }

  // Declared before servers_ and so destroyed after it: the driver configuration outlives the
  // servers.
  std::unique_ptr<OdbcDriverConfig> drivers_;
  // Null in the tests that work with SQLite alone.
  std::unique_ptr<DbServers> servers_;
};

TEST_F(DbUserPathTest, MariaDbFromConnectionToReopenedProject) {
  // The stages below build on one another through the project: the connection dialog writes the
  // settings, the table is created with them, its rows become the recipients, and saving comes
  // last, with the server already stopped. A stage cannot be moved without looking at what it
  // takes from the one before.
  StartIn(L"russian.xml", "mariadb");
  const std::wstring login = Utf8ToWide(servers_->User());
  const std::wstring password = Utf8ToWide(servers_->Password());
  const std::wstring port = std::to_wstring(servers_->Port("MARIADB_PORT"));
  // A second database on the server, so that the list shown by Browse must hold more than the one
  // that is chosen.
  servers_->AdminSql("mariadb", "CREATE DATABASE `архив`;");

  // The project database dialog: the connection described, a database chosen from the server's list.
  DataBaseDlg database(Window(), Languages(), Project());
  // The dialog gets a plain pointer, and the project goes on owning the set. It has to be given
  // before DoModal.
  database.ruleSet = Project().SettingsRecord->DatabaseRules.get();
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    keyboard.Prepare(L"Получатели" + password + login);
    if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
    ClickOn(keyboard, &database, DataBaseDlg::kConnection);
    auto* connect = WaitForDialog<CDbConnectDlg>(keyboard);
    if (!connect) return;
    // Position 3 of the kind list is MySQL, as the check for kDbMySql after the dialog confirms.
    ChooseEntry(keyboard, connect, CDbConnectDlg::kKindList, 3);
    TypeInto(keyboard, connect, CDbConnectDlg::kLogin, login);
    TypeInto(keyboard, connect, CDbConnectDlg::kPassword, L"wrong");
    // The address is written as numbers on purpose: MySQL clients take the name "localhost" to
    // mean the local socket and would then pass over the port typed next.
    TypeInto(keyboard, connect, CDbConnectDlg::kServer, L"127.0.0.1");
    TypeInto(keyboard, connect, CDbConnectDlg::kPort, port);
    // A refused login: the driver's words, an empty list, and the dialogs still answer.
    std::size_t before = Boxes();
    ClickOn(keyboard, connect, CDbConnectDlg::kBrowse);
    auto* load = WaitForDialog<DbLoadDlg>(keyboard);
    if (!load) return;
    // Compared without waiting, since the list dialog is already up: the message about the refused
    // login is expected to come before the empty list is shown.
    EXPECT_EQ(Boxes(), before + 1);
    EXPECT_NE(LastBox().text.find(L"Access denied"), std::wstring::npos) << WideToUtf8(LastBox().text);
    EXPECT_EQ(LastBox().text.find(password), std::wstring::npos);
    EXPECT_EQ(OnInterfaceThread<int>([&] { return static_cast<int>(ChoiceOf(load, 1002)->GetCount()); }), 0);
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(BackTo(keyboard, connect, load));
    // Typing has to replace what the field held. Were the text appended to "wrong", the second
    // Browse would be refused like the first.
    TypeInto(keyboard, connect, CDbConnectDlg::kPassword, password);
    ClickOn(keyboard, connect, CDbConnectDlg::kBrowse);
    load = WaitForDialog<DbLoadDlg>(keyboard);
    if (!load) return;
    // A missing name gives -1, and the assertion then ends the user's lambda before that number
    // could be used as a position.
    const int index = OnInterfaceThread<int>([&] { return ChoiceOf(load, 1002)->FindString("vellamora_test"); });
    ASSERT_GE(index, 0);
    EXPECT_GE(OnInterfaceThread<int>([&] { return ChoiceOf(load, 1002)->FindString(L"архив"); }), 0);
    EXPECT_EQ(Label(load, DbLoadDlg::kLabel), L"База данных:");
    ChooseEntry(keyboard, load, DbLoadDlg::kList, index);
    Screenshot(load, "db_load_dialog", L"russian.xml");
    ClickToClose(keyboard, load, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, connect, load));
    // The choice made in the list travels back to the connection dialog's field first; its OK
    // below is what hands the settings on.
    EXPECT_TRUE(WaitOnInterface([&] { return FieldValue(connect, CDbConnectDlg::kDatabase) == L"vellamora_test"; }));
    ClickToClose(keyboard, connect, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, &database, connect));
    // Open lists the tables: none yet.
    ClickOn(keyboard, &database, DataBaseDlg::kOpen);
    EXPECT_TRUE(WaitOnInterface([&] { return database.connection != nullptr; }));
    EXPECT_TRUE(IsEnabled(&database, DataBaseDlg::kTableList));
    // Escape ends the database dialog with Cancel, yet the project is expected to hold the new
    // connection afterwards. The settings are thus kept by the connection dialog's own OK and do
    // not depend on how the outer dialog ends.
    keyboard.PressKeySymbol(XK_Escape);
  });
  EXPECT_EQ(database.DoModal(), wxID_CANCEL);
  user.Join();
  // Comes after Join because the user's lambda reads database.connection as well; closing it
  // earlier would have two threads at the same pointer.
  database.CloseConnection();
  EXPECT_EQ(Database().kind, kDbMySql);
  EXPECT_EQ(Database().database, L"vellamora_test");
  EXPECT_EQ(Database().password, password);
  EXPECT_EQ(Database().port, servers_->Port("MARIADB_PORT"));

  // The table designed and created, as the database-rule dialog's create button does it.
  AddDbTableDlg designer(Window(), Languages());
  DesignRecipients(designer);
  std::wstring failure;
  // Fatal, because each later stage needs this table on the server.
  ASSERT_TRUE(CreateDesignedTable(Project().DatabaseLink, Database(), designer.Definition(), &failure))
      << WideToUtf8(failure);
  // The columns are joined in the order they were designed, so one string checks names, types and
  // order together. The closing line break belongs to the output of the SQL client.
  EXPECT_EQ(servers_->AdminSql("mariadb",
                               "SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ':', DATA_TYPE) ORDER BY ORDINAL_POSITION) "
                               "FROM information_schema.COLUMNS WHERE TABLE_NAME='Получатели'"),
            "Имя:varchar,Почта:char,Возраст:int,Дата:date\n");
  // Made again, the engine refuses: its words are shown.
  std::size_t before = Boxes();
  // The same definition a second time: the call must return false and put up exactly one message,
  // not one for each layer that sees the error.
  EXPECT_FALSE(CreateDesignedTable(Project().DatabaseLink, Database(), designer.Definition(), &failure));
  ASSERT_EQ(Boxes(), before + 1);
  EXPECT_NE(LastBox().text.find(L"already exists"), std::wstring::npos);
  // The values follow the designed order: name, mail, age, date. Борис has no date, so reading the
  // rows must also cope with a NULL.
  servers_->AdminSql("mariadb",
                     "INSERT INTO vellamora_test.`Получатели` VALUES ('Анна', 'anna@example.org', 30, '2024-03-05'),"
                     " ('Борис', 'boris@example.org', 41, NULL);");

  // The database dialog lists it and shows it in the table dialog.
  DataBaseDlg again(Window(), Languages(), Project());
  again.ruleSet = Project().SettingsRecord->DatabaseRules.get();
  UserThread viewer([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
    ClickOn(keyboard, &again, DataBaseDlg::kOpen);
    EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(&again, DataBaseDlg::kTableList) == L"Получатели"; }));
    // A second Open lists each table once.
    ClickOn(keyboard, &again, DataBaseDlg::kOpen);
    EXPECT_TRUE(WaitOnInterface([&] { return ChoiceOf(&again, 1002)->GetCount() == 1; }));
    Screenshot(&again, "db_database_dialog_open", L"russian.xml");
    // Four columns exist, but ShownRows compares the first two, hence the pairs of name and
    // address.
    ViewTable(keyboard, &again, L"Получатели", {{L"Анна", L"anna@example.org"}, {L"Борис", L"boris@example.org"}},
              L"russian.xml");
    keyboard.PressKeySymbol(XK_Escape);
  });
  EXPECT_EQ(again.DoModal(), wxID_CANCEL);
  viewer.Join();
  again.CloseConnection();

  // The add-table dialog takes it as the recipient table.
  AddTableDlg addTable(Window(), Languages(), Project());
  UserThread chooser([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<AddTableDlg>(keyboard)) return;
    MasterProject_Tab2* page =
        ChooseSource(keyboard, &addTable, MasterProject_Tab2::kSourceDatabase, MasterProject_Tab2::kBrowseDatabase);
    // The dialog was opened directly on the project, which already has the server's settings from
    // the first stage; the user therefore goes straight to the list of databases.
    ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
    auto* load = WaitForDialog<DbLoadDlg>(keyboard);
    if (!load) return;
    const int index = OnInterfaceThread<int>([&] { return ChoiceOf(load, 1002)->FindString("vellamora_test"); });
    ChooseEntry(keyboard, load, DbLoadDlg::kList, index);
    ClickToClose(keyboard, load, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, &addTable, load));
    EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(page, MasterProject_Tab2::kTableList) == L"Получатели"; }));
    EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), L"vellamora_test");
    Screenshot(&addTable, "db_add_table_database", L"russian.xml");
    ClickToClose(keyboard, &addTable, wxID_OK);
  });
  ASSERT_EQ(addTable.DoModal(), wxID_OK);
  chooser.Join();
  EXPECT_EQ(addTable.tableName, L"Получатели");
  EXPECT_EQ(Project().TableSourceKind, kSourceDatabaseTable);
  // The dialog records the choice of source, and fetching the rows is a separate step. The menu
  // command is not used here, so the test takes that step itself with what the dialog kept.
  const RecipientTableOutcome brought = BringRecipientTable(Project(), addTable.Kept());
  ASSERT_TRUE(brought.done) << WideToUtf8(brought.failure);
  ASSERT_EQ(Project().Recipients.GetRowCount(), 2);
  // Rows count from 0, so row 1 is the second one inserted.
  EXPECT_STREQ(Project().Recipients.GetCell(1, 0)->text, L"Борис");

  AddPattern();

  // A dead server: Open shows the driver's words and the dialog goes on.
  servers_->StopMariaDb();
  DataBaseDlg dead(Window(), Languages(), Project());
  dead.ruleSet = Project().SettingsRecord->DatabaseRules.get();
  UserThread deadUser([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
    const std::size_t boxes = Boxes();
    ClickOn(keyboard, &dead, DataBaseDlg::kOpen);
    // Here the message is waited for, because a connection to a stopped server fails in its own
    // time and no dialog appears that would mark the moment.
    EXPECT_TRUE(WaitOnInterface([&] { return Boxes() == boxes + 1; }));
    EXPECT_FALSE(LastBox().text.empty());
    EXPECT_EQ(LastBox().text.find(password), std::wstring::npos);
    // Asked on the interface thread after the message: the failed Open must have left the dialog
    // running, so that Escape below is what closes it.
    EXPECT_TRUE(OnInterfaceThread<bool>([&] { return dead.IsModal(); }));
    keyboard.PressKeySymbol(XK_Escape);
  });
  EXPECT_EQ(dead.DoModal(), wxID_CANCEL);
  deadUser.Join();

  auto reopened = SaveAndReopen(password);
  const DbConnectionSettings& kept = ProjectDatabaseSettings(*reopened);
  EXPECT_EQ(kept.kind, kDbMySql);
  EXPECT_EQ(kept.server, L"127.0.0.1");
  EXPECT_EQ(kept.login, login);
  EXPECT_EQ(kept.password, password);
  EXPECT_EQ(kept.database, L"vellamora_test");
  // Fatal, as the next line takes element 0.
  ASSERT_EQ(reopened->SettingsRecord->PatternFields->fields.size(), 1u);
  EXPECT_EQ(reopened->SettingsRecord->PatternFields->fields[0].Text1, L"Цена:");
  ASSERT_EQ(reopened->Recipients.GetRowCount(), 2);
  EXPECT_STREQ(reopened->Recipients.GetCell(0, 1)->text, L"anna@example.org");
}

TEST_F(DbUserPathTest, SqliteFileFromConnectionToReopenedProject) {
  StartIn(L"english.xml", "");
  Utf8Locale locale;
  const std::wstring file = Utf8ToWide((Home().Root() / "mailing.sqlite").string());

  // The designer first: the table is made in the file the connection will name.
  AddDbTableDlg designer(Window(), Languages());
  // The designer only collects the definition at this point. The table itself is made further
  // down, when the project knows which file to use.
  DesignRecipients(designer);

  AddTableDlg addTable(Window(), Languages(), Project());
  // Set by the user's thread and read by the test after Join.
  bool created = false;
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<AddTableDlg>(keyboard)) return;
    MasterProject_Tab2* page =
        ChooseSource(keyboard, &addTable, MasterProject_Tab2::kSourceDatabase, MasterProject_Tab2::kConnectionSettings);
    // The connection settings of the project: SQL Server's kind, whose driver here is SQLite's.
    ClickOn(keyboard, page, MasterProject_Tab2::kConnectionSettings);
    auto* connect = WaitForDialog<CDbConnectDlg>(keyboard);
    if (!connect) return;
    EXPECT_EQ(SelectedText(connect, CDbConnectDlg::kKindList), L"Microsoft SQL Server Database");
    // For this driver the database field takes the path of the file. The file does not hold the
    // table yet; that is created a few steps later, with the dialogs still open.
    TypeInto(keyboard, connect, CDbConnectDlg::kDatabase, file);
    Screenshot(connect, "db_connect_sqlite", L"english.xml");
    ClickToClose(keyboard, connect, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, &addTable, connect));
    EXPECT_TRUE(WaitOnInterface([&] { return FieldValue(page, MasterProject_Tab2::kDatabase) == file; }));
    // The table is created now, as the database-rule dialog would, while the page waits.
    created = OnInterfaceThread<bool>([&] {
      std::wstring failure;
      const bool made = CreateDesignedTable(Project().DatabaseLink, Database(), designer.Definition(), &failure);
      if (!made) ADD_FAILURE() << WideToUtf8(failure);
      return made;
    });
    // SQLite's file holds no databases to list: the choice comes back empty and the file stays.
    ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
    auto* load = WaitForDialog<DbLoadDlg>(keyboard);
    if (!load) return;
    EXPECT_EQ(OnInterfaceThread<int>([&] { return static_cast<int>(ChoiceOf(load, 1002)->GetCount()); }), 0);
    EXPECT_EQ(Label(load, DbLoadDlg::kLabel), L"Database:");
    EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return load->GetTitle().ToStdWstring(); }), L"Choose a database");
    Screenshot(load, "db_load_dialog", L"english.xml");
    // OK with nothing to choose. The field must keep the path, and the tables of that file are
    // listed all the same.
    ClickToClose(keyboard, load, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, &addTable, load));
    EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(page, MasterProject_Tab2::kTableList) == L"Получатели"; }));
    EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), file);
    ClickToClose(keyboard, &addTable, wxID_OK);
  });
  ASSERT_EQ(addTable.DoModal(), wxID_OK);
  user.Join();
  ASSERT_TRUE(created);
  EXPECT_EQ(Database().kind, kDbSqlServer);
  EXPECT_EQ(Database().database, file);

  DbLink link;
  // A copy, so that opening this extra connection works on settings of its own and leaves the
  // project's untouched.
  DbConnectionSettings settings = Database();
  auto connection = OpenOrFail(link, settings);
  ASSERT_NE(connection, nullptr);
  // Values are given as text whatever the column's type, "3" for the int column, and the column
  // Дата is left out. The row is inserted after the dialog has closed, so the one recipient found
  // below shows that the rows are read by BringRecipientTable and not while the table is being
  // chosen.
  ASSERT_TRUE(
      connection->InsertRow(L"Получатели", {L"Имя", L"Почта", L"Возраст"}, {L"Ёжик", L"ezhik@example.org", L"3"}));
  CloseDbConnection(link, *connection);
  const RecipientTableOutcome brought = BringRecipientTable(Project(), addTable.Kept());
  ASSERT_TRUE(brought.done) << WideToUtf8(brought.failure);
  ASSERT_EQ(Project().Recipients.GetRowCount(), 1);
  EXPECT_STREQ(Project().Recipients.GetCell(0, 0)->text, L"Ёжик");

  // The database dialog opens the file and lists the table.
  DataBaseDlg database(Window(), Languages(), Project());
  database.ruleSet = Project().SettingsRecord->DatabaseRules.get();
  UserThread lister([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
    ClickOn(keyboard, &database, DataBaseDlg::kOpen);
    EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(&database, DataBaseDlg::kTableList) == L"Получатели"; }));
    ViewTable(keyboard, &database, L"Получатели", {{L"Ёжик", L"ezhik@example.org"}}, L"english.xml");
    keyboard.PressKeySymbol(XK_Escape);
  });
  EXPECT_EQ(database.DoModal(), wxID_CANCEL);
  lister.Join();
  database.CloseConnection();

  AddPattern();
  // SQLite was connected without a password, so the search for it in clear text is skipped.
  auto reopened = SaveAndReopen(L"");
  EXPECT_EQ(ProjectDatabaseSettings(*reopened).database, file);
  EXPECT_EQ(ProjectDatabaseSettings(*reopened).kind, kDbSqlServer);
  ASSERT_EQ(reopened->SettingsRecord->PatternFields->fields.size(), 1u);
  EXPECT_EQ(reopened->SettingsRecord->PatternFields->fields[0].Text2, L"руб.");
  ASSERT_EQ(reopened->Recipients.GetRowCount(), 1);
}

TEST_F(DbUserPathTest, RowsChangedInTheRuleListReachTheRuleSetOnOkAndTheSavedProject) {
  StartIn(L"russian.xml", "");
  Utf8Locale locale;
  const std::wstring file = SqliteDatabase("почта.sqlite", {L"CREATE TABLE \"Письма\" (\"От\" TEXT, \"Тема\" TEXT)",
                                                            L"CREATE TABLE \"Архив\" (\"Кто\" TEXT, \"Дата\" TEXT)"});
  Database() = SqliteSettings(WideToUtf8(file));
  Project().SettingsRecord->DbCreate = 1;
  RuleSet& rules = *Project().SettingsRecord->DatabaseRules;
  // The first triple is spelled std::tuple so that the element type of the list can be deduced;
  // the others in plain braces are converted to it.
  for (auto [name, table, column] :
       {std::tuple{L"Отправитель", L"Письма", L"От"}, {L"Тема", L"Письма", L"Тема"}, {L"Кто", L"Архив", L"Кто"}}) {
    auto* rule = new CRule;
    rule->name = name;
    rule->table = table;
    rule->column = column;
    // The set holds the pointers themselves. For a rule that leaves the set the duty to delete it
    // passes on, as the end of this test shows.
    rules.AddRule(rule);
  }
  const std::vector<std::wstring> untouched = {L"Отправитель:Письма/От", L"Тема:Письма/Тема", L"Кто:Архив/Кто"};

  // Edited and deleted, then cancelled: the set stays as it was.
  DataBaseDlg cancelled(Window(), Languages(), Project());
  cancelled.ruleSet = &rules;
  UserThread canceller([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
    ClickOn(keyboard, &cancelled, DataBaseDlg::kOpen);
    // The rows appear when Open has been handled, one for each rule. Without the wait the click on
    // row 1 could meet an empty list.
    ASSERT_TRUE(WaitOnInterface([&] { return ListRows(&cancelled, DataBaseDlg::kRuleList) == 3; }));
    ClickRow(keyboard, &cancelled, DataBaseDlg::kRuleList, 1);
    ChooseTableColumn(keyboard, &cancelled, DataBaseDlg::kEditRow, L"Архив", L"Дата");
    ClickRow(keyboard, &cancelled, DataBaseDlg::kRuleList, 0);
    // The answer is queued before the click, because the question is answered the moment it is put
    // and there is no box for the keyboard to reach.
    Home().Notifications().QueueAnswer(kAnswerYes);
    ClickOn(keyboard, &cancelled, DataBaseDlg::kDeleteRow);
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&cancelled, DataBaseDlg::kRuleList) == 2; }));
    ClickToClose(keyboard, &cancelled, wxID_CANCEL);
  });
  EXPECT_EQ(cancelled.DoModal(), wxID_CANCEL);
  canceller.Join();
  cancelled.CloseConnection();
  // An edited and a deleted row must both have stayed inside the dialog: the set still has three
  // rules, and "Тема" still points to Письма/Тема.
  EXPECT_EQ(RuleLinks(rules), untouched);

  DataBaseDlg database(Window(), Languages(), Project());
  database.ruleSet = &rules;
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
    ClickOn(keyboard, &database, DataBaseDlg::kOpen);
    ASSERT_TRUE(WaitOnInterface([&] { return ListRows(&database, DataBaseDlg::kRuleList) == 3; }));
    EXPECT_EQ(RuleRows(&database),
              (std::vector<std::wstring>{L"Письма/От/Отправитель", L"Письма/Тема/Тема", L"Архив/Кто/Кто"}));
    // Edit: the rule "Тема" is to fill Архив.Дата.
    ClickRow(keyboard, &database, DataBaseDlg::kRuleList, 1);
    // The table changes together with the column. The row keeps its place and its rule, so
    // "Письма/Тема/Тема" becomes "Архив/Дата/Тема".
    ChooseTableColumn(keyboard, &database, DataBaseDlg::kEditRow, L"Архив", L"Дата");
    EXPECT_EQ(ListCell(&database, DataBaseDlg::kRuleList, 1, 0), L"Архив");
    EXPECT_EQ(ListCell(&database, DataBaseDlg::kRuleList, 1, 1), L"Дата");
    // Delete answered No keeps the row, Yes takes it.
    ClickRow(keyboard, &database, DataBaseDlg::kRuleList, 0);
    std::size_t before = Boxes();
    Home().Notifications().QueueAnswer(kAnswerNo);
    ClickOn(keyboard, &database, DataBaseDlg::kDeleteRow);
    // Waiting for the question proves that it was asked; the row count alone would be 3 before the
    // click as well.
    EXPECT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
    EXPECT_EQ(ListRows(&database, DataBaseDlg::kRuleList), 3);
    Home().Notifications().QueueAnswer(kAnswerYes);
    ClickOn(keyboard, &database, DataBaseDlg::kDeleteRow);
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&database, DataBaseDlg::kRuleList) == 2; }));
    EXPECT_EQ(LastBox().text, Section(L"database").GetLangText(42));
    // Add: a row of its own, with no rule yet.
    ChooseTableColumn(keyboard, &database, DataBaseDlg::kAddRow, L"Письма", L"Тема");
    // Row 0, Письма/От, is gone, the others have moved up, and the added row stands last with an
    // empty rule name.
    EXPECT_EQ(RuleRows(&database), (std::vector<std::wstring>{L"Архив/Дата/Тема", L"Архив/Кто/Кто", L"Письма/Тема/"}));
    // The rule list's choice gives the added row a rule, which takes the row's table and column.
    ClickRow(keyboard, &database, DataBaseDlg::kRuleList, 2);
    ClickOn(keyboard, &database, DataBaseDlg::kRules);
    auto* list = WaitForDialog<CListRulesDlg>(keyboard);
    if (!list) return;
    // Three rules are offered although "Отправитель" has lost its row: deleting a row does not
    // take the rule out of the set while the dialog is open.
    ASSERT_TRUE(WaitOnInterface([&] { return ListRows(list, CListRulesDlg::kList) == 3; }));
    EXPECT_EQ(ListCell(list, CListRulesDlg::kList, 2, 0), L"Кто");
    // "Кто" already belongs to row 1, Архив/Кто. Giving it to row 2 as well makes two rows claim
    // one rule, and the result after OK shows which of them counts.
    ClickRow(keyboard, list, CListRulesDlg::kList, 2);
    ClickToClose(keyboard, list, CListRulesDlg::kChoose);
    EXPECT_TRUE(BackTo(keyboard, &database, list));
    EXPECT_TRUE(WaitOnInterface([&] { return ListCell(&database, DataBaseDlg::kRuleList, 2, 2) == L"Кто"; }));
    Screenshot(&database, "db_database_dialog_rows", L"russian.xml");
    ClickToClose(keyboard, &database, wxID_OK);
  });
  EXPECT_EQ(database.DoModal(), wxID_OK);
  user.Join();
  database.CloseConnection();
  // Traced through: "Тема" was edited to Архив/Дата. "Кто" stands in row 1 with Архив/Кто and in
  // row 2 with Письма/Тема; the later row decides, and the rule is in the set once. "Отправитель"
  // has no row left and drops out.
  const std::vector<std::wstring> kept = {L"Тема:Архив/Дата", L"Кто:Письма/Тема"};
  EXPECT_EQ(RuleLinks(rules), kept);
  ASSERT_EQ(database.leftRules.size(), 1u);
  EXPECT_EQ(database.leftRules[0]->name, L"Отправитель");
  // Rules without a row are handed out through leftRules and are no longer in the set, so the
  // caller must delete them.
  for (CRule* rule : database.leftRules) delete rule;

  auto reopened = SaveAndReopen(L"");
  // Compared with the same list as before saving: the links and their order must survive the file.
  EXPECT_EQ(RuleLinks(*reopened->SettingsRecord->DatabaseRules), kept);
}

TEST_F(DbUserPathTest, OpenOnADatabaseWithoutTablesAsksTheDriverNothing) {
  StartIn(L"english.xml", "mariadb");
  Utf8Locale locale;
  const std::wstring sqlite = SqliteDatabase("empty.sqlite", {});
  // The same steps for both engines in one project: the settings are replaced at the start of each
  // round, and the connection is closed at its end.
  for (const DbConnectionSettings& settings : {MariaDbSettings(*servers_), SqliteSettings(WideToUtf8(sqlite))}) {
    SCOPED_TRACE(settings.kind);
    Database() = settings;
    DataBaseDlg database(Window(), Languages(), Project());
    database.ruleSet = Project().SettingsRecord->DatabaseRules.get();
    // Taken before the dialog opens and compared after the connection is closed, so a message from
    // any step in between, closing included, fails the test.
    const std::size_t boxes = Boxes();
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
      ClickOn(keyboard, &database, DataBaseDlg::kOpen);
      // An empty table list would look the same before Open was handled. The connection is the
      // sign that it has been, and only then do the zero counts mean something.
      EXPECT_TRUE(WaitOnInterface([&] { return database.connection != nullptr; }));
      EXPECT_TRUE(IsEnabled(&database, DataBaseDlg::kTableList));
      EXPECT_EQ(OnInterfaceThread<int>([&] { return static_cast<int>(ChoiceOf(&database, 1002)->GetCount()); }), 0);
      EXPECT_EQ(ListRows(&database, DataBaseDlg::kRuleList), 0);
      ClickToClose(keyboard, &database, wxID_CANCEL);
    });
    EXPECT_EQ(database.DoModal(), wxID_CANCEL);
    user.Join();
    database.CloseConnection();
    // LastBox() is reached only when the count has grown, since it needs at least one message.
    EXPECT_EQ(Boxes(), boxes) << (Boxes() > boxes ? WideToUtf8(LastBox().text) : "");
  }
}

// The id of the one-line prompt's text field.
int PromptFieldId(wxDialog* prompt) {
  // The id is looked up at run time among the prompt's children, on the interface thread that owns
  // them. The first text control wins; without one the result is wxID_NONE.
  return OnInterfaceThread<int>([prompt] {
    for (wxWindow* child : prompt->GetChildren())
      if (wxDynamicCast(child, wxTextCtrl)) return child->GetId();
    return static_cast<int>(wxID_NONE);
  });
}

TEST_F(DbUserPathTest, OpenAfterARefusedLoginAndCreateThroughTheWindow) {
  StartIn(L"russian.xml", "mariadb");
  const std::wstring password = Utf8ToWide(servers_->Password());
  servers_->AdminSql("mariadb", "CREATE DATABASE `архив`; CREATE TABLE vellamora_test.`Письма` (id INT);");
  Database() = MariaDbSettings(*servers_);
  // The settings are complete but for the password, so the first refusal comes from the login and
  // not from the address or the database name.
  Database().password = L"wrong";
  const LangWindow texts = Section(L"database");
  // The backtick is MySQL's quote for names. Inside a quoted name it must be doubled,
  // `рас``сылка`, or the name would end after "рас". The query at the end of the test expects it
  // back as a single character.
  const std::wstring made = L"рас`сылка";

  DataBaseDlg database(Window(), Languages(), Project());
  database.ruleSet = Project().SettingsRecord->DatabaseRules.get();
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    keyboard.Prepare(made + L"архив");
    if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
    // A refused login: the driver's words, no password, and the dialog goes on.
    std::size_t before = Boxes();
    ClickOn(keyboard, &database, DataBaseDlg::kOpen);
    ASSERT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
    EXPECT_NE(LastBox().text.find(L"Access denied"), std::wstring::npos) << WideToUtf8(LastBox().text);
    EXPECT_EQ(LastBox().text.find(L"wrong"), std::wstring::npos);
    EXPECT_EQ(database.connection, nullptr);
    // The same refusal for Create: its warning carries the driver's words too.
    ClickOn(keyboard, &database, DataBaseDlg::kCreate);
    auto* prompt = WaitForDialog<wxTextEntryDialog>(keyboard);
    if (!prompt) return;
    EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return prompt->GetTitle().ToStdWstring(); }),
              texts.GetLangText(16));
    TypeInto(keyboard, prompt, PromptFieldId(prompt), L"архив");
    // Counted again here, after the refused Open has added its own message.
    before = Boxes();
    ClickToClose(keyboard, prompt, wxID_OK);
    // A refused login gives Create one box, with text 18 as its caption and the driver's words as
    // its message. A refused CREATE DATABASE, further down, gives two boxes, and there text 18 is
    // the message of the second.
    ASSERT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
    EXPECT_EQ(LastBox().caption, texts.GetLangText(18));
    EXPECT_NE(LastBox().text.find(L"Access denied"), std::wstring::npos) << WideToUtf8(LastBox().text);
    EXPECT_EQ(Database().database, L"vellamora_test") << "a database not made is not named";

    // With the right password Open lists the table.
    OnInterfaceThread<bool>([&] {
      Database().password = password;
      return true;
    });
    ClickOn(keyboard, &database, DataBaseDlg::kOpen);
    EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(&database, DataBaseDlg::kTableList) == L"Письма"; }));

    // Create: the name asked for, quoted for the server, and the project's database from then on.
    ClickOn(keyboard, &database, DataBaseDlg::kCreate);
    prompt = WaitForDialog<wxTextEntryDialog>(keyboard);
    if (!prompt) return;
    TypeInto(keyboard, prompt, PromptFieldId(prompt), made);
    Screenshot(prompt, "db_create_prompt", L"russian.xml");
    before = Boxes();
    ClickToClose(keyboard, prompt, wxID_OK);
    ASSERT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
    EXPECT_EQ(LastBox().text, texts.GetLangText(19));
    EXPECT_EQ(LastBox().caption, texts.GetLangText(20));
    // Success switches the project to the new database. The next attempt must fail without
    // touching this name.
    EXPECT_EQ(Database().database, made);

    // A database of that name already there: the engine's words, then the warning; the name stays.
    ClickOn(keyboard, &database, DataBaseDlg::kCreate);
    prompt = WaitForDialog<wxTextEntryDialog>(keyboard);
    if (!prompt) return;
    // This database was made by the administrator at the start of the test, so the server refuses
    // the name.
    TypeInto(keyboard, prompt, PromptFieldId(prompt), L"архив");
    before = Boxes();
    ClickToClose(keyboard, prompt, wxID_OK);
    ASSERT_TRUE(WaitOnInterface([&] { return Boxes() == before + 2; }));
    // One copy of the list is taken, so both messages are looked up in the same state:
    // boxes[before] is the engine's, boxes[before + 1] the warning.
    const auto boxes = Home().Notifications().Messages();
    EXPECT_NE(boxes[before].text.find(L"exists"), std::wstring::npos) << WideToUtf8(boxes[before].text);
    EXPECT_EQ(boxes[before + 1].text, texts.GetLangText(18));
    EXPECT_EQ(Database().database, made);
    // Still usable: Open reaches the database made, which has no tables.
    ClickOn(keyboard, &database, DataBaseDlg::kOpen);
    // Both conditions are needed: an empty list alone would not tell whether Open had reached the
    // server.
    EXPECT_TRUE(WaitOnInterface([&] { return ChoiceOf(&database, 1002)->GetCount() == 0 && database.connection; }));
    EXPECT_TRUE(OnInterfaceThread<bool>([&] { return database.IsModal(); }));
    Screenshot(&database, "db_database_dialog_created", L"russian.xml");
    ClickToClose(keyboard, &database, wxID_CANCEL);
  });
  EXPECT_EQ(database.DoModal(), wxID_CANCEL);
  user.Join();
  database.CloseConnection();
  EXPECT_EQ(servers_->AdminSql("mariadb",
                               "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME "
                               "LIKE 'рас%'"),
            "рас`сылка\n");
}

// The main window's Add table command: what the page's database buttons
// wrote into the project while the dialog was open goes again with Cancel,
// and stays with OK, the project then marked as changed.
TEST_F(DbUserPathTest, AddTableKeepsTheDatabaseButtonsChangesOnlyWithOk) {
  StartIn(L"russian.xml", "");
  Utf8Locale locale;
  const std::wstring file = Utf8ToWide((Home().Root() / "адреса.sqlite").string());
  {
    // The file is filled through a link of its own and closed at the end of the block, before the
    // program comes to it.
    DbLink link;
    DbConnectionSettings settings = SqliteSettings(Home().Root() / "адреса.sqlite");
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE \"Получатели\" (\"Имя\" VARCHAR(60), \"Почта\" VARCHAR(80))"));
    ASSERT_TRUE(connection->InsertRow(L"Получатели", {L"Имя", L"Почта"}, {L"Ёжик", L"ezhik@example.org"}));
    CloseDbConnection(link, *connection);
  }
  CProject& project = Project();
  // The earlier connection names another file, and its login and password differ from the usual
  // empty ones, so a value that is not put back after Cancel shows.
  Database() = SqliteSettings(Home().Root() / "прежняя.sqlite");
  Database().login = L"anna";
  Database().password = L"secret";
  project.TableSourceKind = kSourceListFile;
  project.TableSourcePath = Utf8ToWide((Home().Root() / "прежний.lst").string());
  project.TableSourceTable.clear();
  project.TableSourceConnection.clear();
  // The first line gives the column names, so this text makes one recipient, Ann, and the row
  // count of 1 is the mark of the old table.
  LoadRecipientTable(project.Recipients, "Name;EMail\r\nAnn;ann@x.ru\r\n", L";", false, -1, -1);
  // Both flags are set to the state "nothing to save", so that a change made by the command can be
  // told from one made while preparing.
  project.Saved = 1;
  project.TableChanged = 0;
  // Database() returns a reference, so the type here is spelled without one to take a copy. With a
  // reference the later comparison would hold the settings against themselves.
  const DbConnectionSettings settingsBefore = Database();
  const RecipientSourceSnapshot before = SnapshotRecipientSource(project);

  // The connection described anew (another file, another login), the file's tables listed, then the end given.
  auto changeConnectionThenEnd = [&](int end) {
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(file + L"boris");
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      // The dialog may be null here; ChooseSource passes that on, and the page is what gets
      // checked.
      MasterProject_Tab2* page =
          ChooseSource(keyboard, dialog, MasterProject_Tab2::kSourceDatabase, MasterProject_Tab2::kConnectionSettings);
      if (!page) return;
      ClickOn(keyboard, page, MasterProject_Tab2::kConnectionSettings);
      auto* connect = WaitForDialog<CDbConnectDlg>(keyboard);
      if (!connect) return;
      // Login and database are typed and the password is not, which is why "secret" must still be
      // there after OK.
      TypeInto(keyboard, connect, CDbConnectDlg::kLogin, L"boris");
      TypeInto(keyboard, connect, CDbConnectDlg::kDatabase, file);
      ClickToClose(keyboard, connect, wxID_OK);
      EXPECT_TRUE(BackTo(keyboard, dialog, connect));
      ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
      auto* load = WaitForDialog<DbLoadDlg>(keyboard);
      if (!load) return;
      ClickToClose(keyboard, load, wxID_OK);
      EXPECT_TRUE(BackTo(keyboard, dialog, load));
      EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(page, MasterProject_Tab2::kTableList) == L"Получатели"; }));
      // The buttons work on the project itself while the dialog is open.
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return Database().database; }), file);
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return project.TableSourceConnection; }), file);
      if (end == wxID_CANCEL) Screenshot(dialog, "add_table_cancel", L"russian.xml");
      ClickToClose(keyboard, dialog, end);
    });
    // Comes back after the dialog has closed and the command has finished, so the project can be
    // examined right after Join.
    Command(kCmdAddTable);
    user.Join();
  };

  changeConnectionThenEnd(wxID_CANCEL);
  EXPECT_EQ(Database().database, settingsBefore.database);
  EXPECT_EQ(Database().login, L"anna");
  // The single fields above give readable failures; the comparison of the whole covers the
  // settings not named there.
  EXPECT_TRUE(Database() == settingsBefore);
  EXPECT_TRUE(SnapshotRecipientSource(project) == before);
  EXPECT_EQ(project.TableSourceKind, kSourceListFile);
  EXPECT_TRUE(project.TableSourceConnection.empty());
  ASSERT_EQ(project.Recipients.GetRowCount(), 1);
  EXPECT_STREQ(project.Recipients.GetCell(0, 0)->text, L"Ann");
  EXPECT_EQ(project.Saved, 1);
  EXPECT_EQ(project.TableChanged, 0);

  changeConnectionThenEnd(wxID_OK);
  EXPECT_EQ(Database().database, file);
  EXPECT_EQ(Database().login, L"boris");
  EXPECT_EQ(Database().password, L"secret");
  EXPECT_EQ(project.TableSourceConnection, file);
  EXPECT_EQ(project.TableSourceKind, kSourceDatabaseTable);
  EXPECT_EQ(project.TableSourceTable, L"Получатели");
  ASSERT_EQ(project.Recipients.GetRowCount(), 1);
  EXPECT_STREQ(project.Recipients.GetCell(0, 0)->text, L"Ёжик");
  // OK turns both flags round: the project is no longer saved, and its recipient table is a new
  // one.
  EXPECT_EQ(project.Saved, 0);
  EXPECT_EQ(project.TableChanged, 1);

  // OK with a list file that is not there: the table stays, but the project took the new source and must be saved.
  project.Saved = 1;
  project.TableChanged = 0;
  const std::wstring missing = Utf8ToWide((Home().Root() / "нет.lst").string());
  const std::size_t boxes = Boxes();
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    keyboard.Prepare(missing);
    auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
    MasterProject_Tab2* page =
        ChooseSource(keyboard, dialog, MasterProject_Tab2::kSourceList, MasterProject_Tab2::kListPath);
    if (!page) return;
    TypeInto(keyboard, page, MasterProject_Tab2::kListPath, missing);
    ClickToClose(keyboard, dialog, wxID_OK);
  });
  Command(kCmdAddTable);
  user.Join();
  // One message for the file that cannot be read, and the rows of the database table remain
  // although kind and path already name the list.
  EXPECT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(project.TableSourceKind, kSourceListFile);
  EXPECT_EQ(project.TableSourcePath, missing);
  EXPECT_STREQ(project.Recipients.GetCell(0, 0)->text, L"Ёжик");
  EXPECT_EQ(project.TableChanged, 0);
  EXPECT_EQ(project.Saved, 0);
}

}  // namespace

// A data source of the user's odbc.ini named unlike its database, on the
// project's PostgreSQL, in both languages: typed into the connection dialog,
// its server's databases listed by Load. Cancel there keeps the data source
// and lists the tables of its own database; another database chosen is
// reached through the data source, the field naming both. The chosen table
// becomes the recipient table and the mailing reaches each of its rows
// through the real Postfix. Before, the chosen database's name replaced the
// data source's in the field, and the next connection went to the local
// socket and failed.
TEST_F(DbUserPathTest, ADataSourceNamedUnlikeItsDatabaseReachesTheDatabaseChosenWhoseRowsAreMailed) {
  const std::vector<std::pair<std::wstring, std::wstring>> recipients = {
      {L"Анна Петрова", L"anna@example.test"}, {L"Борис", L"boris@example.test"}, {L"Ёлка", L"elka@example.test"}};
  const std::wstring dataSource = L"АдресаКлиентов";
  // The expected text is built by the program's own function from the data source and the
  // database, so the test does not fix how the two are joined.
  const std::wstring chosen = DataSourceDatabaseText({dataSource, L"рассылка"});
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    // Only the home is made here, not the program started as in StartIn: the panel setting, the
    // drivers, the data source and the project file must be in place before StartOpening runs it.
    MakeHome(language);
    // The report panel shown, where the mailing tells its progress.
    WriteUserNumber(L"ViewPanel", 1);
    Utf8Locale locale;
    const MailServers& mail = StartMailServers();
    drivers_ = std::make_unique<OdbcDriverConfig>(Home().Root() / "odbc",
                                                  std::vector<OdbcDriverEntry>{DebianOdbcDriver("PostgreSQL Unicode")});
    servers_ = std::make_unique<DbServers>(Home().Root() / "servers", "postgres");
    // Written after the server is up, because the entry describes how to reach that server.
    drivers_->WriteDataSources({PostgresDataSource(WideToUtf8(dataSource), *servers_)});
    // The data source's own database holds a table of its own; the mailing's rows are in another database.
    servers_->AdminSql("postgres", "SET ROLE " + servers_->User() + "; CREATE TABLE \"Свои\" (x INT);");
    // PostgreSQL accepts an encoding that differs from the template's only with template0, so
    // naming it makes UTF8 possible whatever the server's default is.
    servers_->AdminSql(
        "postgres", "CREATE DATABASE \"рассылка\" OWNER " + servers_->User() + " ENCODING 'UTF8' TEMPLATE template0;");
    {
      // This connection goes to the server directly and not through the data source, so preparing
      // the rows does not depend on what the test is about to check.
      DbConnectionSettings settings = PostgresSettings(*servers_);
      settings.database = L"рассылка";
      DbLink link;
      auto connection = OpenOrFail(link, settings);
      ASSERT_NE(connection, nullptr);
      ASSERT_TRUE(connection->Execute(L"CREATE TABLE \"Получатели\" (\"Name\" TEXT, \"EMail\" VARCHAR(80))"));
      for (const auto& [name, address] : recipients)
        ASSERT_TRUE(connection->InsertRow(L"Получатели", {L"Name", L"EMail"}, {name, address}));
      CloseDbConnection(link, *connection);
    }
    const auto file = Home().Root() / "mailing.vdx";
    // The project starts with one old recipient who must not be mailed. The three rows taken from
    // the database have to replace it.
    SaveMailing(file, {{L"Прежний", L"old@example.test"}},
                [&](CProjectSettings& s) { SendUtf8ToTestPostfix(s, mail); });
    // A fatal assertion inside a helper ends just the helper. The macro carries it over, so the
    // test stops here instead of going on without an open project.
    ASSERT_NO_FATAL_FAILURE(StartOpening(file));

    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(dataSource);
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      MasterProject_Tab2* page =
          ChooseSource(keyboard, dialog, MasterProject_Tab2::kSourceDatabase, MasterProject_Tab2::kConnectionSettings);
      if (!page) return;
      ClickOn(keyboard, page, MasterProject_Tab2::kConnectionSettings);
      auto* connect = WaitForDialog<CDbConnectDlg>(keyboard);
      if (!connect) return;
      TypeInto(keyboard, connect, CDbConnectDlg::kDatabase, dataSource);
      ClickToClose(keyboard, connect, wxID_OK);
      EXPECT_TRUE(BackTo(keyboard, dialog, connect));
      EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), dataSource);

      // Load lists the databases of the data source's server; Cancel keeps the
      // data source and lists the tables of its own database.
      ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
      auto* load = WaitForDialog<DbLoadDlg>(keyboard);
      if (!load) return;
      // The position found here is used again at the second Load, so both lists must give the
      // databases in the same order.
      const int index =
          OnInterfaceThread<int>([&] { return ChoiceOf(load, DbLoadDlg::kList)->FindString(L"рассылка"); });
      ASSERT_GE(index, 0);
      EXPECT_GE(OnInterfaceThread<int>(
                    [&] { return ChoiceOf(load, DbLoadDlg::kList)->FindString(Utf8ToWide(servers_->Database())); }),
                0);
      keyboard.PressKeySymbol(XK_Escape);
      EXPECT_TRUE(BackTo(keyboard, dialog, load));
      // The table "Свои" exists only in the data source's own database, so seeing it tells which
      // database was reached after Escape.
      EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(page, MasterProject_Tab2::kTableList) == L"Свои"; }));
      EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), dataSource);

      // Another database chosen is reached through the data source.
      ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
      load = WaitForDialog<DbLoadDlg>(keyboard);
      if (!load) return;
      ChooseEntry(keyboard, load, DbLoadDlg::kList, index);
      Screenshot(load, "db_load_data_source", language);
      ClickToClose(keyboard, load, wxID_OK);
      EXPECT_TRUE(BackTo(keyboard, dialog, load));
      // "Получатели" exists only in the chosen database. With the field check below this shows
      // both that the connection moved there and that the data source's name was kept.
      EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(page, MasterProject_Tab2::kTableList) == L"Получатели"; }))
          << WideToUtf8(SelectedText(page, MasterProject_Tab2::kTableList));
      EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), chosen);
      Screenshot(dialog, "add_table_data_source", language);
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    Command(kCmdAddTable);
    user.Join();
    // Expectations that failed on the user's thread do not stop the test by themselves. It ends
    // here rather than sending a mailing from a wrong table and waiting for letters that cannot
    // come.
    ASSERT_FALSE(HasFailure()) << ProgramAccount();
    EXPECT_EQ(Database().database, chosen);
    EXPECT_EQ(Project().TableSourceConnection, chosen);
    EXPECT_EQ(Project().TableSourceTable, L"Получатели");
    ASSERT_EQ(Project().Recipients.GetRowCount(), 3);
    for (int row = 0; row < 3; ++row)
      EXPECT_STREQ(Project().Recipients.GetCell(row, 0)->text, recipients[static_cast<std::size_t>(row)].first.c_str());

    // The mailing reaches every row's address.
    Command(kCmdSend);
    // Both conditions matter: the letters may have arrived while the job is still finishing, and
    // the program is closed further down.
    ASSERT_TRUE(PumpUntil([&] { return mail.DeliveredCount() >= recipients.size() && !App().mailJobs.IsRunning(); },
                          std::chrono::seconds(90)))
        << MailingAccount(mail);
    const auto delivered = mail.WaitForMessages(recipients.size());
    // Checked after the wait for messages, so a letter too many fails as well as one too few.
    ASSERT_EQ(delivered.size(), recipients.size());
    ExpectEachLetterOnce(delivered, recipients, Home().Root());
    // The program is closed before its server goes, the same order as in TearDown, and the next
    // language then begins with a new home and new servers.
    Close();
    servers_.reset();
  }
}
