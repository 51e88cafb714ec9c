// The main window's list and table commands as a user gives them, through
// the window's keys and menu in its own event loop: adding recipients and
// columns, deleting rows, clearing, going to a row, adding a message; and the
// stored-mail lists of the receiving and filtering tabs with their files.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <X11/keysym.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "support/ui/GridUser.h"
#include "support/ui/CommandTestSupport.h"
#include "support/ui/DbDialogDriver.h"
#include "datasource/DbConnectForm.h"
#include "datasource/ui/AddTableDlg.h"
#include "datasource/ui/CDbConnectDlg.h"
#include "datasource/ui/DBTableDlg.h"
#include "foundation/AnsiText.h"
#include "editors/ui/ExtEdit.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/MenuCommandIds.h"
#include "message/ProjectSettingsValues.h"
#include "project/CProjectSettings.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/datasource/WorkbookFixtures.h"
#include "project/XlsWorkbookWriter.h"
#include "datasource/RecipientListImport.h"
#include "datasource/RecipientTableSource.h"
#include "shell/ui/CCorvantDlg.h"
#include "foundation/ui/CPageSwitcher.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"
#include "shell/ui/CorvantMainTab3.h"
#include "shell/ui/RecipientListCommands.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

std::wstring Caption(wxDialog* dialog) {
  return OnInterfaceThread<std::wstring>([dialog] { return dialog->GetTitle().ToStdWstring(); });
}

std::wstring Header(wxListCtrl* list, int column) {
  wxListItem item;
  item.SetMask(wxLIST_MASK_TEXT);
  list->GetColumn(column, item);
  return item.GetText().ToStdWstring();
}

class ListCommandsTest : public WindowCommandsTest {
 protected:
  void Start(const std::wstring& language) {
    WindowCommandsTest::Start(language);
    tab_ = static_cast<CorvantMainTab1*>(window_->Page(0));
    list_ = tab_->RecipientList();
  }
  // Three recipients in list and table, as Open leaves them.
  void FillRecipients() {
    CProject& project = *App().project;
    project.Recipients.Clear();
    LoadRecipientTable(project.Recipients, "Name;EMail\r\nAnn;ann@x.ru\r\nBob;\r\nCid;cid@x.ru\r\nDan;dan@x.ru\r\n",
                       L";", false, -1, -1);
    project.SettingsRecord->NameColumnIndex = 0;
    project.SettingsRecord->EMailColumnIndex = 1;
    tab_->RefreshFromProject();
    project.Saved = 1;
    project.TableChanged = 0;
  }
  std::vector<std::wstring> Column(int column) const {
    std::vector<std::wstring> cells;
    for (long row = 0; row < list_->GetItemCount(); ++row)
      cells.push_back(list_->GetItemText(row, column).ToStdWstring());
    return cells;
  }
  long Selected() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }
  void Select(wxListCtrl* list, long row) {
    list->SetFocus();
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    ASSERT_TRUE(PumpUntil([list] { return wxWindow::FindFocus() == list || list->HasFocus(); }));
  }
  RecipientListContents Table() const { return ListOfTable(App().project->Recipients); }
  // The steps once in each interface language, each run of the program on the
  // three recipients in a home of its own.
  void InEachLanguage(const std::function<void(const wchar_t* language, bool english)>& steps) {
    for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
      SCOPED_TRACE(WideToUtf8(language));
      ASSERT_NO_FATAL_FAILURE(Start(language));
      FillRecipients();
      ASSERT_NO_FATAL_FAILURE(steps(language, std::wstring(language) == L"english.xml"));
      StopAndMoveHome();
    }
  }

  CorvantMainTab1* tab_ = nullptr;
  wxListCtrl* list_ = nullptr;
};

}  // namespace

TEST_F(ListCommandsTest, AddRecipientAndAddColumnChangeListAndTableTogether) {
  InEachLanguage([&](const wchar_t*, bool english) {
    // F9: the two-value prompt; the name and the address go to their columns of the list and the table.
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"Ёж");
      ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
      keyboard.PressKeySymbol(XK_F9);
      wxDialog* prompt = WaitForModal(keyboard);
      ASSERT_NE(prompt, nullptr);
      EXPECT_EQ(Caption(prompt), english ? L"New recipient" : L"Новый получатель");
      keyboard.Type(L"Ёж");
      keyboard.PressKeySymbol(XK_Tab);
      keyboard.Type(L"yozh@x.ru");
      SaveScreenArea(std::string("add_recipient_") + (english ? "en" : "ru") + ".png", ScreenRect(prompt));
      keyboard.PressKeySymbol(XK_Return);
    });
    user.Join();
    ASSERT_TRUE(PumpUntil([this] { return list_->GetItemCount() == 5; }));
    EXPECT_EQ(list_->GetItemText(4, 0), L"Ёж");
    EXPECT_EQ(list_->GetItemText(4, 1), L"yozh@x.ru");
    EXPECT_EQ(Table().rows.back(), (std::vector<std::wstring>{L"Ёж", L"yozh@x.ru"}));
    EXPECT_EQ(App().project->TableChanged, 1);
    EXPECT_EQ(App().project->Saved, 0);

    // Add column (its menu item): the list and the table get the column, 150 pixels wide in the list.
    UserThread columnUser([&](XKeyboard& keyboard) {
      wxDialog* prompt = WaitForModal(keyboard);
      ASSERT_NE(prompt, nullptr);
      EXPECT_EQ(Caption(prompt), english ? L"New column" : L"Новый столбец");
      keyboard.Type(L"City");
      keyboard.PressKeySymbol(XK_Return);
    });
    Command(kCmdAddColumn);
    columnUser.Join();
    ASSERT_EQ(list_->GetColumnCount(), 3);
    EXPECT_EQ(Header(list_, 2), L"City");
    EXPECT_EQ(list_->GetColumnWidth(2), 150);
    EXPECT_EQ(Table().columns, (std::vector<std::wstring>{L"Name", L"EMail", L"City"}));
    EXPECT_EQ(App().project->SettingsRecord->ColumnCaptions.back(), L"City");

    // Cancelling changes nothing.
    UserThread canceller([&](XKeyboard& keyboard) {
      ASSERT_NE(WaitForModal(keyboard), nullptr);
      keyboard.PressKeySymbol(XK_Escape);
    });
    Command(kCmdAddRecipient);
    canceller.Join();
    EXPECT_EQ(list_->GetItemCount(), 5);
    EXPECT_EQ(App().project->Recipients.GetRowCount(), 5);
  });
}

// Added columns come into view at once, the list's scroll bar giving room
// for them; scrolled back sideways with the wheel, the header follows the
// rows: each painting of the header after the scroll takes the rows' place.
TEST_F(ListCommandsTest, AnAddedColumnIsShownAndTheHeaderFollowsTheRowsSideways) {
  InEachLanguage([&](const wchar_t* language, bool) {
    // Where the header took the scroll position at its last painting.
    wxWindow* header = nullptr;
    for (wxWindow* child : list_->GetChildren())
      if (child != list_->GetTargetWindow()) header = child;
    ASSERT_NE(header, nullptr);
    std::atomic<int> headerPaintedAt{-1};
    header->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
      event.Skip();
      int position = 0;
      list_->GetViewStart(&position, nullptr);
      headerPaintedAt = position;
    });
    const auto scrolled = [this] {
      int position = 0;
      list_->GetViewStart(&position, nullptr);
      return position;
    };
    for (const wchar_t* name : {L"City", L"Street", L"Phone", L"Company"}) {
      UserThread user([&](XKeyboard& keyboard) {
        ASSERT_NE(WaitForModal(keyboard), nullptr);
        keyboard.Type(name);
        keyboard.PressKeySymbol(XK_Return);
      });
      Command(kCmdAddColumn);
      user.Join();
      // The new column lies inside the list's visible width.
      const int last = list_->GetColumnCount() - 1;
      ASSERT_EQ(Header(list_, last), name);
      wxRect cell;
      ASSERT_TRUE(PumpUntil([&] {
        return list_->GetSubItemRect(0, last, cell) && cell.GetRight() < list_->GetClientSize().x && cell.x >= 0;
      })) << WideToUtf8(name)
          << " lies at " << cell.x << ".." << cell.GetRight() << " of " << list_->GetClientSize().x;
    }
    ASSERT_GT(scrolled(), 0) << "the columns are wider than the list";
    SaveScreenArea("recipient_list_added_columns_" + WideToUtf8(language).substr(0, 7) + ".png", ScreenRect(list_));
    // Back to the left with the wheel over the rows.
    const wxPoint rows = ScreenCentre(list_->GetTargetWindow());
    const int before = scrolled();
    UserThread wheel([&](XKeyboard& keyboard) {
      for (int notch = 0; notch < 3; ++notch) keyboard.Click(rows.x, rows.y, 6);
    });
    wheel.Join();
    ASSERT_TRUE(PumpUntil([&] { return scrolled() < before; })) << "the wheel did not scroll";
    EXPECT_TRUE(PumpUntil([&] { return headerPaintedAt == scrolled(); }))
        << "the header was last painted at " << headerPaintedAt << ", the rows are at " << scrolled();
    SaveScreenArea("recipient_list_scrolled_back_" + WideToUtf8(language).substr(0, 7) + ".png", ScreenRect(list_));
  });
}

