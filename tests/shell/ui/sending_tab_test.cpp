// The sending tab in the running program's main window, used as a user uses
// it: the project's recipients, files, subject and message show in its
// controls; clicks, keys and its menus change the project; every text comes
// from the language files in both interface languages.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <X11/keysym.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "support/ui/RunningProgram.h"
#include "support/ui/UserDriver.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/Clipboard.h"
#include "foundation/FileDialogs.h"
#include "foundation/ui/WxClipboard.h"
#include "platform/Utf8.h"
#include "shell/SendingTabFields.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Returns a fresh new[] array of size() + 1 characters, so an empty text still gives a one-element
// array holding just the terminator. Nothing in this file deletes it: the only caller,
// StartWithProject, hands it straight to SetCellText.
wchar_t* NewText(const std::wstring& text) {
  auto* copy = new wchar_t[text.size() + 1];
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

// A missing cell and a cell with a null text both read as an empty string, so a wrong row or
// column fails the comparison in the test instead of dereferencing null.
std::wstring CellText(const CTable& table, int row, int column) {
  const CTableCell* cell = table.GetCell(row, column);
  return cell && cell->text ? cell->text : L"";
}

// Each row must have three texts, because StartWithProject adds three columns and indexes every
// row up to 2. The order counts too: the row menu test copies row 0 (Анна) and, after deleting it,
// expects Boris to have moved up to row 0.
const std::vector<std::vector<std::wstring>> kRows = {
    {L"Анна", L"anna@example.org", L"Тверь"},
    {L"Boris", L"boris@example.org", L"Омск"},
};

// Fixture in which two threads work together. The test body runs on the interface thread and keeps
// the program alive by pumping its events, while the lambda given to a UserThread clicks and
// types. Code in such a lambda reads the state of windows through WaitOnInterface or
// OnInterfaceThread.
class SendingTabTest : public RunningProgramTest {
 protected:
  void SetUp() override {
    RunningProgramTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it is asked for here before
    // anything is installed.
    if (IsSkipped()) return;
    InstallFileDialogs(&dialogs_);
    InstallClipboard(&clipboard_);
  }
  void TearDown() override {
    // The base goes first, while the replacements are still installed. They are then reset because
    // dialogs_ and clipboard_ are members and die with the fixture, so a pointer left behind would
    // dangle. googletest runs TearDown after a skipped SetUp as well, and then the resets undo
    // nothing.
    RunningProgramTest::TearDown();
    InstallFileDialogs(nullptr);
    InstallClipboard(nullptr);
  }

  // Starts the program and opens a project made through the project's own
  // members, as the window's Open leaves it.
  void StartWithProject(const std::wstring& language) {
    Start(language);
    CProject& project = *App().project;
    // In place of the new project's two columns.
    project.Recipients.Clear();
    for (const wchar_t* name : {L"Name", L"E-mail", L"City"}) project.Recipients.AddColumn(name);
    for (const auto& row : kRows) {
      // The cells go to row GetRowCount() - 1, so this relies on AddRow(-1) putting the new row
      // last.
      project.Recipients.AddRow(-1);
      for (int column = 0; column < 3; ++column)
        project.Recipients.SetCellText(project.Recipients.GetRowCount() - 1, column, NewText(row[column]));
    }
    project.Subject = L"Hello";
    // Tests count offsets in this text: "Dear " takes 0 to 4, the line break 5 and 6, and "Bye" 7
    // to 9. Caret offset 5 is therefore the end of the first line, and changing the text means
    // changing those offsets.
    project.MessageText = L"Dear \r\nBye";
    project.Files = {L"/tmp/price.pdf"};
    // Names and values are matched by position, so both lists need the same length. The third name
    // is Cyrillic, which lets the insert menu test check a field name outside ASCII.
    project.SettingsRecord->VariableNames = {L"Promo", L"Code", L"Город"};
    project.SettingsRecord->VariableValues = {L"1", L"2", L"3"};
    // Marked as saved only after the members are filled, so that a test which later finds 0 knows
    // that a user's action, not this setup, changed the project.
    project.Saved = 1;
    // Taken anew on each call, because the tests that loop over languages start the program again
    // and the former pointer belongs to the former window. Page 0 has to be the sending tab: the
    // cast does not check the type.
    tab_ = static_cast<CorvantMainTab1*>(Window()->Page(0));
    ASSERT_NE(tab_, nullptr);
    // The members above were assigned directly, so the controls are filled from them by this
    // explicit call.
    tab_->RefreshFromProject();
    // Counts menu openings for OpenMenuAndPress, which has no other sign that its click worked.
    // Skip passes the event on, so the tab's own handling of it still takes place.
    tab_->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
      ++menuOpens_;
      event.Skip();
    });
    // Drains the events queued by starting and refreshing, so they do not mix with the first step
    // of the test. A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
  }

  template <typename Control>
  Control* Find(int id) {
    // Gives null both when no window has the id and when the window is of another class, so a
    // wrong id or type shows up at the caller's first use or assertion.
    return wxDynamicCast(tab_->FindWindow(id), Control);
  }

  // On the user's thread: opens a popup menu with a click and walks it with keys.
  void OpenMenuAndPress(XKeyboard& keyboard, wxWindow* target, int button, const std::vector<unsigned long>& keys,
                        const std::string& screenshot = {}) {
    OpenMenuAndPress(keyboard, ScreenCentre(target), button, keys, screenshot);
  }
  void OpenMenuAndPress(XKeyboard& keyboard, wxPoint at, int button, const std::vector<unsigned long>& keys,
                        const std::string& screenshot = {}) {
    // Read before the click: if it were read after, a menu that opened at once would already be
    // counted, and the loop below would wait out its ten seconds and report failure.
    const int before = menuOpens_;
    keyboard.Click(at.x, at.y, button);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (menuOpens_ == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // On failure no key is pressed, so arrows and Enter do not land in whatever control has the
    // focus. The assertion returns from this helper only, not from the user's lambda.
    ASSERT_GT(menuOpens_, before) << "the menu did not open";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The picture is taken just before the last key, which usually closes the menu. With Down,
      // Right, Down, Return it shows the submenu open on its second item. A fixed area of the
      // screen is saved because a popup menu is a window of its own and may reach beyond the main
      // one.
      if (i + 1 == keys.size() && !screenshot.empty()) SaveScreenArea(screenshot, wxRect(0, 0, 1280, 1024));
      keyboard.PressKeySymbol(keys[i]);
    }
  }

  // What the editor holds, waited for on the interface thread.
  bool EditorHolds(const std::wstring& text) {
    // Compares the whole text, line breaks included, and gives false if it has not appeared when
    // PumpUntil stops waiting. It pumps events, so it belongs in the test body and not in a
    // UserThread lambda.
    return PumpUntil([&] { return tab_->MessageEditor()->GetText() == text; });
  }

  CorvantMainTab1* tab_ = nullptr;
  // Atomic because the interface thread increments it in the menu handler while the user's thread
  // polls it in OpenMenuAndPress.
  std::atomic<int> menuOpens_{0};
  // Stands in for the file dialogs: a test sets path before the click that opens one, and
  // afterwards reads in requests what the program asked for.
  ChosenFile dialogs_;
  WxClipboard clipboard_;
};

}  // namespace

