// The rule, output and script dialogs as the running program opens them: from
// the buttons of the project settings pages and of the project database
// dialog. What the user does there lands in the open project, survives the
// .vdx, and drives the filtering of mail received from the real Dovecot into
// a real database.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "support/ui/DbDialogDriver.h"
#include "support/ui/FileDialogAnswers.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/SheetTabs.h"
#include "datasource/DbConnectForm.h"
#include "support/datasource/OdbcTestSources.h"
#include "datasource/ui/AddDbTableDlg.h"
#include "datasource/ui/AddNewDbPole.h"
#include "datasource/ui/DataBaseDlg.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/AnsiText.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CRule.h"
#include "project/CompoundRuleList.h"
#include "project/CTable.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"
#include "message/ui/YourOptions.h"
#include "rules/BuildTableColumns.h"
#include "rules/ui/BuildTableDlg.h"
#include "rules/ui/CCreateFiles.h"
#include "rules/ui/CListRulesDlg.h"
#include "rules/ui/CRulesDlg.h"
#include "editors/ui/CScriptDialog.h"
#include "rules/ui/DataBaseAddRule.h"
#include "shell/MainWindowCommands.h"
#include "message/ProjectSettingsValues.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab3.h"
#include "foundation/ui/PromptDlg.h"
#include "shell/ui/SettingsCommands.h"
#include "support/peers/DbServers.h"
#include "support/peers/MailServers.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"
#include "support/transport/PostfixMail.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

// Ticks a check box of a settings page with a click; its settings button then comes alive.
void TickAndOpen(XKeyboard& keyboard, wxWindow* page, int check, int button) {
  auto* box = wxDynamicCast(Control(page, check), wxCheckBox);
  ASSERT_NE(box, nullptr) << check;
  if (!OnInterfaceThread<bool>([box] { return box->GetValue(); })) ClickOn(keyboard, page, check);
  ASSERT_TRUE(WaitOnInterface([=] { return box->GetValue() && page->FindWindow(button)->IsEnabled(); })) << check;
  ClickOn(keyboard, page, button);
}

// In the rule list that runs now: Add, the rule's name and the texts around its value, OK.
void AddBetweenRuleInSettings(XKeyboard& keyboard, CListRulesDlg* list, const std::wstring& name,
                              const std::wstring& before, const std::wstring& after) {
  ClickOn(keyboard, list, CListRulesDlg::kAdd);
  auto* editor = WaitForDialog<CRulesDlg>(keyboard);
  ASSERT_NE(editor, nullptr) << "Add showed no rule editor";
  TypeInto(keyboard, editor, CRulesDlg::kName, name);
  TypeInto(keyboard, editor, CRulesDlg::kBefore, before);
  TypeInto(keyboard, editor, CRulesDlg::kAfter, after);
  ClickToClose(keyboard, editor, wxID_OK);
  ASSERT_TRUE(BackTo(keyboard, list, editor));
}

// The rule list the output's Rules button opened: the rule added, chosen for the selected row or field.
void ChooseNewRule(XKeyboard& keyboard, wxDialog* opener, const std::wstring& name, const std::wstring& before,
                   const std::wstring& after) {
  auto* list = WaitForDialog<CListRulesDlg>(keyboard);
  ASSERT_NE(list, nullptr) << "Rules showed no rule list";
  AddBetweenRuleInSettings(keyboard, list, name, before, after);
  ClickRow(keyboard, list, CListRulesDlg::kList, ListRows(list, CListRulesDlg::kList) - 1);
  ClickToClose(keyboard, list, CListRulesDlg::kChoose);
  ASSERT_TRUE(BackTo(keyboard, opener, list));
}

// Chooses an existing rule of the list by its row.
void ChooseRuleRow(XKeyboard& keyboard, wxDialog* opener, long row) {
  auto* list = WaitForDialog<CListRulesDlg>(keyboard);
  ASSERT_NE(list, nullptr) << "Rules showed no rule list";
  ClickRow(keyboard, list, CListRulesDlg::kList, row);
  ClickToClose(keyboard, list, CListRulesDlg::kChoose);
  ASSERT_TRUE(BackTo(keyboard, opener, list));
}

// Adds the columns to the table dialog through its prompt, each given the
// rule on the list row of its own number; each column then names its rule.
void AddRuledColumns(XKeyboard& keyboard, BuildTableDlg* table, std::initializer_list<const wchar_t*> captions) {
  long row = 0;
  for (const wchar_t* caption : captions) {
    ClickOn(keyboard, table, BuildTableDlg::kAdd);
    auto* prompt = WaitForDialog<PromptDlg>(keyboard);
    ASSERT_NE(prompt, nullptr);
    keyboard.Type(caption);
    keyboard.PressKeySymbol(XK_Return);
    ASSERT_TRUE(BackTo(keyboard, table, prompt));
    ASSERT_TRUE(WaitOnInterface([&] { return ListRows(table, BuildTableDlg::kList) == row + 1; }));
    ClickRow(keyboard, table, BuildTableDlg::kList, row);
    ClickOn(keyboard, table, BuildTableDlg::kRules);
    ASSERT_NO_FATAL_FAILURE(ChooseRuleRow(keyboard, table, row));
    EXPECT_TRUE(WaitOnInterface([&] { return ListCell(table, BuildTableDlg::kList, row, 1) != L""; }));
    ++row;
  }
}