TEST_F(ListCommandsTest, ANewProjectsRecipientKeepsItsNameAndItsAddress) {
  Start(L"english.xml");
  ASSERT_EQ(list_->GetColumnCount(), 2);
  UserThread user([&](XKeyboard& keyboard) {
    ASSERT_NE(WaitForModal(keyboard), nullptr);
    keyboard.Type(L"Ann");
    keyboard.PressKeySymbol(XK_Tab);
    keyboard.Type(L"ann@x.ru");
    keyboard.PressKeySymbol(XK_Return);
  });
  Command(kCmdAddRecipient);
  user.Join();
  ASSERT_EQ(list_->GetItemCount(), 1);
  EXPECT_EQ(Column(0), std::vector<std::wstring>{L"Ann"});
  EXPECT_EQ(Column(1), std::vector<std::wstring>{L"ann@x.ru"});
  EXPECT_EQ(Table().rows, (std::vector<std::vector<std::wstring>>{{L"Ann", L"ann@x.ru"}}));
}

// Delete takes the selected row from list and table, and Undo (Ctrl+Z) puts
// it back where it was; Clear table and Delete all rows (Ctrl+Delete) ask
// first, No the default, and one Undo brings every row back; saved and
// opened again, the project holds the rows the list shows.
TEST_F(ListCommandsTest, DeletingRowsAsksBeforeTakingThemAllAndUndoBringsThemBack) {
  InEachLanguage([&](const wchar_t*, bool english) {
    const std::vector<std::wstring> all{L"Ann", L"Bob", L"Cid", L"Dan"};
    const RecipientListContents full = Table();
    const auto undo = [&](std::size_t rows) {
      list_->SetFocus();
      Key('Z', wxMOD_CONTROL, [&] { return list_->GetItemCount() == static_cast<long>(rows); });
    };
    Select(list_, 2);
    Key(WXK_DELETE, wxMOD_NONE, [this] { return list_->GetItemCount() == 3; });
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"Ann", L"Bob", L"Dan"}));
    ASSERT_EQ(Table().rows.size(), 3u);
    EXPECT_EQ(Table().rows[2][0], L"Dan");
    EXPECT_EQ(Selected(), 1);  // the row before the deleted one
    EXPECT_EQ(App().project->TableChanged, 1);
    EXPECT_EQ(App().project->Saved, 0);
    EXPECT_TRUE(window_->GetMenuBar()->FindItem(WxIdOfCommand(kCmdUndo))->IsEnabled());
    undo(4);
    EXPECT_EQ(Column(0), all);
    EXPECT_EQ(Table(), full);
    EXPECT_EQ(Selected(), 2);
    // The first row deleted: the new first row is selected; Undo again puts it first.
    Select(list_, 0);
    Key(WXK_DELETE, wxMOD_NONE, [this] { return list_->GetItemCount() == 3; });
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"Bob", L"Cid", L"Dan"}));
    undo(4);
    EXPECT_EQ(Table(), full);
    EXPECT_EQ(home_->Notifications().Count(), 0u) << "one row goes without a question";

    // Clear table and Ctrl+Delete: a question, No its default; No keeps every row, Yes takes them all.
    const std::function<void()> takeAll[] = {
        [&] { Command(kCmdClearTable); },
        [&] {
          const std::size_t asked = home_->Notifications().Count();
          Select(list_, 1);
          Key(WXK_DELETE, wxMOD_CONTROL, [&] { return home_->Notifications().Count() == asked + 1; });
        },
    };
    for (const auto& command : takeAll) {
      home_->Notifications().QueueAnswer(kAnswerNo);
      command();
      EXPECT_EQ(list_->GetItemCount(), 4);
      EXPECT_EQ(Table(), full);
      home_->Notifications().QueueAnswer(kAnswerYes);
      command();
      EXPECT_EQ(list_->GetItemCount(), 0);
      EXPECT_EQ(App().project->Recipients.GetRowCount(), 0);
      EXPECT_EQ(App().project->Recipients.GetColumnCount(), 2);
      const auto box = home_->Notifications().Messages().back();
      EXPECT_EQ(box.text,
                english ? L"Delete every row of the recipient list?" : L"Удалить все строки списка получателей?");
      EXPECT_EQ(box.caption, english ? L"Please confirm" : L"Подтверждение");
      EXPECT_EQ(box.flags, kBoxYesNo | kIconQuestion | kDefaultButton2);
      undo(4);
      EXPECT_EQ(Column(0), all);
      EXPECT_EQ(Table(), full);
    }
    EXPECT_EQ(home_->Notifications().Count(), 4u);

    // Saved and opened again: the file holds the rows the list shows.
    Select(list_, 1);
    Key(WXK_DELETE, wxMOD_NONE, [this] { return list_->GetItemCount() == 3; });
    const fs::path file = home_->Root() / "rows.vdx";
    dialogs_.answers.push_back(Utf8ToWide(file.string()));
    Command(kCmdSaveAs);
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(Utf8ToWide(file.string())), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(ListOfTable(reopened.Recipients), Table());
    EXPECT_EQ(Table().rows.size(), 3u);
  });
}

// Delete and Ctrl+Delete typed in the subject box or the message editor are
// theirs: the box's text changes and no recipient row goes.
TEST_F(ListCommandsTest, DeleteKeysTypedInATextBoxReachTheBox) {
  Start(L"english.xml");
  FillRecipients();
  wxTextCtrl* subject = tab_->SubjectBox();
  ExtEdit* editor = tab_->MessageEditor();
  struct Box {
    const char* name;
    wxWindow* window;
    std::function<void()> fill;  // "Hello world", the caret at its start
    std::function<std::wstring()> text;
  } const boxes[] = {
      {"subject", subject,
       [&] {
         subject->ChangeValue("Hello world");
         subject->SetInsertionPoint(0);
       },
       [&] { return subject->GetValue().ToStdWstring(); }},
      {"message editor", editor,
       [&] {
         editor->SetText(L"Hello world");
         editor->SetSelection(0, 0);
       },
       [&] { return editor->GetText(); }},
  };
  for (const Box& box : boxes) {
    for (const int modifiers : {wxMOD_NONE, wxMOD_CONTROL}) {
      SCOPED_TRACE(std::string(box.name) + (modifiers == wxMOD_CONTROL ? " Ctrl+Delete" : " Delete"));
      // Filled once it has the focus: a text box takes the focus with its text selected.
      box.window->SetFocus();
      ASSERT_TRUE(PumpUntil([&] { return box.window->HasFocus(); }));
      box.fill();
      ASSERT_TRUE(Settled());
      // The letter typed after the key shows that the key has been dealt with.
      wxUIActionSimulator().Char(WXK_DELETE, modifiers);
      Key('z', wxMOD_NONE, [&] { return box.text().find(L'z') != std::wstring::npos; });
      if (modifiers == wxMOD_NONE) EXPECT_EQ(box.text(), L"zello world");
      EXPECT_EQ(list_->GetItemCount(), 4);
      EXPECT_EQ(App().project->Recipients.GetRowCount(), 4);
    }
  }
  // Chosen from the menu, the command is the window's even with the focus in a box.
  home_->Notifications().QueueAnswer(kAnswerYes);
  subject->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return subject->HasFocus(); }));
  wxMenuItem* item = window_->GetMenuBar()->FindItem(WxIdOfCommand(kCmdDeleteAllRows));
  ASSERT_NE(item, nullptr);
  wxCommandEvent chosen(wxEVT_MENU, WxIdOfCommand(kCmdDeleteAllRows));
  chosen.SetEventObject(item->GetMenu());
  window_->GetEventHandler()->ProcessEvent(chosen);
  EXPECT_EQ(list_->GetItemCount(), 0);
}

