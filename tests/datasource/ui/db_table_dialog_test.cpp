// The table dialog in each of its sources, run modally as its openers run it
// while a user scrolls, picks a cell, edits it and presses OK or Cancel: a
// CTable, tables of SQLite and of a real MariaDB server, a worksheet and a
// list control. OK leaves a copy of the grid's texts for the main window.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "support/datasource/OdbcTestSources.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/GridUser.h"
#include "support/ui/UserDriver.h"
#include "datasource/CDbConnection.h"
#include "datasource/TableDialogTexts.h"
#include "datasource/ui/DBTableDlg.h"
#include "datasource/ui/DataGrid.h"
#include "foundation/CLanguageItem.h"
#include "platform/Utf8.h"
#include "project/CTable.h"
#include "project/XlsWorkbookWriter.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// Loads one of the program's own language files from the source tree. A load that does not return
// 1 fails the test through EXPECT, which does not stop it, so callers still get an object and
// never a null pointer.
std::unique_ptr<CLanguageItem> Language(const std::wstring& file) {
  auto language = std::make_unique<CLanguageItem>();
  const auto path = std::filesystem::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / file;
  EXPECT_EQ(language->LoadLanguageFile(path.wstring()), 1) << path;
  return language;
}

// Gives the text as a terminated array from new[]. The array has size + 1 places because
// wstring::copy writes no terminator; it is set by hand. The pointer goes to CTable::SetCellText,
// and no test deletes it afterwards.
wchar_t* Copy(const std::wstring& text) {
  auto* copy = new wchar_t[text.size() + 1];
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

// Expects a table without columns or rows, because the cells are addressed by their index in rows.
// The columns go in first, then each row before its cells. A row with fewer texts than columns
// leaves its last cells unset.
void Fill(CTable& table, const std::vector<std::wstring>& columns, const Rows& rows) {
  for (const auto& name : columns) table.AddColumn(name);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    table.AddRow(-1);
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      table.SetCellText(static_cast<int>(r), static_cast<int>(c), Copy(rows[r][c]));
  }
}