// The texts each output's rule cuts out of a message.
constexpr const wchar_t* kTotalBefore = L"Total: ";
constexpr const wchar_t* kTotalAfter = L" EUR";

class SettingsRuleDialogs : public RunningProgramTest {
 protected:
  CProjectSettings& Settings() { return *App().project->SettingsRecord; }

  // Ctrl+U as the user presses it in the main window; the user's script runs meanwhile and ends with OK.
  void WithProjectSettings(const std::wstring& typed, const std::function<void(XKeyboard&, YourOptions*)>& script,
                           int closeWith = kPsOk) {
    YourOptions* dialog = Window()->SettingsDialogs()->ProjectSettings();
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(typed);
      if (!WaitForDialog<YourOptions>(keyboard)) return;
      ClickTab(keyboard, dialog->Sheet(), 2);
      if (HasFailure()) return;
      script(keyboard, dialog);
      if (HasFailure()) return;
      ClickToClose(keyboard, dialog, closeWith);
    });
    wxUIActionSimulator simulator;
    simulator.MouseMove(ScreenCentre(Window()->ReportList()));
    PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
    simulator.MouseClick();
    simulator.Char('U', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return user.Done(); }, std::chrono::seconds(240)));
    user.Join();
  }

  // The built table from the Receiving page: columns Amount and Code, each
  // filled by its rule; Amount's rule holds only for mail whose subject says
  // "Order". The table is saved to the file.
  void ConfigureBuiltTable(XKeyboard& keyboard, YourOptions* dialog, const fs::path& file,
                           const std::wstring& language) {
    TickAndOpen(keyboard, dialog->Page(2), kPsBuildTable, kPsTableSettings);
    auto* table = WaitForDialog<BuildTableDlg>(keyboard);
    ASSERT_NE(table, nullptr) << "the table button showed no table dialog";
    ClickOn(keyboard, table, BuildTableDlg::kRules);
    auto* list = WaitForDialog<CListRulesDlg>(keyboard);
    ASSERT_NE(list, nullptr);
    AddBetweenRuleInSettings(keyboard, list, L"Total", kTotalBefore, kTotalAfter);
    AddBetweenRuleInSettings(keyboard, list, L"Code", L"Code: ", L";");
    // The condition of Total: the subject contains "Order".
    ClickRow(keyboard, list, CListRulesDlg::kList, 0);
    ClickOn(keyboard, list, CListRulesDlg::kEdit);
    auto* editor = WaitForDialog<CRulesDlg>(keyboard);
    ASSERT_NE(editor, nullptr);
    ClickOn(keyboard, editor, CRulesDlg::kUseConditions);
    ASSERT_TRUE(WaitOnInterface([&] { return IsEnabled(editor, CRulesDlg::kFieldList); }));
    ChooseEntry(keyboard, editor, CRulesDlg::kFieldList, 2);
    TypeInto(keyboard, editor, CRulesDlg::kConditionText, L"Order");
    ClickOn(keyboard, editor, CRulesDlg::kAddCondition);
    ASSERT_TRUE(WaitOnInterface([&] { return ListRows(editor, CRulesDlg::kConditionList) == 1; }));
    Screenshot(editor, "settings_rule_editor", language);
    ClickToClose(keyboard, editor, wxID_OK);
    ASSERT_TRUE(BackTo(keyboard, list, editor));
    Screenshot(list, "settings_rule_list", language);
    ClickToClose(keyboard, list, wxID_OK);
    ASSERT_TRUE(BackTo(keyboard, table, list));
    ASSERT_NO_FATAL_FAILURE(AddRuledColumns(keyboard, table, {L"Amount", L"Code"}));
    TypeInto(keyboard, table, BuildTableDlg::kFile, Utf8ToWide(file.string()));
    Screenshot(table, "settings_build_table", language);
    ClickToClose(keyboard, table, wxID_OK);
    ASSERT_TRUE(BackTo(keyboard, dialog, table));
  }

  // The files from the Receiving page: one per message, its text the total.
  void ConfigureFiles(XKeyboard& keyboard, YourOptions* dialog, const fs::path& pattern, const std::wstring& language) {
    TickAndOpen(keyboard, dialog->Page(2), kPsCreateFiles, kPsFilesSettings);
    auto* files = WaitForDialog<CCreateFiles>(keyboard);
    ASSERT_NE(files, nullptr) << "the files button showed no file dialog";
    TypeInto(keyboard, files, CCreateFiles::kPath, Utf8ToWide(pattern.string()));
    TypeInto(keyboard, files, CCreateFiles::kTemplate, L"Sum=");
    ClickOn(keyboard, files, CCreateFiles::kRules);
    ChooseNewRule(keyboard, files, L"Total", kTotalBefore, kTotalAfter);
    EXPECT_TRUE(WaitOnInterface([&] { return FieldValue(files, CCreateFiles::kTemplate) == L"Sum={%#Total%}"; }));
    Screenshot(files, "settings_create_files", language);
    ClickToClose(keyboard, files, wxID_OK);
    ASSERT_TRUE(BackTo(keyboard, dialog, files));
  }

  // The database rows from the Receiving page: the project database dialog,
  // a table designed and created on the database from the database rule
  // dialog, and a rule chosen for its column.
  void ConfigureDatabase(XKeyboard& keyboard, YourOptions* dialog, const std::wstring& language) {
    TickAndOpen(keyboard, dialog->Page(2), kPsDbCreate, kPsDbSettings);
    auto* database = WaitForDialog<DataBaseDlg>(keyboard);
    ASSERT_NE(database, nullptr) << "the database button showed no database dialog";
    ClickOn(keyboard, database, DataBaseDlg::kOpen);

    ClickOn(keyboard, database, DataBaseDlg::kAddRow);
    auto* rule = WaitForDialog<DataBaseAddRule>(keyboard);
    ASSERT_NE(rule, nullptr) << "Add showed no database rule dialog";
    ClickOn(keyboard, rule, DataBaseAddRule::kCreateTable);
    auto* designer = WaitForDialog<AddDbTableDlg>(keyboard);
    ASSERT_NE(designer, nullptr) << "Create table showed no table designer";
    // Two columns; the rule's is the second, so that a dialog starting on the first entries shows.
    for (const wchar_t* name : {L"note", L"amount"}) {
      ClickOn(keyboard, designer, AddDbTableDlg::kAdd);
      auto* column = WaitForDialog<AddNewDbPole>(keyboard);
      ASSERT_NE(column, nullptr);
      TypeInto(keyboard, column, AddNewDbPole::kName, name);
      ChooseEntry(keyboard, column, AddNewDbPole::kTypeList, 1);
      TypeInto(keyboard, column, AddNewDbPole::kLength, L"60");
      ClickToClose(keyboard, column, wxID_OK);
      ASSERT_TRUE(BackTo(keyboard, designer, column));
    }
    TypeInto(keyboard, designer, AddDbTableDlg::kName, L"orders");
    Screenshot(designer, "settings_table_designer", language);
    ClickToClose(keyboard, designer, wxID_OK);
    ASSERT_TRUE(BackTo(keyboard, rule, designer));
    EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(rule, DataBaseAddRule::kTableList) == L"orders"; }));
    EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(rule, DataBaseAddRule::kColumnList) == L"note"; }));
    ChooseEntry(keyboard, rule, DataBaseAddRule::kColumnList, 1);
    Screenshot(rule, "settings_database_rule", language);
    ClickToClose(keyboard, rule, wxID_OK);
    ASSERT_TRUE(BackTo(keyboard, database, rule));
    ASSERT_TRUE(WaitOnInterface([&] { return ListRows(database, DataBaseDlg::kRuleList) == 1; }));
    EXPECT_EQ(ListCell(database, DataBaseDlg::kRuleList, 0, 0), L"orders");
    EXPECT_EQ(ListCell(database, DataBaseDlg::kRuleList, 0, 1), L"amount");

    // Edit starts the rule dialog on the row's table and column; OK gives them back.
    ClickRow(keyboard, database, DataBaseDlg::kRuleList, 0);
    ClickOn(keyboard, database, DataBaseDlg::kEditRow);
    rule = WaitForDialog<DataBaseAddRule>(keyboard);
    ASSERT_NE(rule, nullptr) << "Edit showed no database rule dialog";
    EXPECT_EQ(SelectedText(rule, DataBaseAddRule::kTableList), L"orders");
    EXPECT_EQ(SelectedText(rule, DataBaseAddRule::kColumnList), L"amount");
    ClickToClose(keyboard, rule, wxID_OK);
    ASSERT_TRUE(BackTo(keyboard, database, rule));
    EXPECT_EQ(ListCell(database, DataBaseDlg::kRuleList, 0, 1), L"amount");

    // Rules: the database rules' list, a rule added there and chosen for the selected row.
    ClickRow(keyboard, database, DataBaseDlg::kRuleList, 0);
    ClickOn(keyboard, database, DataBaseDlg::kRules);
    ChooseNewRule(keyboard, database, L"Total", kTotalBefore, kTotalAfter);
    EXPECT_TRUE(WaitOnInterface([&] { return ListCell(database, DataBaseDlg::kRuleList, 0, 2) == L"Total"; }));
    Screenshot(database, "settings_database", language);
    ClickToClose(keyboard, database, wxID_OK);
    ASSERT_TRUE(BackTo(keyboard, dialog, database));
  }

  // The main script from the Charsets page, typed into the program's editor.
  void WriteScript(XKeyboard& keyboard, YourOptions* dialog, const std::wstring& language) {
    ClickTab(keyboard, dialog->Sheet(), 3);
    ClickOn(keyboard, dialog->Page(3), kPsShowScript);
    auto* script = WaitForDialog<CScriptDialog>(keyboard);
    ASSERT_NE(script, nullptr) << "the script button showed no script editor";
    wxWindow* editor = OnInterfaceThread<wxWindow*>([script]() -> wxWindow* { return script->Editor(); });
    ASSERT_NE(editor, nullptr);
    const wxPoint centre = ScreenCentre(editor);
    keyboard.Click(centre.x, centre.y);
    keyboard.Type(L"rate = 2;");
    Screenshot(script, "settings_script_editor", language);
    ClickToClose(keyboard, script, wxID_OK);
    ASSERT_TRUE(BackTo(keyboard, dialog, script));
  }

  // Where mail comes from (Dovecot's mailbox, stored into in) and where it
  // goes when filtered, and the database's connection, as other pages and
  // dialogs set them.
  void ReceiveFrom(const MailServers& mail, const fs::path& in, const fs::path& filtered,
                   const DbConnectionSettings& connection) {
    CProjectSettings& settings = Settings();
    settings.Pop3Server = L"localhost";
    settings.Pop3Port = mail.Port("POP3_PORT");
    settings.Pop3Login = Utf8ToWide(mail.User());
    settings.Pop3Password = Utf8ToWide(mail.Password());
    settings.ReceiveMailFolder = Utf8ToWide(in.string());
    settings.FilteredMailFolder = Utf8ToWide(filtered.string());
    settings.DatabaseRules->connection = connection;
  }

  // The mail received through the Mail menu, then filtered from the filtering
  // tab's start button; the tab once it lists every message, else null.
  CorvantMainTab3* ReceiveAndFilter(int messages) {
    Window()->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(kCmdReceive)));
    if (!PumpUntil([&] { return Window()->ReceivedList()->GetItemCount() == messages && !App().mailJobs.IsRunning(); },
                   std::chrono::seconds(60))) {
      ADD_FAILURE() << Window()->ReceivedList()->GetItemCount() << " received";
      return nullptr;
    }
    auto* tab = Window()->FilteringTab();
    Window()->RouteCommand(kCmdFilteringTab);
    if (!PumpUntil([&] { return tab->StartButton()->IsShownOnScreen(); })) return nullptr;
    wxUIActionSimulator simulator;
    simulator.MouseMove(ScreenCentre(tab->StartButton()));
    PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
    simulator.MouseClick();
    if (PumpUntil([&] { return tab->FilteredList()->GetItemCount() == messages && !App().mailJobs.IsRunning(); },
                  std::chrono::seconds(60)))
      return tab;
    for (const RecordedMessage& box : Home().Notifications().Messages())
      ADD_FAILURE() << "the program said: " << WideToUtf8(box.caption) << ": " << WideToUtf8(box.text);
    ADD_FAILURE() << tab->FilteredList()->GetItemCount() << " filtered";
    return nullptr;
  }

  // Saved through Save As into a .vdx, a new project, and the file opened again.
  void SaveAndOpenAgain(const fs::path& path) {
    FileDialogAnswers answers;
    answers.file = {true, Utf8ToWide(path.string()), 0};
    ASSERT_TRUE(Window()->RouteCommand(kCmdSaveAs));
    ASSERT_TRUE(fs::exists(path));
    Window()->NewProject();
    ASSERT_EQ(Settings().DatabaseRules->GetCount(), 0);
    Window()->RouteCommand(kCmdFileOpen);
    ASSERT_TRUE(PumpUntil([&] { return App().project->ProjectPath == Utf8ToWide(path.string()); }));
  }
};