TEST_F(ListCommandsTest, GoToRowSelectsTheRowTheDialogNames) {
  InEachLanguage([&](const wchar_t*, bool english) {
    // The four rows are Ann, Bob (no address), Cid and Dan; numbers count from 1.
    struct Case {
      const char* keys;
      bool check;
      long expected;
    } cases[] = {{"1", false, 0}, {"3", false, 2}, {"4", false, 3}, {"3", true, 3}, {"", false, 2}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.keys) + (c.check ? " checked" : ""));
      UserThread user([&](XKeyboard& keyboard) {
        wxDialog* dialog = WaitForModal(keyboard);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Caption(dialog), english ? L"Go to row" : L"Перейти к строке");
        keyboard.Type(Utf8ToWide(c.keys));
        OnInterfaceThread<bool>([&] {
          wxDynamicCast(dialog->FindWindow(1258), wxCheckBox)->SetValue(c.check);
          if (!*c.keys) wxDynamicCast(dialog->FindWindow(1322), wxTextCtrl)->ChangeValue("cid@x.ru");
          return true;
        });
        keyboard.PressKeySymbol(XK_Return);
      });
      Command(kCmdGoToRow);
      user.Join();
      EXPECT_TRUE(PumpUntil([&] { return Selected() == c.expected; })) << Selected();
    }
    EXPECT_EQ(home_->Notifications().Count(), 0u);

    // A number past the last row, or an address no row holds, says so and leaves the selection.
    struct Missing {
      const char* keys;
      bool check;
      const wchar_t* address;
      std::wstring said;
    } missing[] = {
        {"5", false, L"",
         english ? L"The list has no row 5: it has 4 rows." : L"В списке нет строки с номером 5: строк в нём 4."},
        {"4", true, L"",
         english ? L"The list has no row 4 with an address: it has 3 rows with an address."
                 : L"В списке нет строки с адресом под номером 4: строк с адресом в нём 3."},
        {"0", false, L"",
         english ? L"The list has no row 0: it has 4 rows." : L"В списке нет строки с номером 0: строк в нём 4."},
        {"", false, L"eve@x.ru",
         english ? L"No row of the list holds the address eve@x.ru."
                 : L"Ни в одной строке списка нет адреса eve@x.ru."},
    };
    for (const auto& m : missing) {
      SCOPED_TRACE(std::string(m.keys) + (m.check ? " checked" : "") + WideToUtf8(m.address));
      const std::size_t before = home_->Notifications().Count();
      UserThread user([&](XKeyboard& keyboard) {
        wxDialog* dialog = WaitForModal(keyboard);
        ASSERT_NE(dialog, nullptr);
        keyboard.Type(Utf8ToWide(m.keys));
        OnInterfaceThread<bool>([&] {
          wxDynamicCast(dialog->FindWindow(1258), wxCheckBox)->SetValue(m.check);
          wxDynamicCast(dialog->FindWindow(1322), wxTextCtrl)->ChangeValue(m.address);
          return true;
        });
        keyboard.PressKeySymbol(XK_Return);
      });
      Command(kCmdGoToRow);
      user.Join();
      ASSERT_TRUE(PumpUntil([&] { return home_->Notifications().Count() == before + 1; }));
      const RecordedMessage box = home_->Notifications().Messages().back();
      EXPECT_EQ(box.text, m.said);
      EXPECT_EQ(box.caption, english ? L"Go to row" : L"Перейти к строке");
      EXPECT_EQ(Selected(), 2);
    }

    // Cancelled: the selection stays, and nothing is said.
    const std::size_t before = home_->Notifications().Count();
    UserThread canceller([&](XKeyboard& keyboard) {
      ASSERT_NE(WaitForModal(keyboard), nullptr);
      keyboard.Type(L"9");
      keyboard.PressKeySymbol(XK_Escape);
    });
    Command(kCmdGoToRow);
    canceller.Join();
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(home_->Notifications().Count(), before);
  });
}

TEST_F(ListCommandsTest, AddMessageTakesAnHtmlOrAPlainFileAndIgnoresAnEmptyOne) {
  Start(L"english.xml");
  const fs::path html = home_->Root() / "Letter.HTML";
  WriteBytes(html, "<html><body>Hello <b>there</b></body></html>");
  const fs::path plain = home_->Root() / "notes.txt";
  WriteBytes(plain, "Plain words");
  const fs::path empty = home_->Root() / "empty.txt";
  WriteBytes(empty, "");
  CProject& project = *App().project;
  project.Saved = 1;
  dialogs_.answers = {Utf8ToWide(html.string())};
  Key(WXK_F11, wxMOD_NONE, [this] { return dialogs_.requests.size() == 1; });
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].title, L"Choose the message file");
  EXPECT_EQ(project.SettingsRecord->MessageType, 1);
  EXPECT_NE(window_->MessageEditor()->GetText().find(L"Hello <b>there</b>"), std::wstring::npos);
  EXPECT_EQ(project.HtmlSourceFile, Utf8ToWide(html.string()));
  EXPECT_EQ(project.MessageAsLoaded, 1);
  EXPECT_EQ(project.MessageChanged, 0);
  EXPECT_EQ(project.Saved, 0);

  dialogs_.answers = {Utf8ToWide(plain.string())};
  Command(kCmdAddMessage);
  EXPECT_EQ(project.SettingsRecord->MessageType, 0);
  EXPECT_EQ(window_->MessageEditor()->GetText().substr(0, 11), L"Plain words");

  dialogs_.answers = {Utf8ToWide(empty.string())};
  Command(kCmdAddMessage);
  EXPECT_EQ(window_->MessageEditor()->GetText().substr(0, 11), L"Plain words");
  EXPECT_EQ(project.HtmlSourceFile, Utf8ToWide(plain.string()));
}

// F11 over a message with edits not saved asks first, No the default: No
// keeps what was typed; Yes loads the file as one step, which Ctrl+Z takes
// back whole with the message's kind and source, and Ctrl+Y gives again;
// saved, the project holds what the editor shows.
TEST_F(ListCommandsTest, AddMessageOverAnEditedMessageAsksAndUndoBringsTheTypedTextBack) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "english" : "russian");
    Start(english ? L"english.xml" : L"russian.xml");
    const fs::path page = home_->Root() / "autumn.htm";
    WriteBytes(page, "<html><body>Autumn <b>prices</b></body></html>");
    CProject& project = *App().project;
    ExtEdit* editor = window_->MessageEditor();
    const auto shown = [editor] {
      std::wstring text = editor->GetText();
      while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
      return text;
    };
    editor->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return editor->HasFocus(); }));
    wxUIActionSimulator().Text("Typed by hand");
    ASSERT_TRUE(PumpUntil([&] { return shown() == L"Typed by hand"; }));
    ASSERT_EQ(project.MessageChanged, 1);

    home_->Notifications().QueueAnswer(kAnswerNo);
    dialogs_.answers = {Utf8ToWide(page.string())};
    Command(kCmdAddMessage);
    ASSERT_EQ(home_->Notifications().Count(), 1u);
    const auto box = home_->Notifications().Messages()[0];
    EXPECT_EQ(box.caption, english ? L"Unsaved changes" : L"Несохранённые изменения");
    EXPECT_EQ(box.text.rfind(english ? L"The message has changes that are not saved.\nReplace it with the text of "
                                     : L"Текст письма изменён и не сохранён.\nЗаменить его текстом файла ",
                             0),
              0u)
        << WideToUtf8(box.text);
    EXPECT_NE(box.text.find(L"autumn.htm"), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_EQ(box.flags, kBoxYesNo | kIconWarning | kDefaultButton2);
    EXPECT_EQ(shown(), L"Typed by hand");
    EXPECT_EQ(project.SettingsRecord->MessageType, 0);

    home_->Notifications().QueueAnswer(kAnswerYes);
    dialogs_.answers = {Utf8ToWide(page.string())};
    Command(kCmdAddMessage);
    EXPECT_NE(shown().find(L"Autumn <b>prices</b>"), std::wstring::npos) << WideToUtf8(shown());
    EXPECT_EQ(project.SettingsRecord->MessageType, 1);
    EXPECT_EQ(project.HtmlSourceFile, Utf8ToWide(page.string()));

    editor->SetFocus();
    Key('Z', wxMOD_CONTROL, [&] { return shown() == L"Typed by hand"; });
    EXPECT_EQ(project.SettingsRecord->MessageType, 0);
    EXPECT_EQ(project.HtmlSourceFile, L"");
    Key('Y', wxMOD_CONTROL, [&] { return shown() != L"Typed by hand"; });
    EXPECT_NE(shown().find(L"Autumn <b>prices</b>"), std::wstring::npos) << WideToUtf8(shown());
    EXPECT_EQ(project.SettingsRecord->MessageType, 1);
    Key('Z', wxMOD_CONTROL, [&] { return shown() == L"Typed by hand"; });

    const fs::path file = home_->Root() / "typed.vdx";
    dialogs_.answers = {Utf8ToWide(file.string())};
    Command(kCmdSaveAs);
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(Utf8ToWide(file.string())), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(reopened.MessageText, editor->GetText());
    EXPECT_EQ(reopened.SettingsRecord->MessageType, 0);
    StopAndMoveHome();
  }
}

