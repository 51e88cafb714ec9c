// The Add table dialog's database road as a new user takes it, against the
// tests' own MariaDB and PostgreSQL reached through data sources of the
// user's odbc.ini named unlike their databases, the connection dialog's kind
// left as it comes: the table list holds the tables of the database the data
// source names, the first of them chosen, and OK brings that one in; an OK
// that cannot connect says why in the interface language, naming the data
// source and giving the driver's words, and keeps the dialog open with the
// user's entries to be mended; an OK without a table is refused in the
// wizard's words before the driver is asked anything. Neither changes the
// project or its recipients.
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "datasource/RecipientTableSource.h"
#include "datasource/ui/AddTableDlg.h"
#include "datasource/ui/CDbConnectDlg.h"
#include "datasource/ui/DbLoadDlg.h"
#include "datasource/ui/MasterProject_Tab2.h"
#include "foundation/ProgramTexts.h"
#include "foundation/Services.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/WxNotifier.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/ui/DbDialogDriver.h"
#include "support/ui/RunningProgram.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

const std::wstring kMariaSource = L"crm_maria";
const std::wstring kPostgresSource = L"crm_pg";
const std::wstring kTable = L"Клиенты";
using Rows = std::vector<std::vector<std::wstring>>;
const Rows kServerRows = {{L"Анна Петрова", L"anna@example.test"}, {L"Борис", L"boris@example.test"}};

// The program's own boxes on the screen while it lives, each also kept by
// the recorder of the test's home, which takes them back after.
class ShownBoxes : public WxNotifier {
 public:
  explicit ShownBoxes(TestHome& home) : home_(home) {
    InstallServices({this, &home_.Registry(), &home_.TestPaths(), &home_.TestClock()});
  }
  ~ShownBoxes() override {
    InstallServices({&home_.Notifications(), &home_.Registry(), &home_.TestPaths(), &home_.TestClock()});
  }
  ShownBoxes(const ShownBoxes&) = delete;
  ShownBoxes& operator=(const ShownBoxes&) = delete;

 protected:
  int ShowOnInterfaceThread(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
    home_.Notifications().ShowMessage(text, caption, flags);
    return WxNotifier::ShowOnInterfaceThread(text, caption, flags);
  }

 private:
  TestHome& home_;
};

// On the user's thread: the box a step opened, once it is on the screen,
// kept as a picture and answered with Return; false when none came within the
// bound, or it stayed after the key (then it is closed, the test never held).
bool AnswerBox(XKeyboard& keyboard, const std::string& picture) {
  ShownBox box;
  // Its frame read, and the keyboard given to it, once the window manager has placed it.
  if (!WaitOnInterface([&] { return (box = BoxOnScreen()).placed; })) return false;
  SaveScreenAreaOnceDrawn(picture, box.area);
  keyboard.Focus(box.window);
  keyboard.PressKeySymbol(XK_Return);
  if (WaitOnInterface([] { return BoxOnScreen().window == 0; }, std::chrono::seconds(20))) return true;
  AnswerLeftBoxes();
  return false;
}

std::string Short(const std::wstring& language) { return WideToUtf8(language.substr(0, 2)); }

class AddTableDatabaseTest : public RunningProgramTest {
 protected:
  // The program in the language with a mailing of one recipient open, the
  // servers, Debian's drivers, and a data source on each server whose name
  // is not its database's.
  void StartWith(const std::wstring& language) {
    servers_.reset();
    drivers_.reset();
    MakeHome(language);
    // The report panel shown, which the opened project's window waits for.
    WriteUserNumber(L"ViewPanel", 1);
    drivers_ = std::make_unique<OdbcDriverConfig>(
        Home().Root() / "odbc",
        std::vector<OdbcDriverEntry>{DebianOdbcDriver("MariaDB Unicode"), DebianOdbcDriver("PostgreSQL Unicode"),
                                     DebianOdbcDriver("SQLite3")});
    servers_ = std::make_unique<DbServers>(Home().Root() / "servers", "all");
    drivers_->WriteDataSources({MariaDbDataSource(WideToUtf8(kMariaSource), *servers_),
                                PostgresDataSource(WideToUtf8(kPostgresSource), *servers_)});
    const auto file = Home().Root() / "mailing.vdx";
    SaveMailing(file, {{L"Прежний", L"old@example.test"}}, [](CProjectSettings&) {});
    ASSERT_NO_FATAL_FAILURE(StartOpening(file));
    ASSERT_EQ(Project().Saved, 1);
  }
  void TearDown() override {
    RunningProgramTest::TearDown();
    servers_.reset();
    drivers_.reset();
  }