// Each test builds a dialog with Dialog(), points it at a source and passes it to Run() with a
// script of user actions. The script looks at the open dialog; what OK left is taken from the
// queue after Run() has returned.
class DbTableDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp at once, so owner_ stays null and TearDown, which runs even so, has
    // to check it.
    if (!HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh)";
    // Nothing from an earlier test waits in the queue.
    TableDialogTexts stale;
    // One call takes one set of texts. A set left by a failed test would otherwise be taken for
    // this test's result, or break a check that Cancel left nothing.
    while (TakeTableDialogTexts(stale)) {
    }
    owner_ = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(200, 100));
    owner_->Show();
  }
  void TearDown() override {
    // Destroy() on a frame only marks it for deletion, which happens later in the event loop. The
    // pump below lets pending events run before the next test opens its own windows.
    if (owner_) owner_->Destroy();
    PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
  }

  // The dialog gets plain pointers to the fixture's members. A second call replaces both language
  // objects, so the dialog made before must be gone by then; the loops over languages keep theirs
  // inside the loop body. Since settings_ goes in by address, a test can still change it between
  // two runs.
  std::unique_ptr<DBTableDlg> Dialog(const std::wstring& languageFile) {
    current_ = Language(languageFile);
    fallback_ = Language(L"russian.xml");
    return std::make_unique<DBTableDlg>(owner_, current_.get(), fallback_.get(), &settings_, &link_);
  }

  // Runs the dialog while the user does the script; the modal result.
  static int Run(DBTableDlg& dialog, const std::function<void(XKeyboard&)>& script,
                 const std::wstring& prepare = std::wstring()) {
    // DoModal blocks the interface thread until the dialog closes, so the user has to act from a
    // second thread, started first. That thread reads windows through OnInterfaceThread, as the wx
    // objects belong to the interface thread.
    UserThread user([&](XKeyboard& keyboard) {
      if (!prepare.empty()) keyboard.Prepare(prepare);
      if (!WaitForShownWindow(keyboard, &dialog)) {
        ADD_FAILURE() << "the dialog never showed";
        OnInterfaceThread<bool>([&] {
          // Without this DoModal would never return and the test would hang instead of failing.
          // EndModal may be called only on a dialog that is running modally, hence the check.
          if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
          return true;
        });
        return;
      }
      script(keyboard);
    });
    const int result = dialog.DoModal();
    // The thread's function holds references to the dialog and the script, so it must have ended
    // before this function returns and the caller goes on with them.
    user.Join();
    return result;
  }

  static void ClickAt(XKeyboard& keyboard, const wxPoint& point) { keyboard.Click(point.x, point.y); }
  // A missing control gives "(missing)" instead of a null access on the interface thread, so the
  // failed comparison says what was wrong.
  static std::wstring Label(wxWindow* window, int id) {
    return OnInterfaceThread<std::wstring>([window, id] {
      wxWindow* control = window->FindWindow(id);
      return control ? control->GetLabel().ToStdWstring() : std::wstring(L"(missing)");
    });
  }
  // Only the button's position is asked on the interface thread; the press itself is a real mouse
  // click. The effect shows once DoModal returns, so this is the last step of a script.
  static void PressOk(XKeyboard& keyboard, DBTableDlg& dialog) {
    const wxPoint ok = ScreenCentre(OnInterfaceThread<wxWindow*>([&] { return dialog.FindWindow(wxID_OK); }));
    keyboard.Click(ok.x, ok.y);
  }
  // Reads the grid's own state, scrolled-out rows included, and gives each row as many texts as
  // there are columns. It needs a dialog that has made its grid: the run with a missing table asks
  // for GetHwnd() instead.
  static Rows GridRows(DBTableDlg& dialog) {
    return OnInterfaceThread<Rows>([&dialog] {
      Rows rows;
      const DataGridState& state = dialog.grid.Window()->State();
      for (int r = 0; r < state.RowCount(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < state.ColumnCount(); ++c) rows.back().push_back(state.CellText(r, c));
      }
      return rows;
    });
  }
  static std::vector<std::wstring> Titles(DBTableDlg& dialog) {
    return OnInterfaceThread<std::vector<std::wstring>>([&dialog] {
      std::vector<std::wstring> titles;
      const DataGridState& state = dialog.grid.Window()->State();
      for (int c = 0; c < state.ColumnCount(); ++c) titles.push_back(state.Column(c).title);
      return titles;
    });
  }
  static std::string Shot(const std::string& name) { return name + ".png"; }
  // The rows OK left in the queue, taken from it; none there fails the test.
  static Rows HandedOver() {
    TableDialogTexts texts;
    EXPECT_TRUE(TakeTableDialogTexts(texts)) << "OK left no texts";
    return texts.rows;
  }
  // The check takes a waiting set out of the queue, so after a failure here a second call would
  // return true.
  static bool NothingHandedOver() {
    TableDialogTexts texts;
    return !TakeTableDialogTexts(texts);
  }

  TestHome home_;
  Utf8Locale locale_;
  // Built from home_.Root(), so home_ has to stay declared above it: members are initialised in
  // the order of their declaration and destroyed in reverse.
  OdbcDriverConfig drivers_{home_.Root() / "odbc", {DebianOdbcDriver("SQLite3"), DebianOdbcDriver("MariaDB Unicode")}};
  DbConnectionSettings settings_;
  DbLink link_;
  wxFrame* owner_ = nullptr;
  std::unique_ptr<CLanguageItem> current_, fallback_;
};