// A message file saved here is mostly UTF-8: F11 takes it whole, with or
// without its byte-order mark, and an ANSI file as before.
TEST_F(ListCommandsTest, AddMessageReadsAUtf8FileAsUtf8) {
  Start(L"russian.xml");
  const std::pair<const char*, std::string> files[] = {
      {"marked", "\xEF\xBB\xBF" + WideToUtf8(L"Здравствуйте, {%!Имя%}! Zoë")},
      {"unmarked", WideToUtf8(L"Здравствуйте, {%!Имя%}! Zoë")},
      {"ansi", WideToAnsiText(L"Здравствуйте, {%!Имя%}! Zo")},
  };
  const std::wstring expected[] = {L"Здравствуйте, {%!Имя%}! Zoë", L"Здравствуйте, {%!Имя%}! Zoë",
                                   L"Здравствуйте, {%!Имя%}! Zo"};
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].first);
    const fs::path file = home_->Root() / (std::string(files[i].first) + ".txt");
    WriteBytes(file, files[i].second);
    dialogs_.answers = {Utf8ToWide(file.string())};
    const std::size_t asked = dialogs_.requests.size();
    Key(WXK_F11, wxMOD_NONE, [&] { return dialogs_.requests.size() == asked + 1; });
    EXPECT_EQ(App().project->MessageText, expected[i]);
    EXPECT_EQ(window_->MessageEditor()->GetText().substr(0, expected[i].size()), expected[i]);
  }
}

// F11 takes a message file saved in UTF-32 whole by its mark; a file with NUL
// bytes and no mark (Unicode text saved without it) is refused with the file
// box in the interface language, naming it, and the message stays as it was.
TEST_F(ListCommandsTest, AddMessageReadsAUtf32FileAndRefusesOneWithNulBytesAndNoMark) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "english" : "russian");
    Start(english ? L"english.xml" : L"russian.xml");
    const std::wstring words = L"Здравствуйте, {%!Имя%}! Zoë \U0001F600";
    const fs::path marked = home_->Root() / "utf32.txt";
    WriteBytes(marked, Utf32FileBytes(words));
    dialogs_.answers = {Utf8ToWide(marked.string())};
    std::size_t asked = dialogs_.requests.size();
    Key(WXK_F11, wxMOD_NONE, [&] { return dialogs_.requests.size() == asked + 1; });
    CProject& project = *App().project;
    EXPECT_EQ(project.MessageText, words);
    EXPECT_EQ(window_->MessageEditor()->GetText().substr(0, words.size()), words);
    ASSERT_EQ(project.MessageChanged, 0);
    const std::size_t boxes = home_->Notifications().Count();

    const fs::path unmarked = home_->Root() / "utf16.txt";
    WriteBytes(unmarked, Utf16FileBytes(L"Другие слова").substr(2));
    dialogs_.answers = {Utf8ToWide(unmarked.string())};
    asked = dialogs_.requests.size();
    Key(WXK_F11, wxMOD_NONE, [&] { return dialogs_.requests.size() == asked + 1; });
    ASSERT_EQ(home_->Notifications().Count(), boxes + 1);
    const RecordedMessage box = home_->Notifications().Messages().back();
    EXPECT_EQ(box.caption, english ? L"Error Opening file" : L"Ошибка открытия файла");
    EXPECT_EQ(box.text.rfind(english ? L"The file " : L"В файле ", 0), 0u) << WideToUtf8(box.text);
    EXPECT_NE(box.text.find(english ? L"NUL bytes" : L"нулевые байты"), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_NE(box.text.find(Utf8ToWide(unmarked.string())), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_EQ(project.MessageText, words);
    EXPECT_EQ(window_->MessageEditor()->GetText().substr(0, words.size()), words);
    EXPECT_EQ(project.HtmlSourceFile, Utf8ToWide(marked.string()));
    StopAndMoveHome();
  }
}

namespace {

std::string StoredMessage(const std::string& subject, std::size_t size) {
  std::string text =
      "Return-Path: <bounce@x.ru>\r\nFrom: =?utf-8?B?0JDQvdC90LA=?= <anna@x.ru>\r\n"
      "To: =?koi8-r?B?8NLJ18XU?= <you@x.ru>\r\nSubject: " +
      subject + "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\n";
  text.resize(std::max(size, text.size()), 'x');
  return text;
}

}  // namespace

TEST_F(ListCommandsTest, StoredMailIsListedAtStartAndDeletedFromListPathsAndDisk) {
  const fs::path check = GetPaths().DataRoot() / "Mail" / "Check";
  const fs::path filtered = GetPaths().DataRoot() / "Mail" / "Filtered";
  fs::create_directories(check);
  fs::create_directories(filtered);
  WriteBytes(check / "a.txt", StoredMessage("=?utf-8?Q?=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82?=", 2047));
  WriteBytes(check / "b.txt", StoredMessage("second", 100));
  WriteBytes(check / "c.txt", StoredMessage("third", 100));
  fs::create_directory(check / "folder");
  WriteBytes(filtered / "f1.txt", StoredMessage("filtered one", 100));
  WriteBytes(filtered / "f2.txt", StoredMessage("filtered two", 100));
  Start(L"english.xml");

  wxListCtrl* received = window_->ReceivedList();
  wxListCtrl* filteredList = window_->FilteringTab()->FilteredList();
  ASSERT_EQ(received->GetItemCount(), 3);
  EXPECT_EQ(received->GetItemText(0, 0), L"Анна <anna@x.ru>");
  EXPECT_EQ(received->GetItemText(0, 2), L"Привет");
  EXPECT_EQ(received->GetItemText(0, 5), L"2");
  // Every name decoded alike, the sender the server recorded, and no message of a few bytes as 0 KB.
  EXPECT_EQ(received->GetItemText(0, 1), L"Привет <you@x.ru>");
  EXPECT_EQ(received->GetItemText(0, 4), L"bounce@x.ru");
  EXPECT_EQ(received->GetItemText(1, 5), L"1");
  EXPECT_EQ(filteredList->GetItemText(0, 1), L"Привет <you@x.ru>");
  ASSERT_EQ(App().receivedMailPaths.size(), 3u);
  EXPECT_EQ(fs::path(App().receivedMailPaths[1]), check / "b.txt");
  ASSERT_EQ(filteredList->GetItemCount(), 2);
  EXPECT_EQ(App().filteredMailPaths.size(), 2u);

  // The receiving tab by its menu item; Delete on its second row asks, then
  // deletes that row's file and selects the row above.
  Command(kCmdReceivingTab);
  ASSERT_EQ(window_->PageSwitcher()->GetCurrentPage(), 1);
  ASSERT_TRUE(PumpUntil([received] { return received->IsShownOnScreen(); }));
  Screenshot(window_, "received_list_columns", L"english.xml");
  Select(received, 1);
  home_->Notifications().QueueAnswer(kAnswerNo);
  Key(WXK_DELETE, wxMOD_NONE, [this] { return home_->Notifications().Count() == 1; });
  EXPECT_TRUE(fs::exists(check / "b.txt"));
  EXPECT_EQ(received->GetItemCount(), 3);
  home_->Notifications().QueueAnswer(kAnswerYes);
  Select(received, 1);
  Key(WXK_DELETE, wxMOD_NONE, [received] { return received->GetItemCount() == 2; });
  EXPECT_FALSE(fs::exists(check / "b.txt"));
  EXPECT_TRUE(fs::exists(check / "a.txt"));
  EXPECT_TRUE(fs::exists(check / "c.txt"));
  EXPECT_EQ(received->GetItemCount(), 2);
  EXPECT_EQ(App().receivedMailPaths, (std::vector<std::wstring>{Utf8ToWide((check / "a.txt").string()),
                                                                Utf8ToWide((check / "c.txt").string())}));
  EXPECT_EQ(received->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
  const auto boxes = home_->Notifications().Messages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text,
            L"Delete 1 stored message file(s) from the disk?\r\n" + Utf8ToWide((check / "b.txt").string()));

  // Delete all rows: every file of the list at once, after one question that names their folder.
  home_->Notifications().QueueAnswer(kAnswerYes);
  Key(WXK_DELETE, wxMOD_CONTROL, [received] { return received->GetItemCount() == 0; });
  EXPECT_EQ(home_->Notifications().Messages().back().text,
            L"Delete 2 stored message file(s) from the disk?\r\n" + Utf8ToWide(check.string()));
  EXPECT_EQ(received->GetItemCount(), 0);
  EXPECT_TRUE(App().receivedMailPaths.empty());
  EXPECT_FALSE(fs::exists(check / "a.txt"));
  EXPECT_FALSE(fs::exists(check / "c.txt"));
  EXPECT_TRUE(fs::is_directory(check / "folder"));

  // The filtering tab: Delete file (Ctrl+F8) takes the selected message.
  Command(kCmdFilteringTab);
  Select(filteredList, 0);
  home_->Notifications().QueueAnswer(kAnswerYes);
  Key(WXK_F8, wxMOD_CONTROL, [filteredList] { return filteredList->GetItemCount() == 1; });
  EXPECT_FALSE(fs::exists(filtered / "f1.txt"));
  EXPECT_TRUE(fs::exists(filtered / "f2.txt"));
  EXPECT_EQ(App().filteredMailPaths, (std::vector<std::wstring>{Utf8ToWide((filtered / "f2.txt").string())}));
  SaveScreenshot("filtered_list_after_delete.png");
}

