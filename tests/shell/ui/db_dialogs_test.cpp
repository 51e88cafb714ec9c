// The database dialogs run modally as their openers run them while a user
// works them with keys and clicks: the connection dialog and its database
// choice, the table designer and its column dialog, the pattern-field
// dialog, the project database dialog and the add-table dialog, each with
// its texts in both interface languages and a picture of it.
#include <gtest/gtest.h>
#include <wx/textdlg.h>
#include <wx/checkbox.h>

#include "support/ui/DbDialogDriver.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/RunningProgramWithFileDialogs.h"
#include "datasource/DbConnectForm.h"
#include "support/datasource/OdbcTestSources.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/ui/AddDbTableDlg.h"
#include "datasource/ui/AddNewDbPole.h"
#include "datasource/ui/AddTableDlg.h"
#include "datasource/ui/CAddPatternDlg.h"
#include "datasource/ui/CDbConnectDlg.h"
#include "datasource/ui/DataBaseDlg.h"
#include "datasource/ui/DbLoadDlg.h"
#include "foundation/FileDialogs.h"
#include "project/RuleSet.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// The drivers of the tests' machine, and one for the Access kind that is only
// listed, so that the arrow keys pass over Access without its warning.
std::vector<OdbcDriverEntry> ListedDrivers() {
  // The list has no Oracle driver, and the connection dialog test depends on that: choosing Oracle
  // there must raise the missing-driver warning. An Oracle entry added here would take the warning
  // away.
  return {DebianOdbcDriver("MariaDB Unicode"), DebianOdbcDriver("SQLite3"), {"MDBTools", "/nonexistent/libmdbodbc.so"}};
}

// Each test follows one pattern: StartIn brings the program up, the dialog is built, a UserThread
// is given the user's actions, and DoModal then runs the dialog on the test's own thread until
// those actions close it. What the dialog handed over is checked after Join, when nothing else
// works on it any more. The inherited files_ takes the place of the system's file dialog: its path
// is the answer to give, and its requests record what was asked.
class DbDialogsTest : public RunningProgramWithFileDialogs<ChosenFile> {
 protected:
  // The program must be started first, because the driver configuration is placed under the home
  // directory of the running program. The language loops call this once a round, and each call
  // replaces the drivers of the round before.
  void StartIn(const std::wstring& language) {
    Start(language);
    drivers_ = std::make_unique<OdbcDriverConfig>(Home().Root() / "odbc", ListedDrivers());
  }

  // Reads the languages from the running program, so it gives the right pair only after StartIn.
  DialogLanguages Languages() { return {App().currentLanguage, App().defaultLanguage}; }
  // Loads a section of the language file with the same current and fallback language that the
  // dialogs are given, so an expected text comes from where the dialog's text should come from and
  // the tests need no copy of every wording.
  LangWindow Section(const std::wstring& id) {
    LangWindow texts;
    texts.LoadWindowTexts(id, App().currentLanguage, App().defaultLanguage);
    return texts;
  }
  // The tests mostly compare this with a count taken just before an action, so that boxes from
  // earlier steps do not matter.
  std::size_t Boxes() { return Home().Notifications().Count(); }
  // Needs at least one recorded box, since back() of an empty list is undefined. Wait until
  // Boxes() has risen before calling it.
  RecordedMessage LastBox() { return Home().Notifications().Messages().back(); }

  // Held by the fixture and not by StartIn, so that the drivers stay listed for as long as the
  // dialogs of the test run.
  std::unique_ptr<OdbcDriverConfig> drivers_;
};

// Used both as the language to start in and as the label passed with each picture.
const std::wstring kLanguages[] = {L"russian.xml", L"english.xml"};