TEST_F(SendingTabTest, ShowsTheProjectWithEveryTextFromTheLanguageFile) {
  struct Language {
    std::wstring file;
    // Pairs of control id and expected label. The ids are looked up with FindWindow, and a missing
    // one ends the test before its label is read.
    std::vector<std::pair<int, std::wstring>> labels;
    std::wstring tip, columns, builtIns, variables, firstBuiltIn, rowCopy;
  } languages[] = {
      {L"russian.xml",
       // clang-format off
       {{1005, L"Прикреплённые файлы"}, {1009, L"Тема письма"}, {1012, L"Текст письма"}, {1007, L"Добавить"},
        {1008, L"Удалить"}, {1249, L"Вставить поле"}, {1298, L"Ресурсы"}},
       L"Вставить поле в текст письма", L"Столбцы таблицы", L"Встроенные значения", L"Переменные",
       L"Текущие дата и время", L"Копировать строку"},
      // clang-format on
      {L"english.xml",
       // clang-format off
       {{1005, L"Attached files"}, {1009, L"Subject"}, {1012, L"Message"}, {1007, L"Add"}, {1008, L"Remove"},
        {1249, L"Insert field"}, {1298, L"Resources"}},
       L"Insert a field into the message", L"Table columns", L"Built-in values", L"Variables",
       L"Current date and time", L"Copy row"},
      // clang-format on
  };
  for (const auto& language : languages) {
    StartWithProject(language.file);
    for (const auto& [id, text] : language.labels) {
      ASSERT_NE(tab_->FindWindow(id), nullptr) << id;
      EXPECT_EQ(tab_->FindWindow(id)->GetLabel().ToStdWstring(), text) << id;
    }
    EXPECT_EQ(Find<wxButton>(1249)->GetToolTipText().ToStdWstring(), language.tip);
    // No control of the tab keeps a placeholder.
    for (wxWindow* child : tab_->GetChildren()) {
      const std::wstring label = child->GetLabel().ToStdWstring();
      EXPECT_NE(label, L"EMPTY") << child->GetId();
      EXPECT_NE(label, L"-") << child->GetId();
      // Only boxes and buttons must have a label; other controls, such as a text box or a list,
      // may rightly have an empty one.
      if (wxDynamicCast(child, wxStaticBox) || wxDynamicCast(child, wxButton)) {
        EXPECT_FALSE(label.empty()) << child->GetId();
      }
    }
    wxMenu* insert = tab_->InsertMenu();
    ASSERT_NE(insert, nullptr);
    // The three submenus are checked by position as well as by name, because the keyboard tests
    // reach them by counting Down presses: one for the columns, two for the built-in values, three
    // for the variables.
    ASSERT_EQ(insert->GetMenuItemCount(), 3u);
    EXPECT_EQ(insert->FindItemByPosition(0)->GetItemLabelText().ToStdWstring(), language.columns);
    EXPECT_EQ(insert->FindItemByPosition(1)->GetItemLabelText().ToStdWstring(), language.builtIns);
    EXPECT_EQ(insert->FindItemByPosition(2)->GetItemLabelText().ToStdWstring(), language.variables);
    wxMenu* builtIns = insert->FindItemByPosition(1)->GetSubMenu();
    ASSERT_EQ(builtIns->GetMenuItemCount(), 15u);
    EXPECT_EQ(builtIns->FindItemByPosition(0)->GetItemLabelText().ToStdWstring(), language.firstBuiltIn);
    for (wxMenuItem* item : builtIns->GetMenuItems()) {
      EXPECT_NE(item->GetItemLabelText(), "EMPTY");
      EXPECT_NE(item->GetItemLabelText(), "-");
    }
    // The order of these items is what the row menu test counts on: one Down reaches copy, two
    // reach delete and three reach paste.
    ASSERT_EQ(tab_->RowMenu()->GetMenuItemCount(), 3u);
    EXPECT_EQ(tab_->RowMenu()->FindItemByPosition(0)->GetItemLabelText().ToStdWstring(), language.rowCopy);

    // The project's recipients, files, subject and message.
    auto* list = Find<wxListCtrl>(CorvantMainTab1::kRecipientList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), 3);
    ASSERT_EQ(list->GetItemCount(), 2);
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 3; ++column)
        EXPECT_EQ(list->GetItemText(row, column).ToStdWstring(), kRows[row][column]);
    auto* files = Find<wxChoice>(CorvantMainTab1::kFilesList);
    ASSERT_EQ(files->GetCount(), 1u);
    EXPECT_EQ(files->GetString(0), "/tmp/price.pdf");
    EXPECT_EQ(Find<wxTextCtrl>(CorvantMainTab1::kSubjectBox)->GetValue(), "Hello");
    ASSERT_NE(tab_->FindWindow(ExtEdit::kControlId), nullptr);
    EXPECT_EQ(tab_->MessageEditor()->GetText(), L"Dear \r\nBye");
    EXPECT_EQ(tab_->ReportList()->GetId(), CorvantMainTab1::kReportPanel);
    // Filling the controls is no change of the project.
    EXPECT_EQ(App().project->Saved, 1);
    // The condition is never true, so this simply runs the event loop for 300 ms and lets the
    // controls paint before the picture. The result is ignored on purpose.
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    // The language file's name up to the dot goes into the picture's name: russian.xml gives
    // sending_tab_russian.png.
    SaveScreenArea("sending_tab_" + WideToUtf8(language.file.substr(0, language.file.find(L'.'))) + ".png",
                   ScreenRect(Window()));
  }
}