// The mail tabs list the open project's folders at every change of project:
// after Open and after New a Delete on a listed row takes a file of the open
// project, never one of the project before.
TEST_F(ListCommandsTest, TheMailTabsFollowTheOpenProjectThroughOpenAndNew) {
  const fs::path root = home_->Root();
  struct Folders {
    fs::path project, check, filtered;
  };
  // A saved project whose folders of received and of filtered mail hold one message each.
  const auto projectWithMail = [&](const std::string& name) {
    Folders folders{root / (name + ".vdx"), root / name / "check", root / name / "filtered"};
    fs::create_directories(folders.check);
    fs::create_directories(folders.filtered);
    WriteBytes(folders.check / (name + ".txt"), StoredMessage(name, 100));
    WriteBytes(folders.filtered / (name + "-f.txt"), StoredMessage(name + " filtered", 100));
    CProject project;
    project.Recipients.AddColumn(L"Name");
    project.Recipients.AddColumn(L"EMail");
    project.SettingsRecord->ReceiveMailFolder = Utf8ToWide(folders.check.string());
    project.SettingsRecord->FilteredMailFolder = Utf8ToWide(folders.filtered.string());
    EXPECT_EQ(project.SaveProject(Utf8ToWide(folders.project.string())), 1) << WideToUtf8(project.ErrorText);
    return folders;
  };
  const Folders first = projectWithMail("first"), second = projectWithMail("second");
  const fs::path newCheck = GetPaths().DataRoot() / "Mail" / "Check";
  fs::create_directories(newCheck);
  WriteBytes(newCheck / "new.txt", StoredMessage("new", 100));
  Start(L"english.xml");
  wxListCtrl* received = window_->ReceivedList();
  wxListCtrl* filteredList = window_->FilteringTab()->FilteredList();
  const auto paths = [](std::initializer_list<fs::path> files) {
    std::vector<std::wstring> wide;
    for (const fs::path& file : files) wide.push_back(Utf8ToWide(file.string()));
    return wide;
  };

  for (const Folders* project : {&first, &second}) {
    dialogs_.answers.push_back(Utf8ToWide(project->project.string()));
    Command(kCmdFileOpen);
    const std::string name = project->project.stem().string();
    EXPECT_EQ(App().receivedMailPaths, paths({project->check / (name + ".txt")})) << name;
    EXPECT_EQ(App().filteredMailPaths, paths({project->filtered / (name + "-f.txt")})) << name;
    EXPECT_EQ(received->GetItemCount(), 1);
    EXPECT_EQ(filteredList->GetItemCount(), 1);
    EXPECT_EQ(received->GetItemText(0, 2), wxString(name));
  }

  // Delete on each tab takes the second project's files; the first one's stay.
  Command(kCmdReceivingTab);
  Select(received, 0);
  home_->Notifications().QueueAnswer(kAnswerYes);
  Key(WXK_DELETE, wxMOD_NONE, [received] { return received->GetItemCount() == 0; });
  EXPECT_FALSE(fs::exists(second.check / "second.txt"));
  EXPECT_TRUE(fs::exists(first.check / "first.txt"));
  Command(kCmdFilteringTab);
  Select(filteredList, 0);
  home_->Notifications().QueueAnswer(kAnswerYes);
  Key(WXK_F8, wxMOD_CONTROL, [filteredList] { return filteredList->GetItemCount() == 0; });
  EXPECT_FALSE(fs::exists(second.filtered / "second-f.txt"));
  EXPECT_TRUE(fs::exists(first.filtered / "first-f.txt"));

  // New: the tabs list the new project's folders, the program's own.
  home_->Notifications().QueueAnswer(kAnswerYes);
  Command(kCmdFileNew);
  EXPECT_EQ(App().receivedMailPaths, paths({newCheck / "new.txt"}));
  EXPECT_TRUE(App().filteredMailPaths.empty());
  EXPECT_EQ(received->GetItemCount(), 1);
  EXPECT_EQ(filteredList->GetItemCount(), 0);
  SaveScreenshot("mail_tabs_after_new_project.png");
  Command(kCmdReceivingTab);
  Select(received, 0);
  home_->Notifications().QueueAnswer(kAnswerYes);
  Key(WXK_DELETE, wxMOD_NONE, [received] { return received->GetItemCount() == 0; });
  EXPECT_FALSE(fs::exists(newCheck / "new.txt"));
  EXPECT_TRUE(fs::exists(first.check / "first.txt"));
  // The program's recent list lives as long as the process: the next test starts without these.
  App().recentProjects.clear();
}

TEST_F(ListCommandsTest, AnAddedTableFillsTheListWithTheTablesRows) {
  Start(L"english.xml");
  const fs::path source = home_->Root() / "people.csv";
  // A separator, a quote or a line break inside a value is quoted, as spreadsheet programs write it; a
  // backslash is a backslash.
  WriteBytes(source,
             "Name;EMail;City\r\n\"Smith; J\";s@x.ru;Omsk\r\nLee;l@x.ru;\r\n"
             "\"Doe, \"\"Jane\"\"\";d@x.ru;\"C:\\temp\\new\r\nline\"\r\n");
  CProject& project = *App().project;
  project.TableSourceKind = 0;
  project.TableSourcePath = Utf8ToWide(source.string());
  ASSERT_TRUE(window_->ListCommands()->AddTable({}));
  ASSERT_EQ(list_->GetColumnCount(), 3);
  EXPECT_EQ(Header(list_, 2), L"City");
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"Smith; J", L"Lee", L"Doe, \"Jane\""}));
  EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"Omsk", L"", L"C:\\temp\\new\r\nline"}));
  // Every column as wide as the list divided by their number.
  EXPECT_EQ(list_->GetColumnWidth(0), list_->GetSize().x / 3);
  EXPECT_EQ(window_->ListCommands()->RecipientListContentsOfWindow(), Table());
  EXPECT_EQ(project.Saved, 0);

  // Save as keeps the list as the project's table text, a table file that reads back unchanged.
  const fs::path saved = home_->Root() / "saved.vdx";
  dialogs_.answers = {Utf8ToWide(saved.string())};
  Command(kCmdSaveAs);
  EXPECT_EQ(FillListFromText(project.TableText, L";", false, -1, -1), Table());
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_EQ(ListOfTable(reopened.Recipients), Table());
}