struct OutputCase {
  const wchar_t* language;
  const char* server;  // the database server of tests/peers; empty for SQLite's file
};

// The road of the filtering outputs as a user walks it in the running
// program: Ctrl+U, on the Receiving page the table, file and database
// buttons, on the Charsets page the script button; the project saved as
// .vdx and opened again; mail received from Dovecot through the Mail menu and
// filtered from the filtering tab: the table file, the files and the database
// rows hold what the rules cut out.
TEST_F(SettingsRuleDialogs, OutputsSetInTheProgramsDialogsFilterMailFromDovecotAfterSaveAndOpen) {
  for (const OutputCase& kase : {OutputCase{L"russian.xml", "mariadb"}, OutputCase{L"english.xml", ""}}) {
    const std::wstring language = kase.language;
    SCOPED_TRACE(WideToUtf8(language));
    ASSERT_NO_FATAL_FAILURE(Start(language));
    Utf8Locale locale;
    OdbcDriverConfig drivers(Home().Root() / "odbc",
                             {DebianOdbcDriver("MariaDB Unicode"), DebianOdbcDriver("SQLite3")});
    std::unique_ptr<DbServers> databases;
    DbConnectionSettings connection = SqliteSettings(Home().Root() / "orders.sqlite");
    if (*kase.server) {
      databases = std::make_unique<DbServers>(Home().Root() / "db", kase.server);
      connection = MariaDbSettings(*databases);
    }
    MailServers mail(Home().Root());
    ScopedEnvironment trust("SSL_CERT_FILE", mail.Value("CA_FILE"));
    ASSERT_NO_FATAL_FAILURE(
        SendThroughPostfix(mail,
                           {{"Order one", L"Dear shop,\r\nCode: A1;\r\nTotal: 12 EUR\r\n", false, false},
                            {"Friendly note", L"Hello,\r\nCode: B2;\r\nTotal: 99 EUR\r\n", false, false}},
                           {}));
    ASSERT_EQ(mail.WaitForMessages(2).size(), 2u);

    // Where mail comes from and goes to, and the database's connection, as other pages and dialogs set them.
    const fs::path in = Home().Root() / "in", filtered = Home().Root() / "filtered", made = Home().Root() / "made";
    for (const fs::path& folder : {in, filtered, made}) fs::create_directories(folder);
    const fs::path tableFile = Home().Root() / "orders.txt", pattern = made / "order-*.txt";
    ReceiveFrom(mail, in, filtered, connection);

    WithProjectSettings(L"TotalCodeAmountOrder: EUR;Sum=ordersnoteamount60rate = 2;" +
                            Utf8ToWide(tableFile.string() + pattern.string()),
                        [&](XKeyboard& keyboard, YourOptions* dialog) {
                          ConfigureDatabase(keyboard, dialog, language);
                          if (HasFailure()) return;
                          ConfigureBuiltTable(keyboard, dialog, tableFile, language);
                          if (HasFailure()) return;
                          ConfigureFiles(keyboard, dialog, pattern, language);
                          if (HasFailure()) return;
                          Screenshot(dialog, "settings_receiving_page", language);
                          WriteScript(keyboard, dialog, language);
                        });
    if (HasFatalFailure() || HasFailure()) return;

    ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain(Home().Root() / "orders.vdx"));
    const CProjectSettings& opened = Settings();
    EXPECT_EQ(opened.BuildTable, 1);
    EXPECT_EQ(opened.CreateFiles, 1);
    EXPECT_EQ(opened.DbCreate, 1);
    ASSERT_EQ(opened.BuildTableRules->GetCount(), 2);
    EXPECT_EQ(opened.BuildTableRules->GetRule(0)->conditions->GetCount(), 1);
    EXPECT_EQ(LoadBuildTableRows(*opened.BuildTableColumns),
              (std::vector<BuildTableRow>{{L"Amount", L"Total"}, {L"Code", L"Code"}}));
    EXPECT_EQ(opened.TableBuild->SaveToTableName, Utf8ToWide(tableFile.string()));
    EXPECT_EQ(opened.CreateFilesRules->templateText, L"Sum={%#Total%}");
    EXPECT_EQ(opened.CreateFilesRules->outputPathPattern, Utf8ToWide(pattern.string()));
    ASSERT_EQ(opened.DatabaseRules->GetCount(), 1);
    EXPECT_EQ(opened.DatabaseRules->GetRule(0)->table, L"orders");
    EXPECT_EQ(opened.DatabaseRules->GetRule(0)->column, L"amount");
    EXPECT_NE(opened.MainScript.find(L"rate = 2;"), std::wstring::npos) << WideToUtf8(opened.MainScript);

    // Received through the Mail menu, then filtered from the filtering tab's start button.
    if (!ReceiveAndFilter(2)) return;

    const std::string table = ReadFileBytes(tableFile);
    EXPECT_NE(table.find("12"), std::string::npos) << table;
    EXPECT_NE(table.find("A1"), std::string::npos) << table;
    EXPECT_EQ(table.find("99"), std::string::npos) << "only the order's subject lets Total in: " << table;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(made)) files.push_back(ReadFileBytes(entry.path()));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Sum=12", "Sum=99"}));
    DbLink link;
    auto source = OpenOrFail(link, connection);
    ASSERT_NE(source, nullptr);
    auto rows = ReadWholeTable(*source, L"orders");
    CloseDbConnection(link, *source);
    ASSERT_EQ(rows.size(), 3u) << "the column names and a row per message";
    EXPECT_EQ(rows[0], (std::vector<std::wstring>{L"note", L"amount"}));
    std::vector<std::wstring> amounts;
    for (std::size_t i = 1; i < rows.size(); ++i) amounts.push_back(rows[i].size() == 2 ? rows[i][1] : L"?");
    std::sort(amounts.begin(), amounts.end());
    EXPECT_EQ(amounts, (std::vector<std::wstring>{L"12", L"99"}));
  }
}