TEST_F(SendingTabTest, TypingTheSubjectChangesTheProjectAndDeleteStaysInTheSubject) {
  StartWithProject(L"english.xml");
  wxTextCtrl* subject = Find<wxTextCtrl>(CorvantMainTab1::kSubjectBox);
  UserThread user([&](XKeyboard& keyboard) {
    // The Cyrillic letters are made ready before the click, so the key map does not have to change
    // in the middle of the typing.
    keyboard.Prepare(L"там");
    const wxPoint at = ScreenCentre(subject);
    keyboard.Click(at.x, at.y);
    // Keys go to whichever control has the focus, so nothing is pressed until the click has really
    // given it to the subject box.
    ASSERT_TRUE(WaitOnInterface([&] { return subject->HasFocus(); }));
    keyboard.PressKeySymbol(XK_End);
    keyboard.Type(L" там.");
    keyboard.PressKeySymbol(XK_Home);
    // Delete at the very start takes the first character, not a recipient row.
    keyboard.PressKeySymbol(XK_Delete);
  });
  // "Hello" becomes "Hello там." with the typing at the end, then Home and Delete take the H.
  // Waiting for the final text pumps the events that the user's keys produce.
  EXPECT_TRUE(PumpUntil([&] { return subject->GetValue() == wxString(L"ello там."); })) << subject->GetValue();
  user.Join();
  EXPECT_EQ(App().project->Subject, L"ello там.");
  // Read as a window text, the box gives the subject too.
  EXPECT_EQ(subject->GetLabel(), subject->GetValue());
  EXPECT_EQ(App().project->SubjectChanged, 1);
  EXPECT_EQ(App().project->Saved, 0);
  // The list and the table are both counted, since a row lost from either would mean that Delete
  // had reached the recipients as well.
  EXPECT_EQ(Find<wxListCtrl>(CorvantMainTab1::kRecipientList)->GetItemCount(), 2);
  EXPECT_EQ(App().project->Recipients.GetRowCount(), 2);
}