TEST_F(ListCommandsTest, EmptyDatabaseValuesStayEmptyThroughSaveAsAndReopening) {
  Start(L"russian.xml");
  Utf8Locale locale;
  OdbcDriverConfig drivers(home_->Root() / "odbc", {DebianOdbcDriver("SQLite3")});
  const fs::path database = home_->Root() / "people.sqlite";
  {
    DbLink link;
    auto settings = SqliteSettings(database);
    auto connection = OpenOrFail(link, settings);
    ASSERT_NE(connection, nullptr);
    for (const wchar_t* statement :
         {L"CREATE TABLE \"Люди\" (\"Имя\" TEXT, \"Почта\" TEXT, \"Заметка\" TEXT)",
          L"INSERT INTO \"Люди\" VALUES ('Анна', 'anna@x.ru', ''), ('Борис', '', 'b'), ('Вера', 'vera@x.ru', NULL)"})
      EXPECT_TRUE(connection->Execute(statement)) << WideToUtf8(statement);
    CloseDbConnection(link, *connection);
  }
  CProject& project = *App().project;
  project.SettingsRecord->Separator = L";";
  project.SettingsRecord->EMailColumnIndex = 1;
  project.TableSourceKind = 1;
  ProjectDatabaseSettings(project) = SqliteSettings(database);
  ASSERT_TRUE(window_->ListCommands()->AddTable({L"Люди", nullptr, -1, -1}));
  const RecipientListContents imported{
      {L"Имя", L"Почта", L"Заметка"},
      {{L"Анна", L"anna@x.ru", L""}, {L"Борис", L"", L"b"}, {L"Вера", L"vera@x.ru", L""}}};
  ASSERT_EQ(Table(), imported);
  // The list shows a blank where the table keeps an empty value.
  EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"anna@x.ru", L" ", L"vera@x.ru"}));

  // Go to row with the check set counts only rows with an address: the blank is none.
  UserThread user([&](XKeyboard& keyboard) {
    wxDialog* dialog = WaitForModal(keyboard);
    ASSERT_NE(dialog, nullptr);
    keyboard.Type(L"2");
    OnInterfaceThread<bool>([&] { return wxDynamicCast(dialog->FindWindow(1258), wxCheckBox)->SetValue(true), true; });
    keyboard.PressKeySymbol(XK_Return);
  });
  Command(kCmdGoToRow);
  user.Join();
  EXPECT_TRUE(PumpUntil([&] { return Selected() == 2; })) << Selected();

  // Save as: the table text, the saved project and the project opened again keep the empty values.
  const fs::path saved = home_->Root() / "люди.vdx";
  dialogs_.answers = {Utf8ToWide(saved.string())};
  Command(kCmdSaveAs);
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(FillListFromText(project.TableText, L";", false, -1, -1), imported);
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(Utf8ToWide(saved.string())), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_EQ(ListOfTable(reopened.Recipients), imported);
  EXPECT_EQ(FillListFromText(reopened.TableText, L";", false, -1, -1), imported);
}

namespace {

// Every row of the table dialog's grid.
std::vector<std::vector<std::wstring>> GridRows(DBTableDlg* dialog) {
  return OnInterfaceThread<std::vector<std::vector<std::wstring>>>([dialog] {
    std::vector<std::vector<std::wstring>> rows;
    if (const DataGridWindow* window = dialog->grid.Window()) {
      const DataGridState& state = window->State();
      for (std::int32_t r = 0; r < state.RowCount(); ++r) {
        rows.emplace_back();
        for (std::int32_t c = 0; c < state.ColumnCount(); ++c) rows.back().push_back(state.CellText(r, c));
      }
    }
    return rows;
  });
}

}  // namespace