// Both languages run over the same table with the same expected texts. The second pass therefore
// also depends on the first one's edits having stayed out of the table.
TEST_F(DbTableDialogTest, ATableIsEditedAndOkHandsOverEveryTextTheLastEditIncluded) {
  CTable table;
  Rows rows;
  for (int r = 0; r < 60; ++r) rows.push_back({std::to_wstring(r + 1), L"Клиент " + std::to_wstring(r)});
  rows[2].pop_back();  // a row shorter than the table: its missing cell shows empty
  Fill(table, {L"N", L"Имя", L"Почта"}, rows);
  // Inside this test the name hides the Language() function above; the fixture's Dialog() still
  // calls that function.
  struct Language {
    std::wstring file, caption, ok, cancel;
  } languages[] = {{L"russian.xml", L"Таблица", L"OK", L"Отмена"}, {L"english.xml", L"Table", L"OK", L"Cancel"}};
  for (const Language& language : languages) {
    auto dialog = Dialog(language.file);
    dialog->mode = DBTableDlg::kTableSource;
    dialog->tableSource = &table;
    const int result = Run(*dialog, [&](XKeyboard& keyboard) {
      EXPECT_EQ(Label(dialog.get(), wxID_OK), language.ok);
      EXPECT_EQ(Label(dialog.get(), wxID_CANCEL), language.cancel);
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog->GetTitle().ToStdWstring(); }), language.caption);
      EXPECT_EQ(Titles(*dialog), (std::vector<std::wstring>{L"N", L"Имя", L"Почта"}));
      // Every cell of the table; the first of each row centred.
      const Rows shown = GridRows(*dialog);
      ASSERT_EQ(shown.size(), 60u);
      // Row 2 was cut to its number, and the third column never had a text in any row. A cell
      // without text reads as a single space, not as an empty string.
      EXPECT_EQ(shown[2], (std::vector<std::wstring>{L"3", L" ", L" "}));
      EXPECT_EQ(shown[59], (std::vector<std::wstring>{L"60", L"Клиент 59", L" "}));
      EXPECT_EQ(OnInterfaceThread<std::uint32_t>([&] { return dialog->grid.Window()->State().Row(0).formats[0]; }),
                kGridAlignCenter);

      // The wheel scrolls, a click picks a row, an edit ended with Enter is stored.
      ClickAt(keyboard, Cell(*dialog, 1, 1));
      // X sends wheel turns to the window under the pointer, and the click before has left the
      // pointer over the grid.
      keyboard.Wheel(true, 1);
      // Input arrives some time after it is sent. Without waiting for the scroll down first, the
      // wait for 0 below could succeed before the wheel had moved anything.
      EXPECT_TRUE(WaitOnInterface([&] { return dialog->grid.Window()->State().VScroll() > 0; }));
      keyboard.Wheel(false, 1);
      EXPECT_TRUE(WaitOnInterface([&] { return dialog->grid.Window()->State().VScroll() == 0; }));
      // The cell showed a single space, yet the text handed over later is exactly the address: the
      // space is not part of what is edited.
      EditCell(keyboard, *dialog, 1, 2, L"anna@example.org", true);
      // The last edit is still open when OK is pressed.
      EditCell(keyboard, *dialog, 4, 1, L"-2", false);
      SaveScreenArea(Shot("db_table_dialog_table_" + WideToUtf8(language.file.substr(0, 7))), ScreenRect(dialog.get()));
      PressOk(keyboard, *dialog);
    });
    ASSERT_EQ(result, wxID_OK);
    // The window is gone; its texts wait in the queue as a copy of their own.
    EXPECT_EQ(dialog->grid.GetHwnd(), nullptr);
    const Rows texts = HandedOver();
    ASSERT_EQ(texts.size(), 60u);
    EXPECT_EQ(texts[1], (std::vector<std::wstring>{L"2", L"Клиент 1", L"anna@example.org"}));
    // Typing adds to the text already in the cell: "Клиент 4" and "-2" give "Клиент 4-2". The edit
    // was never ended with Enter, so OK itself has to store it before the texts are copied.
    EXPECT_EQ(texts[4][1], L"Клиент 4-2");
    EXPECT_EQ(texts[5][1], L"Клиент 5");
    // The table itself is the opener's: the dialog only read it.
    EXPECT_EQ(std::wstring(table.GetCell(1, 2) ? table.GetCell(1, 2)->text : L""), L"");

    // The same dialog runs again with a grid of its own; Cancel leaves nothing.
    const int cancelled = Run(*dialog, [&](XKeyboard& keyboard) {
      EXPECT_EQ(GridRows(*dialog).size(), 60u);
      // Escape ends a wx dialog as its Cancel button would, which gives wxID_CANCEL.
      keyboard.PressKeySymbol(XK_Escape);
    });
    EXPECT_EQ(cancelled, wxID_CANCEL);
    EXPECT_TRUE(NothingHandedOver());
  }
}