TEST_F(SendingTabTest, AddingAndRemovingAnAttachmentChangesTheProject) {
  StartWithProject(L"russian.xml");
  auto* files = Find<wxChoice>(CorvantMainTab1::kFilesList);
  const auto attachment = Home().Root() / "договор.txt";
  WriteFileBytes(attachment, "terms");
  dialogs_.path = Utf8ToWide(attachment.string());
  {
    UserThread user([&](XKeyboard& keyboard) {
      const wxPoint at = ScreenCentre(Find<wxButton>(CorvantMainTab1::kAddFileButton));
      keyboard.Click(at.x, at.y);
    });
    EXPECT_TRUE(PumpUntil([&] { return files->GetCount() == 2; }));
  }
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].title, L"Прикрепить файл");
  ASSERT_FALSE(dialogs_.requests[0].filters.empty());
  EXPECT_EQ(dialogs_.requests[0].filters[0].pattern, L"*.*");
  EXPECT_EQ(App().project->Files, (std::vector<std::wstring>{L"/tmp/price.pdf", dialogs_.path}));
  // The new file is selected, at index 1 after price.pdf. The removal below depends on this, as it
  // asks about the selected file.
  EXPECT_EQ(files->GetSelection(), 1);
  EXPECT_EQ(App().project->Saved, 0);

  // Remove asks first; No keeps the file, Yes takes it out of the project and the list.
  App().project->Saved = 1;
  // Answers are used in the order queued: the first press gets No, the second Yes. Both must be
  // queued before the first click.
  Home().Notifications().QueueAnswer(kAnswerNo);
  Home().Notifications().QueueAnswer(kAnswerYes);
  for (int press = 0; press < 2; ++press) {
    UserThread user([&](XKeyboard& keyboard) {
      const wxPoint at = ScreenCentre(Find<wxButton>(CorvantMainTab1::kDeleteFileButton));
      keyboard.Click(at.x, at.y);
    });
    // Each press waits for its own question, one box after the first and two after the second, so
    // the second click cannot come before the first question was answered.
    EXPECT_TRUE(PumpUntil([&] { return Home().Notifications().Count() == static_cast<size_t>(press + 1); }));
  }
  // A box is recorded when the question is asked, which may be before the file is taken out, so
  // the list is waited for separately.
  EXPECT_TRUE(PumpUntil([&] { return files->GetCount() == 1; }));
  const auto boxes = Home().Notifications().Messages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, L"Убрать выбранный файл из письма?");
  EXPECT_EQ(boxes[0].caption, L"Прикреплённые файлы");
  EXPECT_EQ(boxes[0].flags, kBoxYesNo | kIconQuestion);
  // Two questions but a single removal: No left the new file in place and Yes took it, while
  // price.pdf stayed throughout.
  EXPECT_EQ(App().project->Files, (std::vector<std::wstring>{L"/tmp/price.pdf"}));
  EXPECT_EQ(files->GetString(0), "/tmp/price.pdf");
  EXPECT_EQ(App().project->Saved, 0);
}