  // The recipients' table on both servers, in the database each data source names.
  void MakeServerTables() {
    servers_->AdminSql("mariadb", "CREATE TABLE " + servers_->Database() +
                                      ".`Клиенты` (`Имя` TEXT, `Почта` TEXT); INSERT INTO " + servers_->Database() +
                                      ".`Клиенты` VALUES ('Анна Петрова', 'anna@example.test'), ('Борис', "
                                      "'boris@example.test');");
    servers_->AdminSql("postgres", "SET ROLE " + servers_->User() +
                                       "; CREATE TABLE \"Клиенты\" (\"Имя\" TEXT, \"Почта\" TEXT); INSERT INTO "
                                       "\"Клиенты\" VALUES ('Анна Петрова', 'anna@example.test'), ('Борис', "
                                       "'boris@example.test');");
  }

  void Command(int command) {
    Window()->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(command)));
    ASSERT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
  }
  CProject& Project() { return *App().project; }
  std::size_t Boxes() { return Home().Notifications().Count(); }
  RecordedMessage LastBox() { return Home().Notifications().Messages().back(); }
  std::wstring Caption() { return Section(L"masterproject").GetLangText(1); }

  // The first two cells of each recipient of the project, and the first cell of each row the main window lists.
  Rows Recipients() {
    return OnInterfaceThread<Rows>([this] {
      Rows rows;
      const CTable& table = Project().Recipients;
      for (int r = 0; r < table.GetRowCount(); ++r) {
        std::vector<std::wstring> row;
        for (int c = 0; c < 2; ++c) {
          const CTableCell* cell = table.GetCell(r, c);
          row.push_back(cell && cell->text ? cell->text : L"");
        }
        rows.push_back(row);
      }
      return rows;
    });
  }
  std::vector<std::wstring> ListedNames() {
    return OnInterfaceThread<std::vector<std::wstring>>([this] {
      std::vector<std::wstring> names;
      wxListCtrl* list = static_cast<CorvantMainTab1*>(Window()->Page(0))->RecipientList();
      for (long r = 0; r < list->GetItemCount(); ++r) names.push_back(list->GetItemText(r).ToStdWstring());
      return names;
    });
  }
  // Saved, table changed, source kind and table, as the project has them.
  std::vector<std::int64_t> ProjectState() {
    return OnInterfaceThread<std::vector<std::int64_t>>([this] {
      return std::vector<std::int64_t>{Project().Saved, Project().TableChanged, Project().TableSourceKind,
                                       static_cast<std::int64_t>(Project().TableSourceTable.size())};
    });
  }

  // On the user's thread: the Add table dialog with the database source chosen; null without one.
  static std::pair<AddTableDlg*, MasterProject_Tab2*> DatabaseSource(XKeyboard& keyboard) {
    auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
    if (!dialog) return {nullptr, nullptr};
    MasterProject_Tab2* page = &dialog->Page();
    ClickOn(keyboard, page, MasterProject_Tab2::kSourceDatabase);
    EXPECT_TRUE(WaitOnInterface([&] { return IsEnabled(page, MasterProject_Tab2::kConnectionSettings); }));
    return {dialog, page};
  }
  // The connection dialog run from the page: the data source typed as the
  // database and the password given, the kind left as it comes.
  static void Connect(XKeyboard& keyboard, AddTableDlg* dialog, MasterProject_Tab2* page, const std::wstring& source,
                      const std::wstring& password) {
    ClickOn(keyboard, page, MasterProject_Tab2::kConnectionSettings);
    auto* connect = WaitForDialog<CDbConnectDlg>(keyboard);
    if (!connect) return;
    TypeInto(keyboard, connect, CDbConnectDlg::kDatabase, source);
    TypeInto(keyboard, connect, CDbConnectDlg::kPassword, password);
    ClickToClose(keyboard, connect, wxID_OK);
    EXPECT_TRUE(BackTo(keyboard, dialog, connect));
    EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), source);
  }
  // Load, then Cancel in the database chooser: the data source stays, and the tables of its database are listed.
  static void ListTables(XKeyboard& keyboard, AddTableDlg* dialog, MasterProject_Tab2* page) {
    ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
    auto* load = WaitForDialog<DbLoadDlg>(keyboard);
    if (!load) return;
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(BackTo(keyboard, dialog, load));
  }
  static std::vector<std::wstring> TableList(MasterProject_Tab2* page) {
    return OnInterfaceThread<std::vector<std::wstring>>([page] {
      std::vector<std::wstring> names;
      if (wxChoice* list = ChoiceOf(page, MasterProject_Tab2::kTableList))
        for (unsigned i = 0; i < list->GetCount(); ++i) names.push_back(list->GetString(i).ToStdWstring());
      return names;
    });
  }
  // Whether the dialog still runs; one that has ended is gone with its opener's frame, and never followed.
  static bool StillOpen(AddTableDlg* dialog) {
    return OnInterfaceThread<bool>([dialog] {
      for (wxWindow* window : wxTopLevelWindows)
        if (window == dialog) return dialog->IsModal() && dialog->IsShownOnScreen();
      return false;
    });
  }

  std::unique_ptr<OdbcDriverConfig> drivers_;
  std::unique_ptr<DbServers> servers_;
};

}  // namespace