TEST_F(DbDialogsTest, TheConnectionDialogShowsTheRecordAndTakesWhatWasChosen) {
  for (const std::wstring& language : kLanguages) {
    StartIn(language);
    const LangWindow texts = Section(L"dbconnect");
    // A literal word on purpose: the label checks below compare the dialog with the same language
    // file, and would still agree if both had fallen back to the wrong language.
    EXPECT_EQ(texts.GetLangText(0), language == L"russian.xml" ? L"Логин:" : L"Login:");
    DbConnectionSettings record;
    record.kind = kDbMySql;
    record.login = L"anna";
    // The user never touches the password, so it must come back exactly. The semicolon is the
    // character that separates the parts of an ODBC connection string, which makes it a good one
    // to lose.
    record.password = L"Te$t;Pa55";
    record.server = L"127.0.0.1";
    record.database = L"рассылка";
    record.port = 3307;
    // Nothing below types a name or a host. Both must survive OK, which shows that the dialog
    // updates the record it was given and does not build a new one from its fields.
    record.name = L"project";
    record.host = L"kept-host";
    CDbConnectDlg dialog(Window(), Languages(), App().project->DatabaseLink);
    // The dialog works on the caller's record through this pointer, so the record is declared
    // before the dialog and outlives it.
    dialog.settings = &record;
    // Started before DoModal, because DoModal does not return until the dialog is closed; the
    // thread begins by waiting for the dialog to appear. The lambda captures locals by reference,
    // so Join has to come before they go out of scope.
    UserThread user([&](XKeyboard& keyboard) {
      // Declared first so that its destructor runs on every way out of the lambda, the early
      // returns included. If a failed step left the dialog open, DoModal would keep the test
      // waiting for good.
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(L"Пётр");
      if (!WaitForDialog<CDbConnectDlg>(keyboard)) return;
      // Pairs of a control and the position of its text in the section. The positions do not
      // simply run on: the kind label has text 8.
      const std::pair<int, int> labels[] = {{CDbConnectDlg::kLoginLabel, 0},    {CDbConnectDlg::kPasswordLabel, 1},
                                            {CDbConnectDlg::kServerLabel, 2},   {CDbConnectDlg::kPortLabel, 3},
                                            {CDbConnectDlg::kDatabaseLabel, 4}, {CDbConnectDlg::kKindLabel, 8}};
      for (auto [id, n] : labels) EXPECT_EQ(Label(&dialog, id), texts.GetLangText(n)) << id;
      EXPECT_EQ(Label(&dialog, wxID_CANCEL), language == L"russian.xml" ? L"Отмена" : L"Cancel");
      // wxWidgets windows belong to the thread that runs the interface, so the user thread reads
      // them through OnInterfaceThread and not directly.
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog.GetTitle().ToStdWstring(); }),
                language == L"russian.xml" ? L"Подключение к базе данных" : L"Database connection");
      EXPECT_EQ(OnInterfaceThread<int>([&] { return static_cast<int>(ChoiceOf(&dialog, 1002)->GetCount()); }), 11);
      EXPECT_EQ(SelectedText(&dialog, CDbConnectDlg::kKindList), L"MySQL Database");
      EXPECT_EQ(FieldValue(&dialog, CDbConnectDlg::kPort), L"3307");
      EXPECT_EQ(FieldValue(&dialog, CDbConnectDlg::kDatabase), L"рассылка");
      EXPECT_TRUE(OnInterfaceThread<bool>([&] { return dialog.FindWindow(1212)->HasFlag(wxTE_PASSWORD); }));
      Screenshot(&dialog, "db_connect_dialog", language);

      // Oracle has no driver here: the warning, and back to SQL Server, whose driver is there.
      const std::size_t before = Boxes();
      // MySQL is entry 3 of the list, so one Down lands on Oracle, the entry after it.
      FocusControl(&dialog, CDbConnectDlg::kKindList);
      keyboard.PressKeySymbol(XK_Down);
      // The key press is handled later on the interface thread, so the result is waited for and
      // not read at once. This holds for every click and key in these tests.
      EXPECT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
      EXPECT_EQ(LastBox().caption, texts.GetLangText(11));
      EXPECT_EQ(LastBox().text, texts.GetLangText(12));
      EXPECT_EQ(LastBox().flags, kBoxOk | kIconError);
      // The selection falls back to entry 0, not to the MySQL entry it came from. The next step
      // counts from there: two entries down pass Access at 1 and stop at Excel at 2.
      EXPECT_TRUE(WaitOnInterface([&] { return ChoiceOf(&dialog, 1002)->GetSelection() == 0; }));
      // Over Access (listed) to Excel, which needs no driver: no warning.
      ChooseEntry(keyboard, &dialog, CDbConnectDlg::kKindList, 2);
      // Still only the Oracle warning, so neither passing Access nor stopping at Excel raised
      // another.
      EXPECT_EQ(Boxes(), before + 1);
      TypeInto(keyboard, &dialog, CDbConnectDlg::kLogin, L"Пётр");
      // The port takes digits only.
      TypeInto(keyboard, &dialog, CDbConnectDlg::kPort, L"");
      keyboard.Type(L"54x32");
      EXPECT_TRUE(WaitOnInterface([&] { return FieldValue(&dialog, CDbConnectDlg::kPort) == L"5432"; }))
          << WideToUtf8(FieldValue(&dialog, CDbConnectDlg::kPort));
      // Return stands for OK here, as the wxID_OK expected from DoModal shows.
      keyboard.PressKeySymbol(XK_Return);
    });
    EXPECT_EQ(dialog.DoModal(), wxID_OK);
    user.Join();
    // The pointer must still lead to the caller's record and not to a copy; the checks after it
    // read the record itself.
    EXPECT_EQ(dialog.settings, &record);
    EXPECT_EQ(record.kind, kDbExcel);
    EXPECT_EQ(record.login, L"Пётр");
    EXPECT_EQ(record.password, L"Te$t;Pa55");
    EXPECT_EQ(record.port, 5432);
    EXPECT_EQ(record.host, L"kept-host");
    EXPECT_EQ(record.name, L"project");

    // Cancel changes nothing, whatever was typed.
    const DbConnectionSettings kept = record;
    UserThread canceller([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      if (!WaitForDialog<CDbConnectDlg>(keyboard)) return;
      TypeInto(keyboard, &dialog, CDbConnectDlg::kServer, L"elsewhere");
      keyboard.PressKeySymbol(XK_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    canceller.Join();
    EXPECT_EQ(record, kept);
  }
}

TEST_F(DbDialogsTest, BrowseForAFileKindTakesTheChosenFileOrNothing) {
  StartIn(L"english.xml");
  const LangWindow texts = Section(L"dbconnect");
  DbConnectionSettings record;
  record.kind = kDbAccess;
  record.database = L"/old/base.mdb";
  CDbConnectDlg dialog(Window(), Languages(), App().project->DatabaseLink);
  dialog.settings = &record;
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<CDbConnectDlg>(keyboard)) return;
    // A cancelled file dialog leaves the file the field names.
    files_.path.clear();
    // The path emptied just before stands for a cancelled choice. It has to be set before the
    // click, since the answer is taken while the click is handled.
    ClickOn(keyboard, &dialog, CDbConnectDlg::kBrowse);
    // The old file name would also be found in the field before the click had any effect, so the
    // request is waited for first. A failing ASSERT leaves only this lambda, not the test, and the
    // dialog is then closed by the object declared at its top.
    ASSERT_TRUE(WaitOnInterface([&] { return files_.requests.size() == 1; }));
    EXPECT_EQ(FieldValue(&dialog, CDbConnectDlg::kDatabase), L"/old/base.mdb");
    files_.path = L"/data/new.accdb";
    ClickOn(keyboard, &dialog, CDbConnectDlg::kBrowse);
    EXPECT_TRUE(WaitOnInterface([&] { return FieldValue(&dialog, CDbConnectDlg::kDatabase) == L"/data/new.accdb"; }));
    ClickToClose(keyboard, &dialog, wxID_OK);
  });
  EXPECT_EQ(dialog.DoModal(), wxID_OK);
  user.Join();
  EXPECT_EQ(record.database, L"/data/new.accdb");
  // Both clicks must have asked, the cancelled one too. This has to be an ASSERT, because the
  // lines below index into the requests.
  ASSERT_EQ(files_.requests.size(), 2u);
  EXPECT_EQ(files_.requests[0].title, texts.GetLangText(7));
  ASSERT_FALSE(files_.requests[0].filters.empty());
  // The filter follows the record's kind: for Access it offers both the old and the new file
  // extension.
  EXPECT_EQ(files_.requests[0].filters[0].pattern, L"*.mdb;*.accdb");
}