TEST_F(DbTableDialogTest, ATableLongerThanTheGridShowsItsFirstRowsAndSaysSo) {
  CTable table;
  table.AddColumn(L"N");
  // The bound is included, so the rows are numbered 0 to 32000: 32001 of them, one more than the
  // grid holds.
  for (int r = 0; r <= kGridMaxRows; ++r) {
    table.AddRow(-1);
    table.SetCellText(r, 0, Copy(std::to_wstring(r)));
  }
  CTable empty;
  empty.AddColumn(L"Имя");
  empty.AddColumn(L"Почта");
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    auto dialog = Dialog(file);
    dialog->mode = DBTableDlg::kTableSource;
    dialog->tableSource = &table;
    // The sentences spell out 32000 and 32001, so they have to change together with kGridMaxRows.
    const std::wstring notice = file == L"russian.xml"
                                    ? L"Показаны только первые 32000 из 32001 строк: больше таблица не вмещает."
                                    : L"Only the first 32000 of 32001 rows are shown: the grid holds no more.";
    Run(*dialog, [&](XKeyboard& keyboard) {
      EXPECT_EQ(OnInterfaceThread<int>([&] { return dialog->grid.GetRowCount(); }), kGridMaxRows);
      EXPECT_EQ(Label(dialog.get(), DBTableDlg::kRowLimitNotice), notice);
      EXPECT_TRUE(OnInterfaceThread<bool>([&] { return dialog->FindWindow(DBTableDlg::kRowLimitNotice)->IsShown(); }));
      SaveScreenArea(Shot("db_table_dialog_row_limit_" + WideToUtf8(file.substr(0, 7))), ScreenRect(dialog.get()));
      keyboard.PressKeySymbol(XK_Escape);
    });
    // This is the number of all rows in the source, 32001, and not the one row that did not fit.
    // It can still be asked after the dialog has closed.
    EXPECT_EQ(dialog->SourceRowsBeyondGrid(), kGridMaxRows + 1);

    // An empty table shows its titles and no row, and no notice.
    dialog->tableSource = &empty;
    // The same dialog has just shown the notice, so this run also checks that it is hidden again.
    // The control still exists then; only its visibility changes.
    Run(*dialog, [&](XKeyboard& keyboard) {
      EXPECT_EQ(Titles(*dialog), (std::vector<std::wstring>{L"Имя", L"Почта"}));
      EXPECT_TRUE(GridRows(*dialog).empty());
      EXPECT_FALSE(OnInterfaceThread<bool>([&] { return dialog->FindWindow(DBTableDlg::kRowLimitNotice)->IsShown(); }));
      PressOk(keyboard, *dialog);
    });
    // HandedOver() fails when nothing waits, so OK on a grid without rows still has to leave a set
    // of texts, one with no rows in it.
    EXPECT_TRUE(HandedOver().empty());
  }
}