TEST_F(SendingTabTest, TheInsertMenuPutsEachFieldAtTheCaretAsOneUndoableStep) {
  StartWithProject(L"english.xml");
  ExtEdit* editor = tab_->MessageEditor();
  wxButton* insert = Find<wxButton>(CorvantMainTab1::kInsertButton);
  // The caret right after "Dear ", with "Bye" selected: the selection is not replaced.
  editor->Model().SetSelection(7, 10);
  // Set after the selection, so offset 5 holds whatever SetSelection did to the caret. Every field
  // is then expected between "Dear " and the line break, with "Bye" untouched.
  editor->Model().SetCaretOffset(5);
  // The expected texts build on one another: each choice starts from the result of the one before,
  // with the caret behind the last field. Reordering or dropping an entry changes the texts of all
  // those after it.
  struct Choice {
    std::vector<unsigned long> keys;
    std::wstring text;
    std::string screenshot;
  } choices[] = {
      // Columns: the second column.
      {{XK_Down, XK_Right, XK_Down, XK_Return}, L"Dear {%!E-mail%}\r\nBye", "sending_tab_insert_menu_columns.png"},
      // Built-in values: the first, $Now.
      {{XK_Down, XK_Down, XK_Right, XK_Return}, L"Dear {%!E-mail%}{%$Now%}\r\nBye", ""},
      // Variables: the second and the third, each its own field.
      {{XK_Down, XK_Down, XK_Down, XK_Right, XK_Down, XK_Return},
       L"Dear {%!E-mail%}{%$Now%}{%$Var.Code%}\r\nBye",
       "sending_tab_insert_menu_variables.png"},
      {{XK_Down, XK_Down, XK_Down, XK_Right, XK_Down, XK_Down, XK_Return},
       L"Dear {%!E-mail%}{%$Now%}{%$Var.Code%}{%$Var.Город%}\r\nBye",
       ""},
  };
  App().project->Saved = 1;
  for (const auto& choice : choices) {
    UserThread user(
        [&](XKeyboard& keyboard) { OpenMenuAndPress(keyboard, insert, 1, choice.keys, choice.screenshot); });
    EXPECT_TRUE(EditorHolds(choice.text)) << WideToUtf8(editor->GetText());
    // The user's thread ends before the next one starts, so two of them never press keys at the
    // same time.
    user.Join();
  }
  EXPECT_EQ(tab_->ColumnItemCount(), 3u);
  EXPECT_FALSE(editor->Model().HasSelection());
  EXPECT_EQ(App().project->MessageChanged, 1);
  EXPECT_EQ(App().project->Saved, 0);
  // Each insertion is a step of the editor's history.
  EXPECT_TRUE(editor->Undo());
  EXPECT_EQ(editor->GetText(), L"Dear {%!E-mail%}{%$Now%}{%$Var.Code%}\r\nBye");
  EXPECT_TRUE(editor->Undo());
  EXPECT_TRUE(editor->Undo());
  EXPECT_TRUE(editor->Undo());
  EXPECT_EQ(editor->GetText(), L"Dear \r\nBye");
}

TEST_F(SendingTabTest, TheVariableItemAsksForANameAndCancelInsertsNothing) {
  StartWithProject(L"russian.xml");
  ExtEdit* editor = tab_->MessageEditor();
  editor->SetText(L"");
  wxButton* insert = Find<wxButton>(CorvantMainTab1::kInsertButton);
  // The last built-in item, then the prompt: typed and confirmed, then cancelled.
  const std::vector<unsigned long> lastBuiltIn = {XK_Down, XK_Down, XK_Right, XK_Up, XK_Return};
  // The confirmed round comes first, so the cancelled one runs on a message that already has a
  // field and would show up as a second field if it inserted anything.
  for (const bool confirm : {true, false}) {
    UserThread user([&](XKeyboard& keyboard) {
      OpenMenuAndPress(keyboard, insert, 1, lastBuiltIn);
      wxDialog* prompt = nullptr;
      // The pointer is assigned inside the condition, and so on the interface thread; it is read
      // only after the wait has succeeded.
      ASSERT_TRUE(WaitOnInterface([&] { return (prompt = ModalDialog()) != nullptr; })) << "no prompt";
      // The dialog can already count as modal before its window is on the screen, and keys pressed
      // in between would not reach it.
      ASSERT_TRUE(WaitForShownWindow(keyboard, prompt));
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return prompt->GetTitle().ToStdWstring(); }), L"Имя переменной");
      if (confirm) {
        // Typed from inside the menu's command, where a changed key map is
        // not taken in between keys: letters the keyboard has.
        keyboard.Type(L"itog");
        keyboard.PressKeySymbol(XK_Return);
      } else {
        keyboard.PressKeySymbol(XK_Escape);
      }
    });
    user.Join();
    // Lets whatever the menu command left in the queue finish before the next round clicks the
    // button or the text is compared.
    EXPECT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
  }
  EXPECT_EQ(editor->GetText(), L"{%$Var.itog%}\r\n");
}