TEST_F(DbDialogsTest, OkWithoutAKindIsRefusedAndLosesNothing) {
  StartIn(L"russian.xml");
  DbConnectionSettings record;
  record.kind = 12;  // no kind: no entry selected
  record.login = L"anna";
  CDbConnectDlg dialog(Window(), Languages(), App().project->DatabaseLink);
  dialog.settings = &record;
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<CDbConnectDlg>(keyboard)) return;
    // The kind list has eleven entries, numbered 0 to 10, so kind 12 matches none of them and the
    // list opens with nothing selected.
    EXPECT_EQ(Selection(&dialog, CDbConnectDlg::kKindList), wxNOT_FOUND);
    const std::size_t before = Boxes();
    ClickOn(keyboard, &dialog, wxID_OK);
    EXPECT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
    EXPECT_EQ(LastBox().text, Section(L"dbconnect").GetLangText(13));
    // The refusal must leave the dialog running, so that the user can pick a kind and press OK
    // again in the same dialog.
    EXPECT_TRUE(OnInterfaceThread<bool>([&] { return dialog.IsModal(); }));
    ChooseEntry(keyboard, &dialog, CDbConnectDlg::kKindList, 3);
    ClickToClose(keyboard, &dialog, wxID_OK);
  });
  EXPECT_EQ(dialog.DoModal(), wxID_OK);
  user.Join();
  EXPECT_EQ(record.kind, kDbMySql);
  // The login came only from the record, so finding it here shows that the refused OK did not wipe
  // what the dialog held.
  EXPECT_EQ(record.login, L"anna");
}

// Fills the column dialog that shows now: name, a type by its entry, a length.
void DefineColumn(XKeyboard& keyboard, AddDbTableDlg* designer, const std::wstring& name, int type,
                  const std::wstring& length, std::initializer_list<int> checks = {}) {
  // The designer creates the column dialog itself, so the only way to get at it is to wait for one
  // to show. A null result means that none came, and there is nothing left to fill.
  auto* pole = WaitForDialog<AddNewDbPole>(keyboard);
  if (!pole) return;
  TypeInto(keyboard, pole, AddNewDbPole::kName, name);
  ChooseEntry(keyboard, pole, AddNewDbPole::kTypeList, type);
  // Some types, DATE for one, disable the length field. Typing there would go nowhere, so the
  // length passed in is ignored for them.
  if (IsEnabled(pole, AddNewDbPole::kLength)) TypeInto(keyboard, pole, AddNewDbPole::kLength, length);
  for (int id : checks) {
    ClickOn(keyboard, pole, id);
    // Waits for each tick before the next click, so that OK cannot be pressed while a box is still
    // unticked.
    EXPECT_TRUE(WaitOnInterface([pole, id] { return wxDynamicCast(pole->FindWindow(id), wxCheckBox)->GetValue(); }));
  }
  ClickToClose(keyboard, pole, wxID_OK);
  // The callers go on by clicking in the designer, so the change back from the column dialog is
  // checked here before they do.
  EXPECT_TRUE(BackTo(keyboard, designer, pole));
}

// The id must be that of a check box in the dialog: for anything else wxDynamicCast gives null,
// which is dereferenced here. It serves both the user thread and the conditions that
// WaitOnInterface runs.
bool Ticked(wxWindow* dialog, int id) {
  return OnInterfaceThread<bool>(
      [dialog, id] { return wxDynamicCast(dialog->FindWindow(id), wxCheckBox)->GetValue(); });
}