// A data source whose login is refused: OK tells it in a box of the interface
// language with the data source's name and the driver's words, and the dialog
// stays with the data source and the table chosen; the project, its
// recipients and the main window's list stay as they were. With the password
// mended, the same OK brings the table in. Before, OK closed the dialog
// without a word and the list kept its old rows.
TEST_F(AddTableDatabaseTest, AnOkThatCannotConnectSaysWhyAndKeepsTheDialogOpen) {
  const struct {
    std::wstring source;
    std::wstring driverWords;
  } sources[] = {{kMariaSource, L"Access denied"}, {kPostgresSource, L"password authentication failed"}};
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(StartWith(language));
    MakeServerTables();
    ShownBoxes shown(Home());
    for (const auto& [source, driverWords] : sources) {
      SCOPED_TRACE(WideToUtf8(source));
      const Rows before = Recipients();
      const std::vector<std::wstring> listedBefore = ListedNames();
      const std::vector<std::int64_t> stateBefore = ProjectState();
      const std::size_t boxes = Boxes();
      const std::wstring caption = Caption();
      const std::wstring told = GetProgramText(ProgramText::kDataSourceNotOpened, {source, L""});
      const std::string shot = WideToUtf8(source) + "_" + Short(language);
      UserThread user([&](XKeyboard& keyboard) {
        CancelsDialogsAfterFailure cancels;
        keyboard.Prepare(source + L"wrong");
        auto [dialog, page] = DatabaseSource(keyboard);
        if (!dialog) return;
        // The data source as its odbc.ini gives it: its tables are listed.
        Connect(keyboard, dialog, page, source, L"");
        ListTables(keyboard, dialog, page);
        ASSERT_TRUE(WaitOnInterface([&] { return SelectedText(page, MasterProject_Tab2::kTableList) == kTable; }));
        // A wrong password, then OK.
        Connect(keyboard, dialog, page, source, L"wrong");
        ClickOn(keyboard, dialog, wxID_OK);
        ASSERT_TRUE(AnswerBox(keyboard, "add_table_not_connected_" + shot + ".png")) << "no box told the failure";
        ASSERT_EQ(Boxes(), boxes + 1);
        const RecordedMessage box = LastBox();
        EXPECT_TRUE(box.text.starts_with(told)) << WideToUtf8(box.text);
        EXPECT_NE(box.text.find(driverWords), std::wstring::npos) << WideToUtf8(box.text);
        EXPECT_EQ(box.caption, caption);
        // The entries stay to be mended; nothing was taken.
        ASSERT_TRUE(StillOpen(dialog)) << "the dialog closed";
        EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), source);
        EXPECT_EQ(SelectedText(page, MasterProject_Tab2::kTableList), kTable);
        EXPECT_EQ(Recipients(), before);
        EXPECT_EQ(ListedNames(), listedBefore);
        EXPECT_EQ(ProjectState(), stateBefore);
        SaveScreenArea("add_table_after_refused_login_" + shot + ".png", ScreenRect(dialog));
        // Mended: the data source's own password again.
        Connect(keyboard, dialog, page, source, L"");
        ClickToClose(keyboard, dialog, wxID_OK);
      });
      Command(kCmdAddTable);
      user.Join();
      ASSERT_FALSE(HasFailure()) << ProgramAccount();
      EXPECT_EQ(Boxes(), boxes + 1) << WideToUtf8(LastBox().text);
      EXPECT_EQ(Recipients(), kServerRows);
      EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"Анна Петрова", L"Борис"}));
      EXPECT_EQ(Project().TableSourceTable, kTable);
      EXPECT_EQ(Project().Saved, 0);
      // The next data source starts from a project as it was saved.
      Project().Saved = 1;
      Project().TableChanged = 0;
    }
  }
}