// In the rule list that runs now: Add, the rule's name, the kind "after a
// title" and on its page the title and the characters after it, OK.
void AddTitleRule(XKeyboard& keyboard, CListRulesDlg* list, const std::wstring& name, const std::wstring& title,
                  const std::wstring& delimiters) {
  ClickOn(keyboard, list, CListRulesDlg::kAdd);
  auto* editor = WaitForDialog<CRulesDlg>(keyboard);
  ASSERT_NE(editor, nullptr) << "Add showed no rule editor";
  TypeInto(keyboard, editor, CRulesDlg::kName, name);
  ChooseEntry(keyboard, editor, CRulesDlg::kKindList, kRuleAfterTitle);
  auto* titles = WaitForDialog<CRuleTitlesDlg>(keyboard);
  ASSERT_NE(titles, nullptr) << "the kind after a title showed no titles page";
  TypeInto(keyboard, titles, CRuleTitlesDlg::kTitleName, title);
  TypeInto(keyboard, titles, CRuleTitlesDlg::kTitleDelim, delimiters);
  ClickToClose(keyboard, titles, wxID_OK);
  ASSERT_TRUE(BackTo(keyboard, editor, titles));
  ClickToClose(keyboard, editor, wxID_OK);
  ASSERT_TRUE(BackTo(keyboard, list, editor));
}