TEST_F(DbTableDialogTest, ASqliteTableShowsItsColumnsAndRowsAndStopsAtTheGridsLimit) {
  settings_ = SqliteSettings(home_.Root() / "people.sqlite");
  {
    // The tables are made over a connection of their own, closed before the dialog opens the same
    // file through the same link_.
    auto connection = OpenOrFail(link_, settings_);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE people (name TEXT, city TEXT, born INTEGER)"));
    for (const auto& row : Rows{{L"Анна", L"Тверь", L"1990"}, {L"Борис", L"Псков", L"1985"}, {L"Вера", L"", L"2001"}})
      ASSERT_TRUE(connection->InsertRow(L"people", {L"name", L"city", L"born"}, {row[0], row[1], row[2]}));
    ASSERT_TRUE(connection->Execute(L"CREATE TABLE big (n INTEGER)"));
    // The condition tests n before 1 is added, so the last step goes from 32000 to 32001 and the
    // table gets the rows 1 to 32001, one more than the grid's limit.
    ASSERT_TRUE(connection->Execute(
        L"INSERT INTO big WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 32001) "
        L"SELECT n FROM s"));
    CloseDbConnection(link_, *connection);
  }
  auto dialog = Dialog(L"russian.xml");
  // The mode is left as the dialog was built: a database table is read unless a test sets
  // kTableSource or kListSource.
  dialog->tableName = L"people";
  const int result = Run(
      *dialog,
      [&](XKeyboard& keyboard) {
        EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog->GetTitle().ToStdWstring(); }),
                  L"Таблица: people");
        EXPECT_EQ(Titles(*dialog), (std::vector<std::wstring>{L"name", L"city", L"born"}));
        EXPECT_EQ(OnInterfaceThread<int>([&] { return dialog->grid.Window()->State().Column(0).width; }), 80);
        EXPECT_FALSE(OnInterfaceThread<bool>([&] { return dialog->grid.Window()->State().headerButtons; }));
        EXPECT_EQ(GridRows(*dialog),
                  (Rows{{L"Анна", L"Тверь", L"1990"}, {L"Борис", L"Псков", L"1985"}, {L"Вера", L" ", L"2001"}}));
        // A header click neither sorts nor picks a cell here.
        ClickAt(keyboard, Cell(*dialog, -1, 0));
        // -1 stands for no current row. The check has to come before the first edit, which picks a
        // cell.
        EXPECT_EQ(OnInterfaceThread<int>([&] { return dialog->grid.GetCurrentRow(); }), -1);
        EditCell(keyboard, *dialog, 2, 1, L"Омск", true);
        // Up leads to row 1 only if Enter has left row 2 current after the edit.
        keyboard.PressKeySymbol(XK_Up);
        EXPECT_TRUE(WaitOnInterface([&] { return dialog->grid.GetCurrentRow() == 1; }));
        SaveScreenArea(Shot("db_table_dialog_sqlite"), ScreenRect(dialog.get()));
        PressOk(keyboard, *dialog);
      },
      L"Омск");
  ASSERT_EQ(result, wxID_OK);
  EXPECT_EQ(HandedOver().at(2), (std::vector<std::wstring>{L"Вера", L"Омск", L"2001"}));
  // The dialog writes nothing back: the database keeps its rows.
  {
    auto connection = OpenOrFail(link_, settings_);
    ASSERT_NE(connection, nullptr);
    // ReadWholeTable puts the column names at index 0, so the grid's row 2 is found at index 3.
    // The empty city is a real empty string here, while the grid shows it as a space.
    EXPECT_EQ(ReadWholeTable(*connection, L"people")[3], (std::vector<std::wstring>{L"Вера", L"", L"2001"}));
    CloseDbConnection(link_, *connection);
  }

  // More rows than the grid holds: the first 32000 and a notice.
  dialog->tableName = L"big";
  Run(*dialog, [&](XKeyboard& keyboard) {
    EXPECT_EQ(OnInterfaceThread<int>([&] { return dialog->grid.GetRowCount(); }), kGridMaxRows);
    // Row indexes start at 0 and the values at 1, so the last row shown, index 31999, holds 32000;
    // the value 32001 is the one left out.
    EXPECT_EQ(
        OnInterfaceThread<std::wstring>([&] { return dialog->grid.Window()->State().CellText(kGridMaxRows - 1, 0); }),
        L"32000");
    EXPECT_EQ(Label(dialog.get(), DBTableDlg::kRowLimitNotice),
              L"Показаны только первые 32000 из 32001 строк: больше таблица не вмещает.");
    keyboard.PressKeySymbol(XK_Escape);
  });

  // A table that is not there: the caption names it, no grid, and OK still hands over (nothing).
  dialog->tableName = L"missing";
  // The dialog already exists, but it was given the address of settings_, so the next run opens
  // this other file, in which no table has been made.
  settings_ = SqliteSettings(home_.Root() / "other.sqlite");
  Run(*dialog, [&](XKeyboard& keyboard) {
    EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog->GetTitle().ToStdWstring(); }), L"Таблица: missing");
    EXPECT_EQ(OnInterfaceThread<wxWindow*>([&] { return dialog->grid.GetHwnd(); }), nullptr);
    PressOk(keyboard, *dialog);
  });
  EXPECT_TRUE(HandedOver().empty());
  EXPECT_GE(home_.Notifications().Count(), 1u);  // the cursor's error box
}