// A field chosen from the insert menu, or named in its prompt, leaves the
// keyboard in the message right after the field: typing goes on there, not
// on the button that opened the menu.
TEST_F(SendingTabTest, AfterAnInsertedFieldTypingGoesOnInTheMessage) {
  for (const wchar_t* language : {L"english.xml", L"russian.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    StartWithProject(language);
    ExtEdit* editor = tab_->MessageEditor();
    wxButton* insert = Find<wxButton>(CorvantMainTab1::kInsertButton);
    editor->Model().SetCaretOffset(5);
    // Each expected text includes the letter typed after the field, and the second goes on from
    // the first: the caret stands behind "x", so the new field and its "y" follow it.
    struct Choice {
      std::vector<unsigned long> keys;
      bool prompt;
      std::wstring text;
    } choices[] = {
        // The first column.
        {{XK_Down, XK_Right, XK_Return}, false, L"Dear {%!Name%}x\r\nBye"},
        // The last built-in item asks for a variable's name.
        {{XK_Down, XK_Down, XK_Right, XK_Up, XK_Return}, true, L"Dear {%!Name%}x{%$Var.sum%}y\r\nBye"},
    };
    for (const Choice& choice : choices) {
      UserThread user([&](XKeyboard& keyboard) {
        keyboard.Prepare(L"xy");
        OpenMenuAndPress(keyboard, insert, 1, choice.keys);
        if (choice.prompt) {
          wxDialog* prompt = nullptr;
          ASSERT_TRUE(WaitOnInterface([&] { return (prompt = ModalDialog()) != nullptr; })) << "no prompt";
          ASSERT_TRUE(WaitForShownWindow(keyboard, prompt));
          keyboard.Type(L"sum");
          keyboard.PressKeySymbol(XK_Return);
          // The prompt has to be gone before the focus is examined, since the editor can only get
          // it back once the dialog has closed.
          ASSERT_TRUE(WaitOnInterface([] { return ModalDialog() == nullptr; }));
        }
        // The keyboard is back in the editor before anything is typed.
        ASSERT_TRUE(WaitOnInterface([&] { return wxWindow::FindFocus() == editor; }))
            << "the focus stays on "
            << OnInterfaceThread<int>([] { return wxWindow::FindFocus() ? wxWindow::FindFocus()->GetId() : 0; });
        // A different letter for each round tells where each one landed: "x" after the column
        // field, "y" after the variable named in the prompt.
        keyboard.Type(choice.prompt ? L"y" : L"x");
      });
      EXPECT_TRUE(EditorHolds(choice.text)) << WideToUtf8(editor->GetText());
      user.Join();
    }
    // Both language names have seven letters, so the first seven characters are the file name
    // without its extension.
    SaveScreenArea("sending_tab_typing_after_field_" + WideToUtf8(language).substr(0, 7) + ".png",
                   ScreenRect(Window()));
  }
}

TEST_F(SendingTabTest, AProjectWithoutVariablesOffersEmptyWhichInsertsNothing) {
  StartWithProject(L"english.xml");
  // Names and values are cleared together to keep the two lists the same length, and the refresh
  // that follows makes the tab take up the change.
  App().project->SettingsRecord->VariableNames.clear();
  App().project->SettingsRecord->VariableValues.clear();
  tab_->RefreshFromProject();
  ExtEdit* editor = tab_->MessageEditor();
  UserThread user([&](XKeyboard& keyboard) {
    // The placeholder is disabled: Enter on it does nothing, Escape closes the menus.
    OpenMenuAndPress(keyboard, Find<wxButton>(CorvantMainTab1::kInsertButton), 1,
                     {XK_Down, XK_Down, XK_Down, XK_Right, XK_Return, XK_Escape, XK_Escape});
  });
  // Returns once all keys have been pressed, the two Escapes included: one closes the submenu, the
  // other the insert menu itself.
  user.Join();
  EXPECT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
  wxMenu* variables = tab_->InsertMenu()->FindItemByPosition(2)->GetSubMenu();
  ASSERT_EQ(variables->GetMenuItemCount(), 1u);
  EXPECT_EQ(variables->FindItemByPosition(0)->GetItemLabelText(), "Empty");
  EXPECT_FALSE(variables->FindItemByPosition(0)->IsEnabled());
  EXPECT_EQ(editor->GetText(), L"Dear \r\nBye");
}

TEST_F(SendingTabTest, TheRowMenuCopiesPastesAndDeletesRowsOfListAndTable) {
  StartWithProject(L"russian.xml");
  auto* list = Find<wxListCtrl>(CorvantMainTab1::kRecipientList);
  CProject& project = *App().project;
  wxRect firstRow;
  ASSERT_TRUE(list->GetItemRect(0, firstRow));
  // GetItemRect gives coordinates inside the list, while the keyboard driver clicks in screen
  // coordinates. The point lies 20 pixels into the row at half its height, and it is used again
  // for the deletion because row 0 stays in the same place.
  const wxPoint rowPoint = list->ClientToScreen(wxPoint(firstRow.x + 20, firstRow.y + firstRow.height / 2));

  // Copy the first row.
  UserThread copier([&](XKeyboard& keyboard) {
    keyboard.Click(rowPoint.x, rowPoint.y);
    // The row must be selected before the right click opens the menu, because copying and deleting
    // act on the selected row.
    ASSERT_TRUE(WaitOnInterface([&] { return list->GetItemState(0, wxLIST_STATE_SELECTED) != 0; }));
    OpenMenuAndPress(keyboard, rowPoint, 3, {XK_Down, XK_Return}, "sending_tab_row_menu.png");
  });
  EXPECT_TRUE(PumpUntil([] { return GetClipboard()->GetText().text == L"Анна;anna@example.org;Тверь"; }));
  copier.Join();

  // Paste it: a third row in the list and in the table.
  project.Saved = 1;
  UserThread paster([&](XKeyboard& keyboard) {
    // Opened from the middle of the list instead of a row's own point, as pasting appends a row
    // and does not depend on which one was clicked.
    OpenMenuAndPress(keyboard, list, 3, {XK_Down, XK_Down, XK_Down, XK_Return});
  });
  EXPECT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3; }));
  paster.Join();
  EXPECT_EQ(list->GetItemText(2, 0), wxString(L"Анна"));
  EXPECT_EQ(list->GetItemText(2, 2), wxString(L"Тверь"));
  ASSERT_EQ(project.Recipients.GetRowCount(), 3);
  // The table is read as well as the list, since the list is only a view and the mailing goes by
  // the table.
  EXPECT_EQ(CellText(project.Recipients, 2, 1), L"anna@example.org");
  EXPECT_EQ(project.TableChanged, 1);
  EXPECT_EQ(project.Saved, 0);

  // A text with another number of fields is refused with the warning.
  ASSERT_TRUE(GetClipboard()->SetText(L"a;b"));
  UserThread refused([&](XKeyboard& keyboard) {
    OpenMenuAndPress(keyboard, list, 3, {XK_Down, XK_Down, XK_Down, XK_Return});
  });
  // The copy and the paste before this raised no notice, so the refusal must be the first one
  // recorded. The text "a;b" has two fields against the three columns of the table.
  EXPECT_TRUE(PumpUntil([&] { return Home().Notifications().Count() == 1; }));
  refused.Join();
  EXPECT_EQ(Home().Notifications().Messages()[0].text, L"Число полей в буфере обмена не совпадает с числом столбцов.");
  EXPECT_EQ(Home().Notifications().Messages()[0].caption, L"Вставка строки");
  EXPECT_EQ(Home().Notifications().Messages()[0].flags, kBoxOk | kIconWarning);
  EXPECT_EQ(list->GetItemCount(), 3);

  // Delete the first row: gone from the list and from the table, so it is not mailed.
  UserThread deleter([&](XKeyboard& keyboard) {
    keyboard.Click(rowPoint.x, rowPoint.y);
    ASSERT_TRUE(WaitOnInterface([&] { return list->GetItemState(0, wxLIST_STATE_SELECTED) != 0; }));
    OpenMenuAndPress(keyboard, rowPoint, 3, {XK_Down, XK_Down, XK_Return});
  });
  EXPECT_TRUE(PumpUntil([&] { return list->GetItemCount() == 2; }));
  deleter.Join();
  EXPECT_EQ(list->GetItemText(0, 0), "Boris");
  ASSERT_EQ(project.Recipients.GetRowCount(), 2);
  // The remaining rows move up: Boris goes from index 1 to 0 and the pasted Анна from 2 to 1.
  EXPECT_EQ(CellText(project.Recipients, 0, 0), L"Boris");
  EXPECT_EQ(CellText(project.Recipients, 1, 0), L"Анна");
}