// What a newcomer asks of the filter: the subjects and the senders of the
// mail. Rules of the kinds "after a title" (Subject) and "between two texts"
// (after "From:", nothing typed after it), one of them with a condition,
// defined in the dialogs of the Receiving page for the table, the files and
// the database rows; the mail sent through Postfix with Cyrillic subjects and
// sender names and received from Dovecot; the outputs hold the decoded values.
TEST_F(SettingsRuleDialogs, SubjectsAndSendersDefinedInTheDialogsReachTheTableTheFilesAndTheRows) {
  const std::wstring language = L"russian.xml";
  ASSERT_NO_FATAL_FAILURE(Start(language));
  Utf8Locale locale;
  OdbcDriverConfig drivers(Home().Root() / "odbc", {DebianOdbcDriver("SQLite3")});
  DbConnectionSettings connection = SqliteSettings(Home().Root() / "mail.sqlite");
  {
    DbLink link;
    auto database = OpenOrFail(link, connection);
    ASSERT_NE(database, nullptr);
    ASSERT_TRUE(database->Execute(L"CREATE TABLE senders (sender TEXT)"));
    CloseDbConnection(link, *database);
  }
  MailServers mail(Home().Root());
  ScopedEnvironment trust("SSL_CERT_FILE", mail.Value("CA_FILE"));
  ASSERT_NO_FATAL_FAILURE(
      SendThroughPostfix(mail,
                         {{"Заказ 17", L"Здравствуйте!\r\nСумма: 12\r\n", false, false, "Анна Петрова"},
                          {"Вопрос о доставке", L"Когда привезёте?\r\n", false, false, "Борис"}},
                         {}));
  ASSERT_EQ(mail.WaitForMessages(2).size(), 2u);

  const fs::path in = Home().Root() / "in", filtered = Home().Root() / "filtered", made = Home().Root() / "made";
  for (const fs::path& folder : {in, filtered, made}) fs::create_directories(folder);
  const fs::path tableFile = Home().Root() / "mail.csv", pattern = made / "letter-*.txt";
  ReceiveFrom(mail, in, filtered, connection);

  WithProjectSettings(
      L"subjSubject:fromFrom:ЗаказТемаОтправительsubj2Тема=sendersender" +
          Utf8ToWide(tableFile.string() + pattern.string()),
      [&](XKeyboard& keyboard, YourOptions* dialog) {
        // The table: a column of subjects and one of senders, the senders' rule only for orders.
        TickAndOpen(keyboard, dialog->Page(2), kPsBuildTable, kPsTableSettings);
        auto* table = WaitForDialog<BuildTableDlg>(keyboard);
        ASSERT_NE(table, nullptr);
        ClickOn(keyboard, table, BuildTableDlg::kRules);
        auto* list = WaitForDialog<CListRulesDlg>(keyboard);
        ASSERT_NE(list, nullptr);
        ASSERT_NO_FATAL_FAILURE(AddTitleRule(keyboard, list, L"subj", L"Subject", L":"));
        ASSERT_NO_FATAL_FAILURE(AddBetweenRuleInSettings(keyboard, list, L"from", L"From:", L""));
        ClickRow(keyboard, list, CListRulesDlg::kList, 1);
        ClickOn(keyboard, list, CListRulesDlg::kEdit);
        auto* editor = WaitForDialog<CRulesDlg>(keyboard);
        ASSERT_NE(editor, nullptr);
        ClickOn(keyboard, editor, CRulesDlg::kUseConditions);
        ASSERT_TRUE(WaitOnInterface([&] { return IsEnabled(editor, CRulesDlg::kFieldList); }));
        ChooseEntry(keyboard, editor, CRulesDlg::kFieldList, 2);
        TypeInto(keyboard, editor, CRulesDlg::kConditionText, L"Заказ");
        ClickOn(keyboard, editor, CRulesDlg::kAddCondition);
        ASSERT_TRUE(WaitOnInterface([&] { return ListRows(editor, CRulesDlg::kConditionList) == 1; }));
        ClickToClose(keyboard, editor, wxID_OK);
        ASSERT_TRUE(BackTo(keyboard, list, editor));
        EXPECT_EQ(ListCell(list, CListRulesDlg::kList, 0, 1), L"0//2");
        Screenshot(list, "header_rules_list", language);
        ClickToClose(keyboard, list, wxID_OK);
        ASSERT_TRUE(BackTo(keyboard, table, list));
        ASSERT_NO_FATAL_FAILURE(AddRuledColumns(keyboard, table, {L"Тема", L"Отправитель"}));
        TypeInto(keyboard, table, BuildTableDlg::kFile, Utf8ToWide(tableFile.string()));
        ClickToClose(keyboard, table, wxID_OK);
        ASSERT_TRUE(BackTo(keyboard, dialog, table));

        // The files: the subject after a title of the file rules' own.
        TickAndOpen(keyboard, dialog->Page(2), kPsCreateFiles, kPsFilesSettings);
        auto* files = WaitForDialog<CCreateFiles>(keyboard);
        ASSERT_NE(files, nullptr);
        TypeInto(keyboard, files, CCreateFiles::kPath, Utf8ToWide(pattern.string()));
        TypeInto(keyboard, files, CCreateFiles::kTemplate, L"Тема=");
        ClickOn(keyboard, files, CCreateFiles::kRules);
        auto* fileRules = WaitForDialog<CListRulesDlg>(keyboard);
        ASSERT_NE(fileRules, nullptr);
        ASSERT_NO_FATAL_FAILURE(AddTitleRule(keyboard, fileRules, L"subj2", L"Subject", L":"));
        ClickRow(keyboard, fileRules, CListRulesDlg::kList, 0);
        ClickToClose(keyboard, fileRules, CListRulesDlg::kChoose);
        ASSERT_TRUE(BackTo(keyboard, files, fileRules));
        EXPECT_TRUE(WaitOnInterface([&] { return FieldValue(files, CCreateFiles::kTemplate) == L"Тема={%#subj2%}"; }));
        ClickToClose(keyboard, files, wxID_OK);
        ASSERT_TRUE(BackTo(keyboard, dialog, files));

        // The rows: the sender into senders.sender.
        TickAndOpen(keyboard, dialog->Page(2), kPsDbCreate, kPsDbSettings);
        auto* database = WaitForDialog<DataBaseDlg>(keyboard);
        ASSERT_NE(database, nullptr);
        ClickOn(keyboard, database, DataBaseDlg::kOpen);
        ClickOn(keyboard, database, DataBaseDlg::kAddRow);
        auto* rule = WaitForDialog<DataBaseAddRule>(keyboard);
        ASSERT_NE(rule, nullptr);
        EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(rule, DataBaseAddRule::kTableList) == L"senders"; }));
        EXPECT_TRUE(WaitOnInterface([&] { return SelectedText(rule, DataBaseAddRule::kColumnList) == L"sender"; }));
        ClickToClose(keyboard, rule, wxID_OK);
        ASSERT_TRUE(BackTo(keyboard, database, rule));
        ClickRow(keyboard, database, DataBaseDlg::kRuleList, 0);
        ClickOn(keyboard, database, DataBaseDlg::kRules);
        ASSERT_NO_FATAL_FAILURE(ChooseNewRule(keyboard, database, L"sender", L"From:", L""));
        EXPECT_TRUE(WaitOnInterface([&] { return ListCell(database, DataBaseDlg::kRuleList, 0, 2) == L"sender"; }));
        ClickToClose(keyboard, database, wxID_OK);
        ASSERT_TRUE(BackTo(keyboard, dialog, database));
      });
  if (HasFatalFailure() || HasFailure()) return;

  // The rule cutting after a title is marked so in the saved project, and comes back as it was.
  ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain(Home().Root() / "mail.vdx"));
  ASSERT_EQ(Settings().BuildTableRules->GetCount(), 2);
  EXPECT_EQ(Settings().BuildTableRules->GetRule(0)->findaction, kRuleAfterTitle);
  EXPECT_EQ(Settings().BuildTableRules->GetRule(0)->usingtitles, 1);

  CorvantMainTab3* tab = ReceiveAndFilter(2);
  if (!tab) return;

  // The table: a subject for each message, a sender for the order only.
  CTable built;
  ASSERT_EQ(built.LoadTableFromText(tableFile.string().c_str(), nullptr, 0, 0), 1);
  ASSERT_EQ(built.GetRowCount(), 2) << ReadFileBytes(tableFile);
  std::vector<std::vector<std::wstring>> rows;
  for (int r = 0; r < built.GetRowCount(); ++r) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < built.GetColumnCount(); ++c)
      row.push_back(built.GetCell(r, c) && built.GetCell(r, c)->text ? built.GetCell(r, c)->text : L"");
  }
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::vector<std::wstring>>{{L"Вопрос о доставке", L""},
                                                          {L"Заказ 17", L"Анна Петрова <sender@example.test>"}}));
  std::vector<std::string> letters;
  for (const auto& entry : fs::directory_iterator(made)) letters.push_back(ReadFileBytes(entry.path()));
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(letters,
            (std::vector<std::string>{WideToAnsiText(L"Тема=Вопрос о доставке"), WideToAnsiText(L"Тема=Заказ 17")}));
  DbLink link;
  auto source = OpenOrFail(link, connection);
  ASSERT_NE(source, nullptr);
  auto senders = ReadWholeTable(*source, L"senders");
  CloseDbConnection(link, *source);
  ASSERT_EQ(senders.size(), 3u) << "the column name and a row per message";
  std::vector<std::wstring> names{senders[1].at(0), senders[2].at(0)};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Анна Петрова <sender@example.test>", L"Борис <sender@example.test>"}));
  // The filtering list shows the senders as the receiving list does: decoded.
  std::vector<std::wstring> shown;
  for (long row = 0; row < tab->FilteredList()->GetItemCount(); ++row)
    shown.push_back(tab->FilteredList()->GetItemText(row, 0).ToStdWstring());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"Анна Петрова <sender@example.test>", L"Борис <sender@example.test>"}));
}