TEST_F(DbTableDialogTest, AMariaDbTableIsShownAndEdited) {
  // Declared before the dialog and so destroyed after it: the server has to be there for as long
  // as the dialog may use it.
  DbServers servers(home_.Root(), "mariadb");
  // The table and column names are Cyrillic as well as the values, so names and texts both have to
  // pass through the driver unharmed. The backquotes are MariaDB's quoting for names.
  servers.AdminSql(
      "mariadb",
      "CREATE TABLE vellamora_test.`Клиенты` (id INT PRIMARY KEY, `Имя` VARCHAR(40)) CHARACTER SET utf8mb4;"
      "INSERT INTO vellamora_test.`Клиенты` VALUES (1, 'Анна'), (2, 'Борис'), (3, 'Вера');");
  settings_ = MariaDbSettings(servers);
  auto dialog = Dialog(L"english.xml");
  dialog->tableName = L"Клиенты";
  const int result = Run(
      *dialog,
      [&](XKeyboard& keyboard) {
        EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog->GetTitle().ToStdWstring(); }),
                  L"Table: Клиенты");
        EXPECT_EQ(Titles(*dialog), (std::vector<std::wstring>{L"id", L"Имя"}));
        EXPECT_EQ(GridRows(*dialog), (Rows{{L"1", L"Анна"}, {L"2", L"Борис"}, {L"3", L"Вера"}}));
        ClickAt(keyboard, Cell(*dialog, 0, 1));
        keyboard.PressKeySymbol(XK_Down);
        // The click made row 0 current, so Down must lead to row 1. Waiting for it keeps the edit
        // from starting while the key is still on its way.
        EXPECT_TRUE(WaitOnInterface([&] { return dialog->grid.GetCurrentRow() == 1; }));
        EditCell(keyboard, *dialog, 1, 1, L"ий", true);
        SaveScreenArea(Shot("db_table_dialog_mariadb"), ScreenRect(dialog.get()));
        PressOk(keyboard, *dialog);
      },
      L"ий");
  ASSERT_EQ(result, wxID_OK);
  // The whole grid is compared, so an edit that touched any other cell would show: "Борис" and
  // "ий" give "Борисий" in row 1 alone.
  EXPECT_EQ(HandedOver(), (Rows{{L"1", L"Анна"}, {L"2", L"Борисий"}, {L"3", L"Вера"}}));
}