TEST_F(DbDialogsTest, TheColumnDialogFollowsTheTypeAndRefusesBadColumns) {
  for (const std::wstring& language : kLanguages) {
    StartIn(language);
    const LangWindow texts = Section(L"add_dbpole");
    // The column dialog is opened without a designer around it, so its own rules are tested apart
    // from the table list.
    AddNewDbPole pole(Window(), Languages());
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(L"Имя");
      if (!WaitForDialog<AddNewDbPole>(keyboard)) return;
      const std::pair<int, int> labels[] = {{AddNewDbPole::kNameLabel, 0},   {AddNewDbPole::kTypeLabel, 1},
                                            {AddNewDbPole::kLengthLabel, 2}, {AddNewDbPole::kFlagsLabel, 3},
                                            {AddNewDbPole::kKeyLabel, 4},    {AddNewDbPole::kDialectLabel, 10}};
      for (auto [id, n] : labels) EXPECT_EQ(Label(&pole, id), texts.GetLangText(n)) << id;
      EXPECT_EQ(SelectedText(&pole, AddNewDbPole::kDialectList), texts.GetLangText(11));
      EXPECT_EQ(SelectedText(&pole, AddNewDbPole::kTypeList), L"CHAR");
      Screenshot(&pole, "db_column_dialog", language);

      // CURRENCY: no length, a surrogate key; DATE: neither.
      ChooseEntry(keyboard, &pole, AddNewDbPole::kTypeList, 8);
      EXPECT_FALSE(IsEnabled(&pole, AddNewDbPole::kLength));
      EXPECT_TRUE(IsEnabled(&pole, AddNewDbPole::kSurrogate));
      ChooseEntry(keyboard, &pole, AddNewDbPole::kTypeList, 4);
      EXPECT_FALSE(IsEnabled(&pole, AddNewDbPole::kLength));
      EXPECT_FALSE(IsEnabled(&pole, AddNewDbPole::kSurrogate));
      // Another dialect: its types, none chosen.
      ChooseEntry(keyboard, &pole, AddNewDbPole::kDialectList, 2);
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return ChoiceOf(&pole, 1002)->GetString(0).ToStdWstring(); }),
                L"BINARY");
      EXPECT_EQ(Selection(&pole, AddNewDbPole::kTypeList), wxNOT_FOUND);
      // Changing the dialect clears the type, so after going back to entry 0 a type must be chosen
      // again. Entry 1 is VARCHAR, which has a length, and it is the type the finished column must
      // name.
      ChooseEntry(keyboard, &pole, AddNewDbPole::kDialectList, 0);
      ChooseEntry(keyboard, &pole, AddNewDbPole::kTypeList, 1);
      EXPECT_TRUE(IsEnabled(&pole, AddNewDbPole::kLength));

      // "unique" and the key kinds clear each other.
      ClickOn(keyboard, &pole, AddNewDbPole::kUnique);
      EXPECT_TRUE(WaitOnInterface([&] { return Ticked(&pole, AddNewDbPole::kUnique); }));
      ClickOn(keyboard, &pole, AddNewDbPole::kKey);
      EXPECT_TRUE(WaitOnInterface([&] { return Ticked(&pole, AddNewDbPole::kKey); }));
      EXPECT_FALSE(Ticked(&pole, AddNewDbPole::kUnique));
      ClickOn(keyboard, &pole, AddNewDbPole::kNonkey);
      EXPECT_TRUE(WaitOnInterface([&] { return Ticked(&pole, AddNewDbPole::kNonkey); }));
      EXPECT_TRUE(Ticked(&pole, AddNewDbPole::kKey));
      ClickOn(keyboard, &pole, AddNewDbPole::kUnique);
      EXPECT_TRUE(WaitOnInterface([&] { return !Ticked(&pole, AddNewDbPole::kKey); }));
      EXPECT_FALSE(Ticked(&pole, AddNewDbPole::kNonkey));

      // A length out of range warns as it is typed; an emptied field does not.
      std::size_t before = Boxes();
      TypeInto(keyboard, &pole, AddNewDbPole::kLength, L"256");
      // Asks only for a rise in the count, not for exactly one box, because the field is checked
      // while the text is being typed.
      EXPECT_TRUE(WaitOnInterface([&] { return Boxes() > before; }));
      EXPECT_EQ(LastBox().text, texts.GetLangText(9));
      EXPECT_EQ(LastBox().caption, texts.GetLangText(8));
      TypeInto(keyboard, &pole, AddNewDbPole::kLength, L"");
      before = Boxes();
      // Typed as bare keys into the emptied field, so the check sees 4 and then 40, and neither
      // may raise a box.
      keyboard.Type(L"40");
      EXPECT_TRUE(WaitOnInterface([&] { return FieldValue(&pole, AddNewDbPole::kLength) == L"40"; }));
      EXPECT_EQ(Boxes(), before);

      // OK: an empty name, then a reserved word, each refused with the dialog open.
      const struct {
        std::wstring name;
        // Position of the expected message in the section: 7 for an empty name, 5 for a reserved
        // word. Both come under the same caption, text 6.
        int text;
      } refused[] = {{L"", 7}, {L"Select", 5}};
      for (const auto& r : refused) {
        TypeInto(keyboard, &pole, AddNewDbPole::kName, r.name);
        before = Boxes();
        ClickOn(keyboard, &pole, wxID_OK);
        EXPECT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
        EXPECT_EQ(LastBox().text, texts.GetLangText(r.text));
        EXPECT_EQ(LastBox().caption, texts.GetLangText(6));
        // The next round, and the valid name after the loop, are typed into this same dialog, so a
        // refusal must not close it.
        EXPECT_TRUE(OnInterfaceThread<bool>([&] { return pole.IsModal(); }));
      }
      TypeInto(keyboard, &pole, AddNewDbPole::kName, L"Имя");
      ClickToClose(keyboard, &pole, wxID_OK);
    });
    EXPECT_EQ(pole.DoModal(), wxID_OK);
    user.Join();
    // The result is read from the dialog object, which still exists after DoModal returns because
    // the test owns it.
    EXPECT_EQ(pole.column.name, L"Имя");
    EXPECT_EQ(pole.column.typeName, L"VARCHAR");
    EXPECT_EQ(pole.column.length, 40);
    EXPECT_EQ(pole.column.unique, 1);
    EXPECT_EQ(pole.column.key, 0);
  }
}