// Cancel in the table dialog opened from the page leaves the project's table alone.
TEST_F(SettingsRuleDialogs, CancelInTheTableDialogLeavesTheProjectsTableAlone) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  WithProjectSettings(L"Amount", [&](XKeyboard& keyboard, YourOptions* dialog) {
    TickAndOpen(keyboard, dialog->Page(2), kPsBuildTable, kPsTableSettings);
    auto* table = WaitForDialog<BuildTableDlg>(keyboard);
    ASSERT_NE(table, nullptr);
    ClickOn(keyboard, table, BuildTableDlg::kAdd);
    auto* prompt = WaitForDialog<PromptDlg>(keyboard);
    ASSERT_NE(prompt, nullptr);
    keyboard.Type(L"Amount");
    keyboard.PressKeySymbol(XK_Return);
    ASSERT_TRUE(BackTo(keyboard, table, prompt));
    ASSERT_TRUE(WaitOnInterface([&] { return ListRows(table, BuildTableDlg::kList) == 1; }));
    ClickToClose(keyboard, table, wxID_CANCEL);
    ASSERT_TRUE(BackTo(keyboard, dialog, table));
  });
  EXPECT_TRUE(LoadBuildTableRows(*Settings().BuildTableColumns).empty());
  EXPECT_EQ(Settings().BuildTable, 1);
}