TEST_F(SendingTabTest, TheReportPanelShowsOnlyWithItsOption) {
  StartWithProject(L"english.xml");
  ASSERT_NE(App().options, nullptr);
  const int w = 900, h = 700;
  App().options->ViewPanel = 0;
  // Changing the option alone moves nothing; the layout call applies it. The size is passed in
  // directly, so the numbers below do not depend on the size of the real window.
  tab_->LayoutControls(w, h);
  EXPECT_FALSE(tab_->ReportList()->IsShown());
  // GetBottom names the last row of pixels inside the rectangle, hence the + 1 to get the edge:
  // with h = 700 the editor ends at 645.
  EXPECT_EQ(tab_->MessageEditor()->GetRect().GetBottom() + 1, h - 55);
  EXPECT_EQ(tab_->MessageEditor()->GetRect().GetLeft(), 20);
  // For 900 by 700 this is a list at (10, 0), 880 wide and 175 high: ten pixels are left on either
  // side and a quarter of the height is used.
  EXPECT_EQ(Find<wxListCtrl>(CorvantMainTab1::kRecipientList)->GetRect(), wxRect(10, 0, w - 20, h / 4));

  App().options->ViewPanel = 1;
  tab_->LayoutControls(w, h);
  EXPECT_TRUE(tab_->ReportList()->IsShown());
  const wxRect frame = tab_->FindWindow(CorvantMainTab1::kMessageFrame)->GetRect();
  const wxRect panel = tab_->ReportList()->GetRect();
  EXPECT_GE(panel.GetTop(), frame.GetTop() + tab_->FindWindow(CorvantMainTab1::kMessageFrame)->GetClientSize().y);
  EXPECT_GT(panel.height, 0);
  EXPECT_LE(panel.GetBottom(), h);
  // The editor has to give up height for the panel: it now ends above the panel's top, so the two
  // do not overlap.
  EXPECT_LT(tab_->MessageEditor()->GetRect().GetBottom(), panel.GetTop());
  // The window lays the tab out again for its own size, the panel shown.
  Window()->OnSendTab();
  EXPECT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
  EXPECT_TRUE(tab_->ReportList()->IsShownOnScreen());
  EXPECT_EQ(Find<wxListCtrl>(CorvantMainTab1::kRecipientList)->GetItemCount(), 2);
  // Painting waits for idle time: a moment of it, for the picture only.
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  SaveScreenArea("sending_tab_report_panel.png", ScreenRect(Window()));
}