// Builds three columns, renames the first and deletes the second, reading the list after each
// step. The rows go from Имя, Возраст, Дата to Полное имя, Дата. After OK the definition must hold
// the same two columns in the same order, so a change that reached only the list or only the
// definition would show up.
TEST_F(DbDialogsTest, TheDesignerKeepsItsListAndItsDefinitionTogether) {
  for (const std::wstring& language : kLanguages) {
    StartIn(language);
    const LangWindow texts = Section(L"add_dbtable");
    AddDbTableDlg designer(Window(), Languages());
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      // A pool of letters more than a list of words: it holds every Cyrillic letter typed in this
      // test, including those of names that are not spelled out in it.
      keyboard.Prepare(L"ИмяВозрастПолнеиДатКлиенты");
      if (!WaitForDialog<AddDbTableDlg>(keyboard)) return;
      const std::pair<int, int> labels[] = {{AddDbTableDlg::kNameLabel, 0}, {AddDbTableDlg::kColumnsLabel, 1},
                                            {AddDbTableDlg::kAdd, 2},       {AddDbTableDlg::kEdit, 3},
                                            {AddDbTableDlg::kDelete, 4},    {AddDbTableDlg::kClear, 5}};
      for (auto [id, n] : labels) EXPECT_EQ(Label(&designer, id), texts.GetLangText(n)) << id;
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] {
                  wxListItem item;
                  // GetColumn fills in only what the mask asks for. Without the text flag the
                  // heading would come back empty.
                  item.SetMask(wxLIST_MASK_TEXT);
                  wxDynamicCast(designer.FindWindow(1001), wxListCtrl)->GetColumn(2, item);
                  return item.GetText().ToStdWstring();
                }),
                texts.GetLangText(10));
      // A table needs a column before it can be accepted, so OK starts disabled and becomes
      // available with the first row.
      EXPECT_FALSE(IsEnabled(&designer, wxID_OK));

      ClickOn(keyboard, &designer, AddDbTableDlg::kAdd);
      DefineColumn(keyboard, &designer, L"Имя", 1, L"40", {AddNewDbPole::kKey});
      EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&designer, 1001) == 1; }));
      EXPECT_TRUE(IsEnabled(&designer, wxID_OK));
      ClickOn(keyboard, &designer, AddDbTableDlg::kAdd);
      DefineColumn(keyboard, &designer, L"Возраст", 2, L"");
      ClickOn(keyboard, &designer, AddDbTableDlg::kAdd);
      DefineColumn(keyboard, &designer, L"Дата", 4, L"");
      // A row appears only after the column dialog has closed, so the count is waited for before
      // the cells are read.
      EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&designer, 1001) == 3; }));
      EXPECT_EQ(ListCell(&designer, 1001, 0, 1), L"VARCHAR");
      EXPECT_EQ(ListCell(&designer, 1001, 0, 2), L"40");
      // Column 8 of the list shows the key flag, ticked for this column when it was defined.
      EXPECT_EQ(ListCell(&designer, 1001, 0, 8), L"yes");
      // Возраст was given no length, and its cell must show 0 and not stay blank.
      EXPECT_EQ(ListCell(&designer, 1001, 1, 2), L"0");
      Screenshot(&designer, "db_table_designer", language);

      // Edit shows the column with its flags and keeps its place.
      ClickRow(keyboard, &designer, 1001, 0);
      ClickOn(keyboard, &designer, AddDbTableDlg::kEdit);
      auto* pole = WaitForDialog<AddNewDbPole>(keyboard);
      if (!pole) return;
      EXPECT_EQ(FieldValue(pole, AddNewDbPole::kName), L"Имя");
      EXPECT_EQ(SelectedText(pole, AddNewDbPole::kTypeList), L"VARCHAR");
      EXPECT_EQ(FieldValue(pole, AddNewDbPole::kLength), L"40");
      EXPECT_TRUE(Ticked(pole, AddNewDbPole::kKey));
      // Only the name is retyped. The type, the length and the key tick must come through the edit
      // from the column that was loaded.
      TypeInto(keyboard, pole, AddNewDbPole::kName, L"Полное имя");
      ClickToClose(keyboard, pole, wxID_OK);
      // The new name is looked for in row 0, so an edit that removed the column and added it again
      // at the end would fail here.
      EXPECT_TRUE(WaitOnInterface([&] { return ListCell(&designer, 1001, 0, 0) == L"Полное имя"; }));
      EXPECT_EQ(ListCell(&designer, 1001, 0, 8), L"yes");

      // Delete asks: No keeps the row, Yes takes it.
      Home().Notifications().QueueAnswer(kAnswerNo);
      ClickRow(keyboard, &designer, 1001, 1);
      std::size_t before = Boxes();
      ClickOn(keyboard, &designer, AddDbTableDlg::kDelete);
      EXPECT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
      EXPECT_EQ(LastBox().text, texts.GetLangText(11));
      EXPECT_EQ(LastBox().caption, texts.GetLangText(12));
      EXPECT_EQ(ListRows(&designer, 1001), 3);
      Home().Notifications().QueueAnswer(kAnswerYes);
      // The row is not clicked again: answering No must leave it selected for this second attempt.
      ClickOn(keyboard, &designer, AddDbTableDlg::kDelete);
      EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&designer, 1001) == 2; }));
      // Дата has moved up from row 2 to row 1, so it was Возраст that went and not a neighbour.
      EXPECT_EQ(ListCell(&designer, 1001, 1, 0), L"Дата");

      // OK without a name warns and keeps everything designed so far.
      before = Boxes();
      ClickOn(keyboard, &designer, wxID_OK);
      EXPECT_TRUE(WaitOnInterface([&] { return Boxes() == before + 1; }));
      EXPECT_EQ(LastBox().text, texts.GetLangText(6));
      EXPECT_EQ(LastBox().caption, texts.GetLangText(7));
      EXPECT_TRUE(OnInterfaceThread<bool>([&] { return designer.IsModal(); }));
      EXPECT_EQ(ListRows(&designer, 1001), 2);
      TypeInto(keyboard, &designer, AddDbTableDlg::kName, L"Клиенты");
      keyboard.PressKeySymbol(XK_Return);
    });
    EXPECT_EQ(designer.DoModal(), wxID_OK);
    user.Join();
    // A reference into the designer, valid only while the designer exists.
    const DbTableDef& definition = designer.Definition();
    EXPECT_EQ(definition.name, L"Клиенты");
    // An ASSERT because the lines below index into the columns.
    ASSERT_EQ(definition.columns.size(), 2u);
    EXPECT_EQ(definition.columns[0]->name, L"Полное имя");
    EXPECT_EQ(definition.columns[0]->typeName, L"VARCHAR");
    EXPECT_EQ(definition.columns[0]->key, 1);
    EXPECT_EQ(definition.columns[1]->name, L"Дата");
    EXPECT_EQ(definition.columns[1]->typeName, L"DATE");
  }
}