// A data source whose database holds no tables: OK with none chosen, before
// the tables are listed and after, is refused in the wizard's words and the
// interface language, and the driver is asked nothing; Cancel then leaves the
// project unchanged and not to be saved, its recipients as they were. Before,
// OK showed PostgreSQL's "zero-length delimited identifier" and marked the
// project changed.
TEST_F(AddTableDatabaseTest, AnOkWithoutATableIsRefusedInTheWizardsWordsAndChangesNothing) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(StartWith(language));
    ShownBoxes shown(Home());
    const Rows before = Recipients();
    const std::vector<std::wstring> listedBefore = ListedNames();
    const std::vector<std::int64_t> stateBefore = ProjectState();
    const std::wstring refusal = Section(L"masterproject").GetLangText(MasterProject_Tab2::kNoDatabaseTableText);
    const std::wstring caption = Caption();
    const std::size_t boxes = Boxes();
    const std::string shot = Short(language);
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(kPostgresSource);
      auto [dialog, page] = DatabaseSource(keyboard);
      if (!dialog) return;
      Connect(keyboard, dialog, page, kPostgresSource, L"");
      // No table listed yet.
      ClickOn(keyboard, dialog, wxID_OK);
      ASSERT_TRUE(AnswerBox(keyboard, "add_table_no_table_chosen_" + shot + ".png"));
      ASSERT_EQ(Boxes(), boxes + 1);
      EXPECT_EQ(LastBox().text, refusal);
      EXPECT_EQ(LastBox().caption, caption);
      ASSERT_TRUE(StillOpen(dialog)) << "the dialog closed";
      // Listed: the database has none, which its own box says; OK is refused again.
      ListTables(keyboard, dialog, page);
      ASSERT_TRUE(AnswerBox(keyboard, "add_table_database_without_tables_" + shot + ".png"));
      ASSERT_EQ(Boxes(), boxes + 2);
      EXPECT_EQ(TableList(page), std::vector<std::wstring>{});
      ClickOn(keyboard, dialog, wxID_OK);
      ASSERT_TRUE(AnswerBox(keyboard, "add_table_no_table_in_database_" + shot + ".png"));
      ASSERT_EQ(Boxes(), boxes + 3);
      EXPECT_EQ(LastBox().text, refusal);
      ASSERT_TRUE(StillOpen(dialog)) << "the dialog closed";
      EXPECT_EQ(ProjectState(), stateBefore);
      EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), kPostgresSource);
      SaveScreenArea("add_table_after_no_table_" + shot + ".png", ScreenRect(dialog));
      ClickToClose(keyboard, dialog, wxID_CANCEL);
    });
    Command(kCmdAddTable);
    user.Join();
    ASSERT_FALSE(HasFailure()) << ProgramAccount();
    const auto told = Home().Notifications().Messages();
    EXPECT_EQ(told.size(), boxes + 3);
    for (const auto& box : told) EXPECT_EQ(box.text.find(L"zero-length"), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_EQ(ProjectState(), stateBefore);
    EXPECT_EQ(Recipients(), before);
    EXPECT_EQ(ListedNames(), listedBefore);
  }
}

// With the connection dialog's kind left as it comes, the table list of a
// MariaDB data source holds the one table of the database it names, chosen,
// and OK brings that table in; so does PostgreSQL's. Before, MariaDB's list
// held every table of the server (performance_schema, mysql, sys and another
// database's), the first of another database chosen, and OK failed with
// "Table ... doesn't exist".
TEST_F(AddTableDatabaseTest, TheTableListHoldsTheTablesOfTheDatabaseTheDataSourceNames) {
  const std::wstring language = L"russian.xml";
  ASSERT_NO_FATAL_FAILURE(StartWith(language));
  MakeServerTables();
  // Another database of the server, whose table a list of all would name first.
  servers_->AdminSql("mariadb", "CREATE DATABASE `aaa_архив`; CREATE TABLE `aaa_архив`.`accounts` (x INT);");
  for (const std::wstring& source : {kMariaSource, kPostgresSource}) {
    SCOPED_TRACE(WideToUtf8(source));
    const std::size_t boxes = Boxes();
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(source);
      auto [dialog, page] = DatabaseSource(keyboard);
      if (!dialog) return;
      Connect(keyboard, dialog, page, source, L"");
      ListTables(keyboard, dialog, page);
      EXPECT_TRUE(WaitOnInterface([&] { return !TableList(page).empty(); }));
      EXPECT_EQ(TableList(page), std::vector<std::wstring>{kTable});
      EXPECT_EQ(SelectedText(page, MasterProject_Tab2::kTableList), kTable);
      Screenshot(dialog, "add_table_list_of_" + WideToUtf8(source), language);
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    Command(kCmdAddTable);
    user.Join();
    ASSERT_FALSE(HasFailure()) << ProgramAccount();
    EXPECT_EQ(Boxes(), boxes) << WideToUtf8(LastBox().text);
    EXPECT_EQ(Project().TableSourceTable, kTable);
    EXPECT_EQ(Recipients(), kServerRows);
  }
}