TEST_F(SendingTabTest, TheResourcesMenuListsTheFirstSixteenLocalFilesOfTheMessage) {
  StartWithProject(L"english.xml");
  const auto folder = Home().Root() / "page";
  std::string html = "<html><body>";
  for (int i = 0; i < 20; ++i) {
    const std::string name = "pic" + std::to_string(i) + ".png";
    // Every picture really exists next to the message, so the limit of sixteen, and not a missing
    // file, is what keeps pic16 to pic19 out of the menu.
    WriteFileBytes(folder / name, "png");
    html += "<img src=\"" + name + "\">";
  }
  html += "</body></html>";
  WriteFileBytes(folder / "message.htm", html);
  // With MessageFile empty, the pictures can only be found through HtmlSourceFile. The check at
  // the end shows that opening the menu also filled MessageFile from it.
  App().project->MessageFile.clear();
  App().project->HtmlSourceFile = Utf8ToWide((folder / "message.htm").string());
  wxButton* resources = Find<wxButton>(CorvantMainTab1::kResourcesButton);
  // Opened twice to show that the menu is filled afresh each time: if items were added to the old
  // ones, the second count would exceed 16.
  for (int press = 0; press < 2; ++press) {
    UserThread user([&](XKeyboard& keyboard) {
      OpenMenuAndPress(keyboard, resources, 1, {XK_Escape}, press ? "" : "sending_tab_resources_menu.png");
    });
    user.Join();
    EXPECT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
    ASSERT_NE(tab_->ResourcesMenu(), nullptr);
    ASSERT_EQ(tab_->ResourcesMenu()->GetMenuItemCount(), 16u);
    EXPECT_EQ(tab_->ResourcesMenu()->FindItemByPosition(0)->GetItemLabelText(), "pic0.png");
    EXPECT_EQ(tab_->ResourcesMenu()->FindItemByPosition(15)->GetItemLabelText(), "pic15.png");
  }
  EXPECT_EQ(App().project->MessageFile, App().project->HtmlSourceFile);
}

// A message without local files, or no message file at all, opens a menu
// that says so rather than an empty one.
TEST_F(SendingTabTest, TheResourcesMenuOfAMessageWithoutLocalFilesSaysSo) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    const bool english = std::wstring(language) == L"english.xml";
    SCOPED_TRACE(WideToUtf8(language));
    StartWithProject(language);
    const auto folder = Home().Root() / "page";
    WriteFileBytes(folder / "plain.htm", "<html><body><p>No pictures</p></body></html>");
    wxButton* resources = Find<wxButton>(CorvantMainTab1::kResourcesButton);
    for (const std::wstring& file : {Utf8ToWide((folder / "plain.htm").string()), std::wstring()}) {
      App().project->MessageFile = file;
      // Cleared so that the other source of a message file cannot step in; the second round then
      // truly has no file at all.
      App().project->HtmlSourceFile.clear();
      UserThread user([&](XKeyboard& keyboard) {
        OpenMenuAndPress(
            keyboard, resources, 1, {XK_Escape},
            file.empty() ? "" : std::string("sending_tab_resources_none_") + (english ? "en" : "ru") + ".png");
      });
      user.Join();
      EXPECT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
      ASSERT_NE(tab_->ResourcesMenu(), nullptr);
      // One disabled line in both cases, so the menu still opens and explains itself but offers
      // nothing to choose.
      ASSERT_EQ(tab_->ResourcesMenu()->GetMenuItemCount(), 1u);
      const wxMenuItem* item = tab_->ResourcesMenu()->FindItemByPosition(0);
      EXPECT_EQ(item->GetItemLabelText(), english ? wxString("The message refers to no files on the disk")
                                                  : wxString::FromUTF8("Письмо не ссылается на файлы на диске"));
      EXPECT_FALSE(item->IsEnabled());
    }
    // Ends this language's program before the loop starts the next one.
    Close();
  }
}