TEST_F(DbDialogsTest, ClearAskedYesEmptiesTheDesignAndDisablesOk) {
  StartIn(L"english.xml");
  AddDbTableDlg designer(Window(), Languages());
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<AddDbTableDlg>(keyboard)) return;
    ClickOn(keyboard, &designer, AddDbTableDlg::kAdd);
    DefineColumn(keyboard, &designer, L"Name", 0, L"20");
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&designer, 1001) == 1; }));
    Home().Notifications().QueueAnswer(kAnswerNo);
    ClickOn(keyboard, &designer, AddDbTableDlg::kClear);
    // Compared with a fixed 1 because this question is the first box since the program was started
    // for this test.
    EXPECT_TRUE(WaitOnInterface([&] { return Boxes() == 1; }));
    EXPECT_EQ(ListRows(&designer, 1001), 1);
    Home().Notifications().QueueAnswer(kAnswerYes);
    ClickOn(keyboard, &designer, AddDbTableDlg::kClear);
    EXPECT_TRUE(WaitOnInterface([&] { return ListRows(&designer, 1001) == 0; }));
    EXPECT_FALSE(IsEnabled(&designer, wxID_OK));
    keyboard.PressKeySymbol(XK_Escape);
  });
  EXPECT_EQ(designer.DoModal(), wxID_CANCEL);
  user.Join();
  // The list was already found empty while the dialog ran; this checks that Clear emptied the
  // definition behind it as well.
  EXPECT_TRUE(designer.Definition().columns.empty());
}