TEST_F(DbTableDialogTest, AWorksheetTakesItsTitlesFromItsFirstRow) {
  const auto book = home_.Root() / "Клиенты.xls";
  XlsWorkbookWriter writer;
  ASSERT_EQ(writer.AddSheet(L"Лист1"), std::nullopt);
  const Rows cells{{L"Имя", L"Город"}, {L"Анна", L"Тверь"}, {L"Борис", L"Псков"}, {L"Вера", L"Омск"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c) ASSERT_EQ(writer.SetText(r, c, cells[r][c]), std::nullopt);
  const auto saved = writer.Save(book);
  // Save returns an error if there is one, so an empty result means the file was written.
  ASSERT_FALSE(saved) << WideToUtf8(saved->message);
  settings_.kind = kDbExcel;
  settings_.database = Utf8ToWide(book.string());
  auto dialog = Dialog(L"russian.xml");
  dialog->tableName = L"Лист1";
  const int result = Run(*dialog, [&](XKeyboard& keyboard) {
    // As many columns as the sheet has titles.
    EXPECT_EQ(Titles(*dialog), (std::vector<std::wstring>{L"Имя", L"Город"}));
    EXPECT_EQ(OnInterfaceThread<int>([&] { return dialog->grid.Window()->State().Column(1).width; }), 100);
    // Four rows were written and three are shown: the first serves as the titles and is not
    // repeated as data. The grid's row 0 is therefore the sheet's second row, the one edited
    // below.
    EXPECT_EQ(GridRows(*dialog), (Rows{{L"Анна", L"Тверь"}, {L"Борис", L"Псков"}, {L"Вера", L"Омск"}}));
    EditCell(keyboard, *dialog, 0, 1, L"-2", true);
    SaveScreenArea(Shot("db_table_dialog_worksheet"), ScreenRect(dialog.get()));
    PressOk(keyboard, *dialog);
  });
  ASSERT_EQ(result, wxID_OK);
  EXPECT_EQ(HandedOver().at(0), (std::vector<std::wstring>{L"Анна", L"Тверь-2"}));
}

TEST_F(DbTableDialogTest, AListShowsItsColumnsAndItemsAndResizingKeepsTheButtonsInTheCorner) {
  // The owner frame is its parent and deletes it, so the test does not. Columns exist only in the
  // report style.
  auto* list = new wxListCtrl(owner_, wxID_ANY, wxDefaultPosition, wxSize(150, 80), wxLC_REPORT);
  list->AppendColumn("Имя");
  list->AppendColumn("Почта");
  list->InsertItem(0, "Анна");
  list->SetItem(0, 1, "anna@example.org");
  // The second item gets no text in its second column, which the grid shows as a space like any
  // other missing text.
  list->InsertItem(1, "Борис");
  auto dialog = Dialog(L"english.xml");
  dialog->mode = DBTableDlg::kListSource;
  dialog->listSource = list;
  const int result = Run(*dialog, [&](XKeyboard& keyboard) {
    EXPECT_EQ(Titles(*dialog), (std::vector<std::wstring>{L"Имя", L"Почта"}));
    EXPECT_EQ(GridRows(*dialog), (Rows{{L"Анна", L"anna@example.org"}, {L"Борис", L" "}}));
    OnInterfaceThread<bool>([&] {
      dialog->SetSize(wxSize(900, 640));
      return true;
    });
    // A window's new size may take effect only after the call has returned; measuring the controls
    // before that would give their old places.
    EXPECT_TRUE(WaitOnInterface([&] { return dialog->GetSize() == wxSize(900, 640); }));
    const auto corner = OnInterfaceThread<std::vector<int>>([&] {
      const wxSize client = dialog->GetClientSize();
      const wxRect ok = dialog->FindWindow(wxID_OK)->GetRect();
      const wxRect cancel = dialog->FindWindow(wxID_CANCEL)->GetRect();
      const wxRect grid = dialog->grid.GetHwnd()->GetRect();
      // GetRight() and GetBottom() give the last pixel inside a rectangle, so a gap needs one more
      // subtracted: in a client area 800 wide, a button whose last pixel is 789 leaves 800 - 789 -
      // 1 = 10. The grid's distance leaves that out: edges that just touch give 1, and an overlap
      // gives 0 or less.
      return std::vector<int>{client.x - ok.GetRight() - 1, client.y - ok.GetBottom() - 1, ok.x - cancel.GetRight() - 1,
                              ok.y - grid.GetBottom(), client.x - grid.width};
    });
    EXPECT_EQ(corner[0], 10);
    EXPECT_EQ(corner[1], 10);
    EXPECT_EQ(corner[2], 10);
    EXPECT_GT(corner[3], 0);   // the grid stays above the buttons
    EXPECT_LE(corner[4], 10);  // and spans the window
    SaveScreenArea(Shot("db_table_dialog_list"), ScreenRect(dialog.get()));
    PressOk(keyboard, *dialog);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(HandedOver().size(), 2u);
}

}  // namespace