TEST_F(ListCommandsTest, AddTableBringsTheChosenFileIntoListAndTable) {
  InEachLanguage([&](const wchar_t* language, bool english) {
    CProject& project = *App().project;
    const fs::path source = home_->Root() / "people.csv";
    WriteBytes(source, WideToAnsiText(L"Имя;Почта\r\nАнна;anna@x.ru\r\nБорис;boris@x.ru\r\nВера;vera@x.ru\r\n"));
    const std::wstring path = Utf8ToWide(source.string());

    // F10: the table source dialog. OK without a file keeps it open; then the file and lines 2 to 3.
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(path + L"23");
      ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
      keyboard.PressKeySymbol(XK_F10);
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      EXPECT_EQ(Caption(dialog), english ? L"Source of the recipient table" : L"Источник таблицы получателей");
      MasterProject_Tab2* page = &dialog->Page();
      ClickOn(keyboard, dialog, wxID_OK);
      EXPECT_TRUE(OnInterfaceThread<bool>([dialog] { return dialog->IsModal(); })) << "no file, no table";
      TypeInto(keyboard, page, MasterProject_Tab2::kDelimitedPath, path);
      ClickOn(keyboard, page, MasterProject_Tab2::kRange);
      EXPECT_TRUE(WaitOnInterface([&] { return IsEnabled(page, MasterProject_Tab2::kFirstLine); }));
      TypeInto(keyboard, page, MasterProject_Tab2::kFirstLine, L"2");
      TypeInto(keyboard, page, MasterProject_Tab2::kLastLine, L"3");
      Screenshot(dialog, "add_table_command", language);
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    user.Join();
    ASSERT_TRUE(PumpUntil([this] { return list_->GetItemCount() == 2; }));
    const std::vector<std::vector<std::wstring>> chosen{{L"Борис", L"boris@x.ru"}, {L"Вера", L"vera@x.ru"}};
    EXPECT_EQ(Table(), (RecipientListContents{{L"Имя", L"Почта"}, chosen}));
    EXPECT_EQ(window_->ListCommands()->RecipientListContentsOfWindow(), Table());
    EXPECT_EQ(project.TableSourceKind, 0);
    EXPECT_EQ(project.TableSourcePath, path);
    EXPECT_EQ(ReadBytes(fs::path(WideToUtf8(project.DocsFolder)) / "table.lst"), ReadBytes(source));
    EXPECT_EQ(project.TableChanged, 1);
    EXPECT_EQ(project.Saved, 0);

    // The toolbar button opens it too; Cancel leaves the project as it was.
    project.Saved = 1;
    UserThread canceller([&](XKeyboard& keyboard) {
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (dialog) ClickToClose(keyboard, dialog, wxID_CANCEL);
    });
    Command(kToolAddTable);
    canceller.Join();
    EXPECT_EQ(project.Saved, 1);
    EXPECT_EQ(Table().rows, chosen);

    // The menu item, with a file that has gone meanwhile: a message, and the table stays.
    fs::remove(source);
    const std::size_t boxes = home_->Notifications().Count();
    UserThread gone([&](XKeyboard& keyboard) {
      keyboard.Prepare(path);
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      TypeInto(keyboard, &dialog->Page(), MasterProject_Tab2::kDelimitedPath, path);
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    Command(kCmdAddTable);
    gone.Join();
    EXPECT_EQ(home_->Notifications().Count(), boxes + 1);
    EXPECT_EQ(Table().rows, chosen);
    EXPECT_EQ(list_->GetItemCount(), 2);
    EXPECT_EQ(project.Saved, 1);
  });
}

namespace {

// The separator box of the recipient-source page: its text and its entries.
std::wstring SeparatorShown(wxWindow* page) {
  return OnInterfaceThread<std::wstring>([page] {
    auto* box = wxDynamicCast(page->FindWindow(MasterProject_Tab2::kSeparator), wxComboBox);
    return box ? box->GetValue().ToStdWstring() : std::wstring(L"(missing)");
  });
}

std::vector<std::wstring> SeparatorsOffered(wxWindow* page) {
  return OnInterfaceThread<std::vector<std::wstring>>([page] {
    std::vector<std::wstring> entries;
    auto* box = wxDynamicCast(page->FindWindow(MasterProject_Tab2::kSeparator), wxComboBox);
    for (unsigned i = 0; box && i < box->GetCount(); ++i) entries.push_back(box->GetString(i).ToStdWstring());
    return entries;
  });
}

}  // namespace

// F10 offers the separator: a comma-separated file chosen with "..." shows
// its comma and comes in with its columns; a file with semicolons typed into
// a project now set to commas shows and keeps its semicolons.
TEST_F(ListCommandsTest, AddTableOffersTheSeparatorAndReadsAFileWithItsOwn) {
  InEachLanguage([&](const wchar_t* language, bool english) {
    CProject& project = *App().project;
    project.SettingsRecord->Separator = L";";
    const fs::path commas = home_->Root() / "people.csv";
    WriteBytes(commas, WideToUtf8(L"Имя,Почта\r\nАнна,anna@x.ru\r\n\"Smith; J\",s@x.ru\r\n"));
    const fs::path semicolons = home_->Root() / "others.csv";
    WriteBytes(semicolons, WideToUtf8(L"Имя;Почта\r\nВера;vera@x.ru\r\n\"Jones, K\";k@x.ru\r\n"));
    const std::wstring tab = english ? L"Tab" : L"Табуляция";

    dialogs_.answers = {Utf8ToWide(commas.string())};
    UserThread user([&](XKeyboard& keyboard) {
      ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
      keyboard.PressKeySymbol(XK_F10);
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      MasterProject_Tab2* page = &dialog->Page();
      EXPECT_EQ(Label(page, MasterProject_Tab2::kSeparatorLabel), english ? L"Separator:" : L"Разделитель:");
      EXPECT_EQ(SeparatorShown(page), L";") << "the project's own";
      EXPECT_EQ(SeparatorsOffered(page), (std::vector<std::wstring>{L";", L",", tab, L"|"}));
      ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDelimited);
      EXPECT_TRUE(WaitOnInterface([&] { return SeparatorShown(page) == L","; })) << WideToUtf8(SeparatorShown(page));
      EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDelimitedPath), Utf8ToWide(commas.string()));
      Screenshot(dialog, "add_table_separator", language);
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    user.Join();
    ASSERT_TRUE(PumpUntil([this] { return list_->GetItemCount() == 2; }));
    EXPECT_EQ(Table(),
              (RecipientListContents{{L"Имя", L"Почта"}, {{L"Анна", L"anna@x.ru"}, {L"Smith; J", L"s@x.ru"}}}));
    EXPECT_EQ(window_->ListCommands()->RecipientListContentsOfWindow(), Table());
    EXPECT_EQ(project.SettingsRecord->Separator, L",");
    EXPECT_EQ(project.SettingsRecord->EMailColumnIndex, 1);

    // A path typed in: leaving the field shows the separator the file has.
    const std::wstring typed = Utf8ToWide(semicolons.string());
    UserThread again([&](XKeyboard& keyboard) {
      keyboard.Prepare(typed);
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      MasterProject_Tab2* page = &dialog->Page();
      EXPECT_EQ(SeparatorShown(page), L",") << "the project's own, now commas";
      TypeInto(keyboard, page, MasterProject_Tab2::kDelimitedPath, typed);
      keyboard.PressKeySymbol(XK_Tab);
      EXPECT_TRUE(WaitOnInterface([&] { return SeparatorShown(page) == L";"; })) << WideToUtf8(SeparatorShown(page));
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    Command(kCmdAddTable);
    again.Join();
    ASSERT_TRUE(PumpUntil([this] { return Table().rows.size() == 2 && Table().rows[0][0] == L"Вера"; }));
    EXPECT_EQ(Table(),
              (RecipientListContents{{L"Имя", L"Почта"}, {{L"Вера", L"vera@x.ru"}, {L"Jones, K", L"k@x.ru"}}}));
    EXPECT_EQ(window_->ListCommands()->RecipientListContentsOfWindow(), Table());
    EXPECT_EQ(project.SettingsRecord->Separator, L";");
  });
}

// F10 with a table saved in UTF-8 with its byte-order mark, on a project whose
// columns nobody chose: the first column is "Name", not the mark read as ANSI,
// and sending takes the address from the column the settings page shows.
TEST_F(ListCommandsTest, AddTableTakesAUtf8FileAndTheAddressColumnTheSettingsShow) {
  Start(L"russian.xml");
  CProject& project = *App().project;
  project.SettingsRecord->NameColumnIndex = project.SettingsRecord->EMailColumnIndex = 0;
  const fs::path source = home_->Root() / "люди.csv";
  WriteBytes(source, "\xEF\xBB\xBF" + WideToUtf8(L"Name;Город;EMail\r\nJohn Smith;Łódź;john@x.ru\r\n"));
  const std::wstring path = Utf8ToWide(source.string());
  UserThread user([&](XKeyboard& keyboard) {
    keyboard.Prepare(path);
    ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
    keyboard.PressKeySymbol(XK_F10);
    auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
    if (!dialog) return;
    TypeInto(keyboard, &dialog->Page(), MasterProject_Tab2::kDelimitedPath, path);
    ClickToClose(keyboard, dialog, wxID_OK);
  });
  user.Join();
  ASSERT_TRUE(PumpUntil([this] { return list_->GetItemCount() == 1; }));
  EXPECT_EQ(Table(), (RecipientListContents{{L"Name", L"Город", L"EMail"}, {{L"John Smith", L"Łódź", L"john@x.ru"}}}));
  const CProjectSettings& settings = *project.SettingsRecord;
  EXPECT_EQ(settings.EMailColumnIndex, 2);
  EXPECT_EQ(settings.NameColumnIndex, 0);
  ProjectSettingsValues shown;
  shown.Load(settings);
  EXPECT_EQ(shown.pages[0].selections[kPsEMailColumn], settings.EMailColumnIndex);
  EXPECT_EQ(shown.pages[0].selections[kPsNameColumn], settings.NameColumnIndex);
}

// F10 to a workbook, both ways a user finds: its path written where the
// dialog asks for the database lists its sheets at Load, asking no server;
// or the connection dialog, whose kind list holds every kind, takes the
// workbook kind and the file, which Load then reads without asking for it
// again. Either way OK brings the chosen sheet in.
TEST_F(ListCommandsTest, AddTableReadsAWorkbookWrittenInOrDescribedByTheConnection) {
  InEachLanguage([&](const wchar_t* language, bool english) {
    CProject& project = *App().project;
    const fs::path xlsx = home_->Root() / "люди.xlsx";
    MakeXlsxWithOpenpyxl(xlsx, R"({"sheets": [{"name": "Лист", "rows": [["Имя", "Почта"], ["Анна", "anna@x.ru"],
        ["Борис", "boris@x.ru"]]}]})");
    const fs::path xls = home_->Root() / "адреса.xls";
    {
      XlsWorkbookWriter writer;
      ASSERT_EQ(writer.AddSheet(L"Адреса"), std::nullopt);
      const std::vector<std::vector<std::wstring>> cells = {{L"Name", L"EMail"}, {L"Вера", L"vera@x.ru"}};
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) ASSERT_EQ(writer.SetText(r, c, cells[r][c]), std::nullopt);
      ASSERT_EQ(writer.Save(xls), std::nullopt);
    }
    const std::wstring xlsxPath = Utf8ToWide(xlsx.string());
    const std::wstring xlsPath = Utf8ToWide(xls.string());
    // The keys step through the kinds one by one: each on the way to the workbook kind has a driver here.
    OdbcDriverConfig drivers(home_->Root() / "odbc",
                             {DebianOdbcDriver("SQLite3"), {"MDBTools", "/nonexistent/libmdbodbc.so"}});
    const std::size_t boxes = home_->Notifications().Count();
    ASSERT_EQ(ProjectDatabaseSettings(project).kind, kDbSqlServer);

    // The workbook's path where the database goes: its sheet at Load.
    UserThread written([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(xlsxPath);
      ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
      keyboard.PressKeySymbol(XK_F10);
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      MasterProject_Tab2* page = &dialog->Page();
      EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceDatabase,
                             [&] { return IsEnabled(page, MasterProject_Tab2::kDatabase); }));
      TypeInto(keyboard, page, MasterProject_Tab2::kDatabase, xlsxPath);
      EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kBrowseDatabase,
                             [&] { return SelectedText(page, MasterProject_Tab2::kTableList) == L"Лист"; }));
      Screenshot(dialog, "add_table_workbook_written", language);
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    written.Join();
    ASSERT_TRUE(PumpUntil([this] { return list_->GetItemCount() == 2; }));
    EXPECT_EQ(Table(),
              (RecipientListContents{{L"Имя", L"Почта"}, {{L"Анна", L"anna@x.ru"}, {L"Борис", L"boris@x.ru"}}}));
    EXPECT_EQ(project.TableSourceKind, kSourceDatabaseTable);
    EXPECT_EQ(project.TableSourceTable, L"Лист");
    EXPECT_EQ(ProjectDatabaseSettings(project).kind, kDbExcel);
    EXPECT_EQ(ProjectDatabaseSettings(project).database, xlsxPath);
    EXPECT_EQ(home_->Notifications().Count(), boxes) << "no server asked, nothing refused";
    EXPECT_TRUE(dialogs_.requests.empty());

    // The connection dialog: every kind listed, the workbook kind and another file chosen there.
    ProjectDatabaseSettings(project).kind = kDbSqlServer;
    ProjectDatabaseSettings(project).database.clear();
    UserThread described([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(xlsPath);
      ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
      keyboard.PressKeySymbol(XK_F10);
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      MasterProject_Tab2* page = &dialog->Page();
      EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceDatabase,
                             [&] { return IsEnabled(page, MasterProject_Tab2::kConnectionSettings); }));
      ClickOn(keyboard, page, MasterProject_Tab2::kConnectionSettings);
      auto* connect = WaitForDialog<CDbConnectDlg>(keyboard);
      if (!connect) return;
      EXPECT_EQ(Caption(connect), english ? L"Database connection" : L"Подключение к базе данных");
      const std::vector<std::wstring> kinds = OnInterfaceThread<std::vector<std::wstring>>([connect] {
        std::vector<std::wstring> names;
        if (auto* list = wxDynamicCast(connect->FindWindow(CDbConnectDlg::kKindList), wxChoice))
          for (unsigned i = 0; i < list->GetCount(); ++i) names.push_back(list->GetString(i).ToStdWstring());
        return names;
      });
      EXPECT_EQ(kinds, DbKindNames());
      ChooseEntry(keyboard, connect, CDbConnectDlg::kKindList, DbKindEntry(kDbExcel));
      TypeInto(keyboard, connect, CDbConnectDlg::kDatabase, xlsPath);
      Screenshot(connect, "connection_workbook", language);
      ClickToClose(keyboard, connect, wxID_OK);
      EXPECT_TRUE(BackTo(keyboard, dialog, connect));
      EXPECT_EQ(FieldValue(page, MasterProject_Tab2::kDatabase), xlsPath);
      EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kBrowseDatabase,
                             [&] { return SelectedText(page, MasterProject_Tab2::kTableList) == L"Адреса"; }));
      Screenshot(dialog, "add_table_workbook_described", language);
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    described.Join();
    ASSERT_TRUE(PumpUntil([this] { return list_->GetItemCount() == 1; }));
    EXPECT_EQ(Table(), (RecipientListContents{{L"Name", L"EMail"}, {{L"Вера", L"vera@x.ru"}}}));
    EXPECT_EQ(project.TableSourceTable, L"Адреса");
    EXPECT_EQ(ProjectDatabaseSettings(project).kind, kDbExcel);
    EXPECT_EQ(ProjectDatabaseSettings(project).database, xlsPath);
    EXPECT_EQ(home_->Notifications().Count(), boxes);
    EXPECT_TRUE(dialogs_.requests.empty()) << "the file the connection named was asked for again";
  });
}