TEST_F(DbDialogsTest, ThePatternDialogFillsAndTakesTheFourTexts) {
  for (const std::wstring& language : kLanguages) {
    StartIn(language);
    // This dialog has no section of its own in the language file. Its title and labels are texts
    // 56 and 47 to 50 of the properties section.
    const LangWindow texts = Section(L"currentproperties");
    CAddPatternDlg dialog(Window(), Languages());
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(L"Цена");
      if (!WaitForDialog<CAddPatternDlg>(keyboard)) return;
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog.GetTitle().ToStdWstring(); }),
                texts.GetLangText(56));
      const std::pair<int, int> labels[] = {{CAddPatternDlg::kFirstLabel, 47},
                                            {CAddPatternDlg::kSecondLabel, 48},
                                            {CAddPatternDlg::kThirdLabel, 49},
                                            {CAddPatternDlg::kFourthLabel, 50}};
      for (auto [id, n] : labels) EXPECT_EQ(Label(&dialog, id), texts.GetLangText(n)) << id;
      // The four texts all differ, so two fields stored in each other's place would be noticed.
      TypeInto(keyboard, &dialog, CAddPatternDlg::kFirst, L"Цена:");
      TypeInto(keyboard, &dialog, CAddPatternDlg::kSecond, L"руб.");
      TypeInto(keyboard, &dialog, CAddPatternDlg::kThird, L"price");
      TypeInto(keyboard, &dialog, CAddPatternDlg::kFourth, L"0");
      Screenshot(&dialog, "db_pattern_dialog", language);
      ClickToClose(keyboard, &dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.DoModal(), wxID_OK);
    user.Join();
    EXPECT_EQ(dialog.field.Text1, L"Цена:");
    EXPECT_EQ(dialog.field.Text2, L"руб.");
    EXPECT_EQ(dialog.field.Text3, L"price");
    EXPECT_EQ(dialog.field.Text4, L"0");

    // Edit mode shows the record; Cancel leaves it.
    dialog.editMode = 1;
    UserThread canceller([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      if (!WaitForDialog<CAddPatternDlg>(keyboard)) return;
      EXPECT_EQ(FieldValue(&dialog, CAddPatternDlg::kThird), L"price");
      EXPECT_EQ(FieldValue(&dialog, CAddPatternDlg::kSecond), L"руб.");
      TypeInto(keyboard, &dialog, CAddPatternDlg::kThird, L"lost");
      keyboard.PressKeySymbol(XK_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    canceller.Join();
    EXPECT_EQ(dialog.field.Text3, L"price");
    EXPECT_EQ(dialog.editMode, 0);
  }
}

TEST_F(DbDialogsTest, TheDatabaseDialogWithoutADatabaseDisablesItsLists) {
  for (const std::wstring& language : kLanguages) {
    StartIn(language);
    const LangWindow texts = Section(L"database");
    DataBaseDlg dialog(Window(), Languages(), *App().project);
    // The rules stay owned by the project's settings record; the dialog gets only a plain pointer
    // and must not outlive them.
    dialog.ruleSet = App().project->SettingsRecord->DatabaseRules.get();
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
      const std::pair<int, int> labels[] = {{DataBaseDlg::kOpen, 6},
                                            {DataBaseDlg::kTables, 7},
                                            {DataBaseDlg::kConnection, 28},
                                            {DataBaseDlg::kRules, 29}};
      for (auto [id, n] : labels) EXPECT_EQ(Label(&dialog, id), texts.GetLangText(n)) << id;
      // This wording is fixed and does not come from the section, so the same word is expected in
      // both rounds.
      EXPECT_EQ(Label(&dialog, DataBaseDlg::kAddRow), L"Добавить");
      for (int id : {DataBaseDlg::kTableList, DataBaseDlg::kTables, DataBaseDlg::kRuleList, DataBaseDlg::kAddRow,
                     DataBaseDlg::kEditRow, DataBaseDlg::kDeleteRow})
        EXPECT_FALSE(IsEnabled(&dialog, id)) << id;
      // Joins all headings with a bar after each, so a single comparison covers their texts, their
      // order and their number: a seventh column would add a bar and fail.
      const std::wstring titles = OnInterfaceThread<std::wstring>([&] {
        auto* list = wxDynamicCast(dialog.FindWindow(1001), wxListCtrl);
        std::wstring all;
        for (int column = 0; column < list->GetColumnCount(); ++column) {
          wxListItem item;
          item.SetMask(wxLIST_MASK_TEXT);
          list->GetColumn(column, item);
          all += item.GetText().ToStdWstring() + L"|";
        }
        return all;
      });
      EXPECT_EQ(titles, texts.GetLangText(30) + L"|" + texts.GetLangText(31) + L"|" + texts.GetLangText(32) + L"|" +
                            texts.GetLangText(33) + L"|" + texts.GetLangText(34) + L"|" + texts.GetLangText(40) + L"|");
      Screenshot(&dialog, "db_database_dialog", language);
      keyboard.PressKeySymbol(XK_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    user.Join();
  }
}

// Create for a server database asks for its name: the question's OK and
// Cancel are the interface language's words, not the desktop's.
TEST_F(DbDialogsTest, TheCreatePromptWordsItsButtonsInTheInterfaceLanguage) {
  for (const std::wstring& language : kLanguages) {
    const bool english = language == L"english.xml";
    StartIn(language);
    const LangWindow texts = Section(L"database");
    // Set before the dialog is built, because the kind decides what Create does: a server kind
    // asks for a name.
    ProjectDatabaseSettings(*App().project).kind = kDbMySql;
    DataBaseDlg dialog(Window(), Languages(), *App().project);
    dialog.ruleSet = App().project->SettingsRecord->DatabaseRules.get();
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
      ClickOn(keyboard, &dialog, DataBaseDlg::kCreate);
      wxDialog* prompt = nullptr;
      // The database dialog opens the prompt itself and the test has no pointer to it, so it looks
      // for a modal dialog among the top-level windows other than the one it knows. It also waits
      // until the prompt is on the screen, so that the picture shows it.
      ASSERT_TRUE(WaitOnInterface([&] {
        for (wxWindow* window : wxTopLevelWindows)
          if (auto* shown = wxDynamicCast(window, wxDialog); shown && shown != &dialog && shown->IsModal())
            prompt = shown;
        return prompt != nullptr && prompt->IsShownOnScreen();
      })) << "no prompt for the name";
      EXPECT_EQ(Label(prompt, wxID_OK), L"OK");
      EXPECT_EQ(Label(prompt, wxID_CANCEL), english ? L"Cancel" : L"Отмена");
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] {
                  auto* question = wxDynamicCast(prompt, wxTextEntryDialog);
                  // If the prompt were some other kind of dialog the cast would give null; the
                  // empty text returned then fails the comparison and does not crash the test.
                  return question ? question->GetTitle().ToStdWstring() : std::wstring();
                }),
                texts.GetLangText(16));
      Screenshot(prompt, "db_create_prompt", language);
      // The prompt has to go first: while it is modal, the database dialog beneath it takes no
      // input.
      ClickToClose(keyboard, prompt, wxID_CANCEL);
      ClickToClose(keyboard, &dialog, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    user.Join();
  }
}