// Cancel of the settings dialog gives back what the dialogs of its Receiving
// page confirmed meanwhile: the project keeps the rules, the template and the
// path it had, also once saved and opened again.
TEST_F(SettingsRuleDialogs, CancelOfTheSettingsGivesBackWhatTheRuleDialogsConfirmed) {
  ASSERT_NO_FATAL_FAILURE(Start(L"english.xml"));
  RuleSet& files = *Settings().CreateFilesRules;
  auto* old = new CRule;
  old->name = L"Old";
  old->beforetext = L"Old: ";
  old->aftertext = L";";
  files.AddRule(old);
  files.templateText = L"Was {%#Old%}";
  files.outputPathPattern = Utf8ToWide((Home().Root() / "old-*.txt").string());
  const std::wstring oldPattern = files.outputPathPattern;
  Settings().CreateFiles = 1;

  WithProjectSettings(
      L"Total: EUR;Sum=" + Utf8ToWide((Home().Root() / "new-*.txt").string()),
      [&](XKeyboard& keyboard, YourOptions* dialog) {
        ASSERT_NO_FATAL_FAILURE(ConfigureFiles(keyboard, dialog, Home().Root() / "new-*.txt", L"english"));
        // Confirmed: the record holds it while the settings dialog is open.
        EXPECT_EQ(OnInterfaceThread<int>([&] { return Settings().CreateFilesRules->GetCount(); }), 2);
      },
      kPsCancel);
  if (HasFatalFailure() || HasFailure()) return;

  const auto expectAsBefore = [&](const std::string& when) {
    const RuleSet& now = *Settings().CreateFilesRules;
    ASSERT_EQ(now.GetCount(), 1) << when;
    EXPECT_EQ(now.GetRule(0)->name, L"Old") << when;
    EXPECT_EQ(now.GetRule(0)->beforetext, L"Old: ") << when;
    EXPECT_EQ(now.GetRule(0)->aftertext, L";") << when;
    EXPECT_EQ(now.templateText, L"Was {%#Old%}") << when;
    EXPECT_EQ(now.outputPathPattern, oldPattern) << when;
    EXPECT_EQ(Settings().CreateFiles, 1) << when;
  };
  expectAsBefore("after Cancel");
  ASSERT_NO_FATAL_FAILURE(SaveAndOpenAgain(Home().Root() / "kept.vdx"));
  expectAsBefore("saved and opened again");
}

}  // namespace