// F10 to a small workbook whose 40,000 cells all name one string of 20,000
// characters (800 MB of text): OK brings a box in the interface language
// saying the table holds more text than a project's table file keeps, and the
// list, the table and its table file stay as they were.
TEST_F(ListCommandsTest, AddTableRefusesAWorkbookWhoseSharedStringMultipliesInTheInterfaceLanguage) {
  InEachLanguage([&](const wchar_t* language, bool english) {
    CProject& project = *App().project;
    const fs::path xlsx = home_->Root() / "shared.xlsx";
    MakeSharedStringXlsx(xlsx, 40000, 20000);
    const std::wstring path = Utf8ToWide(xlsx.string());
    OdbcDriverConfig drivers(home_->Root() / "odbc",
                             {DebianOdbcDriver("SQLite3"), {"MDBTools", "/nonexistent/libmdbodbc.so"}});
    const RecipientListContents before = Table();
    const std::string tableFile = ReadBytes(fs::path(WideToUtf8(project.DocsFolder)) / "table.lst");
    const std::size_t boxes = home_->Notifications().Count();

    UserThread user([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      keyboard.Prepare(path);
      ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
      keyboard.PressKeySymbol(XK_F10);
      auto* dialog = WaitForDialog<AddTableDlg>(keyboard);
      if (!dialog) return;
      MasterProject_Tab2* page = &dialog->Page();
      EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kSourceDatabase,
                             [&] { return IsEnabled(page, MasterProject_Tab2::kDatabase); }));
      TypeInto(keyboard, page, MasterProject_Tab2::kDatabase, path);
      EXPECT_TRUE(ClickUntil(keyboard, page, MasterProject_Tab2::kBrowseDatabase,
                             [&] { return SelectedText(page, MasterProject_Tab2::kTableList) == L"S"; }));
      ClickToClose(keyboard, dialog, wxID_OK);
    });
    user.Join();
    ASSERT_TRUE(PumpUntil([&] { return home_->Notifications().Count() == boxes + 1; }));
    const RecordedMessage box = home_->Notifications().Messages().back();
    EXPECT_EQ(box.text, english ? L"The table S holds more than 256 MB of text, more than the table file of a project "
                                  L"keeps: nothing was read."
                                : L"В таблице S больше 256 МБ текста — больше, чем вмещает файл таблицы проекта: "
                                  L"ничего не прочитано.");
    EXPECT_EQ(box.caption, english ? L"Error Opening file" : L"Ошибка открытия файла");
    EXPECT_EQ(list_->GetItemCount(), 4);
    EXPECT_EQ(window_->ListCommands()->RecipientListContentsOfWindow(), before);
    EXPECT_EQ(Table(), before);
    EXPECT_EQ(ReadBytes(fs::path(WideToUtf8(project.DocsFolder)) / "table.lst"), tableFile);
  });
}

TEST_F(ListCommandsTest, TableEditModeEditsTheRecipientTableAndTheListAlike) {
  InEachLanguage([&](const wchar_t* language, bool english) {
    CProject& project = *App().project;
    const RecipientListContents before = Table();

    // The toolbar button: the recipient table in the grid (an empty cell shows as the grid's blank); an
    // edited name goes to list and table, and the empty address stays empty.
    DBTableDlg* shown = nullptr;
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"by");
      shown = WaitForDialog<DBTableDlg>(keyboard);
      if (!shown) return;
      EXPECT_EQ(Caption(shown), english ? L"Table" : L"Таблица");
      EXPECT_EQ(Label(shown, wxID_CANCEL), english ? L"Cancel" : L"Отмена");
      EXPECT_EQ(GridRows(shown),
                (std::vector<std::vector<std::wstring>>{
                    {L"Ann", L"ann@x.ru"}, {L"Bob", L" "}, {L"Cid", L"cid@x.ru"}, {L"Dan", L"dan@x.ru"}}));
      EditCell(keyboard, *shown, 1, 0, L"by", true);
      Screenshot(shown, "table_edit_mode", language);
      ClickToClose(keyboard, shown, wxID_OK);
    });
    Command(kToolTableEditMode);
    user.Join();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(list_->GetItemText(1, 0), L"Bobby");
    EXPECT_EQ(Table().rows[1], (std::vector<std::wstring>{L"Bobby", L""}));
    EXPECT_EQ(window_->ListCommands()->RecipientListContentsOfWindow(), Table());
    EXPECT_EQ(project.TableChanged, 1);
    EXPECT_EQ(project.Saved, 0);

    // The menu item runs the same dialog again; what is typed before Cancel stays out.
    project.Saved = 1;
    const RecipientListContents edited = Table();
    UserThread canceller([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"Zed");
      auto* again = WaitForDialog<DBTableDlg>(keyboard);
      if (!again) return;
      EXPECT_EQ(again, shown);
      EditCell(keyboard, *again, 0, 0, L"Zed", true);
      ClickToClose(keyboard, again, wxID_CANCEL);
    });
    Command(kCmdTableEditMode);
    canceller.Join();
    EXPECT_EQ(Table(), edited);
    EXPECT_EQ(window_->ListCommands()->RecipientListContentsOfWindow(), edited);
    EXPECT_EQ(project.Saved, 1);

    // Typed into the empty address, the text is the whole value; typed into a full cell, it goes on
    // after what the cell holds.
    UserThread typist([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"боб@почта.рфов");
      auto* again = WaitForDialog<DBTableDlg>(keyboard);
      if (!again) return;
      EditCell(keyboard, *again, 1, 1, L"боб@почта.рф", true);
      EditCell(keyboard, *again, 2, 0, L"ов", true);
      ClickToClose(keyboard, again, wxID_OK);
    });
    Command(kToolTableEditMode);
    typist.Join();
    EXPECT_EQ(Table().rows[1], (std::vector<std::wstring>{L"Bobby", L"боб@почта.рф"}));
    EXPECT_EQ(Table().rows[2], (std::vector<std::wstring>{L"Cidов", L"cid@x.ru"}));
    EXPECT_EQ(list_->GetItemText(1, 1), L"боб@почта.рф");
    EXPECT_EQ(list_->GetItemText(2, 0), L"Cidов");
    EXPECT_EQ(window_->ListCommands()->RecipientListContentsOfWindow(), Table());
    EXPECT_EQ(project.Saved, 0);
  });
}