TEST_F(DbDialogsTest, OpenOfAWorkbookKeepsTheStoredFileWhenTheChoiceIsCancelled) {
  for (const std::wstring& language : kLanguages) {
    StartIn(language);
    // files_ belongs to the fixture and keeps its records between the two rounds. Without this the
    // fixed counts of 1 and 2 below would be wrong in the second round.
    files_.requests.clear();
    const LangWindow texts = Section(L"database");
    // A reference to the project's own settings, so the checks below see at once what the dialog
    // writes there.
    DbConnectionSettings& stored = ProjectDatabaseSettings(*App().project);
    stored.kind = kDbExcel;
    stored.database = L"/old/book.xlsx";
    DataBaseDlg dialog(Window(), Languages(), *App().project);
    dialog.ruleSet = App().project->SettingsRecord->DatabaseRules.get();
    const std::size_t boxes = Boxes();
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      if (!WaitForDialog<DataBaseDlg>(keyboard)) return;
      // An empty path answers the file dialog as a cancel would. The round before left a path
      // here, so it has to be emptied again.
      files_.path.clear();
      ClickOn(keyboard, &dialog, DataBaseDlg::kOpen);
      ASSERT_TRUE(WaitOnInterface([&] { return files_.requests.size() == 1; }));
      EXPECT_TRUE(WaitOnInterface([&] { return dialog.IsModal(); }));
      EXPECT_EQ(stored.database, L"/old/book.xlsx");
      EXPECT_EQ(dialog.connection, nullptr);
      EXPECT_EQ(Boxes(), boxes);
      // A file that cannot be read: named from now on, its failure shown once, the dialog still there.
      files_.path = L"/nonexistent/new.xlsx";
      ClickOn(keyboard, &dialog, DataBaseDlg::kOpen);
      // The second request alone is not enough: the checks that follow also need the database
      // dialog to be running.
      ASSERT_TRUE(WaitOnInterface([&] { return files_.requests.size() == 2 && dialog.IsModal(); }));
      ASSERT_EQ(Boxes(), boxes + 1);
      EXPECT_NE(LastBox().text.find(L"/nonexistent/new.xlsx"), std::wstring::npos) << WideToUtf8(LastBox().text);
      // The choice is stored even though opening the file fails. Only a cancelled choice keeps the
      // old name.
      EXPECT_EQ(stored.database, L"/nonexistent/new.xlsx");
      Screenshot(&dialog, "db_database_dialog_workbook", language);
      ClickToClose(keyboard, &dialog, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    user.Join();
    ASSERT_EQ(files_.requests.size(), 2u);
    EXPECT_EQ(files_.requests[0].title, texts.GetLangText(21));
    ASSERT_EQ(files_.requests[0].filters.size(), 1u);
    EXPECT_EQ(files_.requests[0].filters[0].pattern, L"*.xls;*.xlsx");
  }
}

TEST_F(DbDialogsTest, TheAddTableDialogRefusesADelimitedFileWithoutPath) {
  for (const std::wstring& language : kLanguages) {
    StartIn(language);
    const LangWindow texts = Section(L"masterproject");
    CProject& project = *App().project;
    // A copy and not a reference, so that it still holds the old path when the two are compared
    // after Cancel.
    const std::wstring pathBefore = project.TableSourcePath;
    AddTableDlg dialog(Window(), Languages(), project);
    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      if (!WaitForDialog<AddTableDlg>(keyboard)) return;
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog.GetTitle().ToStdWstring(); }),
                texts.GetLangText(1));
      MasterProject_Tab2* page = &dialog.Page();
      EXPECT_EQ(Label(page, MasterProject_Tab2::kSourceDatabase), texts.GetLangText(13));
      EXPECT_EQ(Label(page, MasterProject_Tab2::kRange), texts.GetLangText(48));
      // A delimited file is the source chosen at the start, so only its path field is open; the
      // database and line range fields wait for their own choices.
      EXPECT_TRUE(IsEnabled(page, MasterProject_Tab2::kDelimitedPath));
      EXPECT_FALSE(IsEnabled(page, MasterProject_Tab2::kDatabase));
      EXPECT_FALSE(IsEnabled(page, MasterProject_Tab2::kFirstLine));
      Screenshot(&dialog, "db_add_table_dialog", language);
      ClickOn(keyboard, &dialog, wxID_OK);
      // Still open: a delimited file needs its path.
      EXPECT_TRUE(WaitOnInterface([&] { return dialog.IsModal(); }));
      // This click needs the dialog to be still running, so it also depends on the refusal above
      // having kept it open.
      ClickOn(keyboard, page, MasterProject_Tab2::kSourceList);
      EXPECT_TRUE(WaitOnInterface([&] { return page->CurrentSourceKind() == kSourceListFile; }));
      EXPECT_TRUE(IsEnabled(page, MasterProject_Tab2::kListPath));
      EXPECT_FALSE(IsEnabled(page, MasterProject_Tab2::kDelimitedPath));
      // Typed only to be thrown away: after Escape this path must not have reached the project.
      TypeInto(keyboard, page, MasterProject_Tab2::kListPath, L"/tmp/list.lst");
      keyboard.PressKeySymbol(XK_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    user.Join();
    EXPECT_EQ(project.TableSourcePath, pathBefore) << "Cancel leaves the project as it was";
  }
}

TEST_F(DbDialogsTest, TheAddTableDialogTakesAListFileAndItsRange) {
  StartIn(L"english.xml");
  CProject& project = *App().project;
  AddTableDlg dialog(Window(), Languages(), project);
  UserThread user([&](XKeyboard& keyboard) {
    CancelsDialogsAfterFailure cancels;
    if (!WaitForDialog<AddTableDlg>(keyboard)) return;
    MasterProject_Tab2* page = &dialog.Page();
    ClickOn(keyboard, page, MasterProject_Tab2::kSourceList);
    TypeInto(keyboard, page, MasterProject_Tab2::kListPath, L"/tmp/list.lst");
    ClickOn(keyboard, page, MasterProject_Tab2::kRange);
    // The line fields are disabled until the range box is ticked, so typing has to wait until the
    // field accepts it.
    EXPECT_TRUE(WaitOnInterface([&] { return IsEnabled(page, MasterProject_Tab2::kLastLine); }));
    TypeInto(keyboard, page, MasterProject_Tab2::kLastLine, L"10");
    ClickToClose(keyboard, &dialog, wxID_OK);
  });
  EXPECT_EQ(dialog.DoModal(), wxID_OK);
  user.Join();
  EXPECT_EQ(project.TableSourceKind, kSourceListFile);
  EXPECT_EQ(project.TableSourcePath, L"/tmp/list.lst");
  // Only the last line was typed. The first line, left empty, comes back as -1, which keeps "not
  // given" apart from a real line number, while the last comes back as the number 10.
  EXPECT_EQ(dialog.firstLine, -1);
  EXPECT_EQ(dialog.lastLine, 10);
}

}  // namespace
