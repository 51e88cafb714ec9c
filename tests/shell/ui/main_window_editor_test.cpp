// The main window's side of the sending tab's message editor: Undo and Redo
// offered exactly when the editor can use them, the commands themselves, and
// the replace dialog whose requests the window runs on the editor; and the
// texts of the two tabs, all from the language file.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "support/shell/ShellTestSupport.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/UiTestMain.h"
#include "datasource/DbValue.h"
#include "editors/ui/CReplaceDlg.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/LanguageText.h"
#include "foundation/ui/WxClipboard.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"
#include "foundation/ui/MainTabPage.h"
#include "support/ChildProcess.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// The editor's text without the line end it keeps after the last line.
std::wstring TextOf(ExtEdit* editor) {
  std::wstring text = editor->GetText();
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return text;
}

class MainWindowEditorTest : public RunningProgramTest {
 protected:
  void Start(const std::wstring& language) { StartHere(language); }
  // The sending tab's editor; one is placed there when the tab has none yet.
  ExtEdit* Editor() {
    if (ExtEdit* editor = window_->MessageEditor()) return editor;
    auto* editor = new ExtEdit;
    editor->Create(window_->Page(0), ExtEdit::kControlId, wxRect(10, 10, 500, 200));
    return editor;
  }
  bool MenuEnabled(int command) { return window_->GetMenuBar()->FindItem(WxIdOfCommand(command))->IsEnabled(); }
  void Key(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator().Char(key, modifiers);
    ASSERT_TRUE(Settled());
  }
};

}  // namespace

TEST_F(MainWindowEditorTest, UndoAndRedoAreOfferedExactlyWhenTheEditorCanUseThem) {
  Start(L"english.xml");
  ExtEdit* editor = Editor();
  editor->SetFocus();
  ASSERT_TRUE(Settled());
  window_->UpdateUndoRedoState();
  EXPECT_FALSE(MenuEnabled(kCmdUndo));
  EXPECT_FALSE(MenuEnabled(kCmdRedo));
  App().project->Saved = 1;

  wxUIActionSimulator().Text("ab");
  ASSERT_TRUE(PumpUntil([&] { return TextOf(editor) == L"ab" && MenuEnabled(kCmdUndo); }));
  EXPECT_FALSE(MenuEnabled(kCmdRedo));
  EXPECT_TRUE(window_->Toolbar()->GetToolEnabled(WxIdOfCommand(kToolUndo)));

  // Ctrl+Z through the window's accelerator; the project counts as changed.
  App().project->Saved = 1;
  Key('Z', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([&] { return TextOf(editor) != L"ab"; }));
  EXPECT_TRUE(MenuEnabled(kCmdRedo));
  EXPECT_EQ(App().project->Saved, 0);
  EXPECT_EQ(App().project->MessageChanged, 1);
  Key('Y', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([&] { return TextOf(editor) == L"ab"; }));
  EXPECT_FALSE(MenuEnabled(kCmdRedo));
  EXPECT_TRUE(MenuEnabled(kCmdUndo));
}

TEST_F(MainWindowEditorTest, TheReplaceDialogsRequestsRunOnTheEditorAndItsPositionOutlivesIt) {
  Start(L"english.xml");
  ExtEdit* editor = Editor();
  editor->SetText(L"cat, cat and cat");
  editor->SetFocus();
  ASSERT_TRUE(Settled());
  Key('H', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([this] { return window_->ReplaceDialog() && window_->ReplaceDialog()->IsShown(); }));
  CReplaceDlg* dialog = window_->ReplaceDialog();
  wxDynamicCast(dialog->FindWindow(CReplaceDlg::kFindText), wxTextCtrl)->ChangeValue("cat");
  wxDynamicCast(dialog->FindWindow(CReplaceDlg::kReplaceText), wxTextCtrl)->ChangeValue("dog");
  auto press = [&](int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog->FindWindow(id));
    dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(Settled());
  };
  press(CReplaceDlg::kFindNextButton);
  EXPECT_GT(dialog->NextSearchOffset(), 0);
  const int afterFirst = dialog->NextSearchOffset();

  // Closed and opened again: the search goes on after the first match.
  press(CReplaceDlg::kCloseButton);
  ASSERT_TRUE(PumpUntil([this] { return window_->ReplaceDialog() == nullptr; }));
  Key('H', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([this] { return window_->ReplaceDialog() && window_->ReplaceDialog()->IsShown(); }));
  dialog = window_->ReplaceDialog();
  EXPECT_EQ(dialog->NextSearchOffset(), afterFirst);
  wxDynamicCast(dialog->FindWindow(CReplaceDlg::kFindText), wxTextCtrl)->ChangeValue("cat");
  wxDynamicCast(dialog->FindWindow(CReplaceDlg::kReplaceText), wxTextCtrl)->ChangeValue("dog");
  App().project->Saved = 1;
  const std::size_t boxesBefore = home_->Notifications().Count();
  press(CReplaceDlg::kReplaceAllButton);
  EXPECT_EQ(TextOf(editor), L"cat, dog and dog");
  EXPECT_EQ(App().project->Saved, 0);
  // One box for one Replace all: the count.
  const auto boxes = home_->Notifications().Messages();
  ASSERT_EQ(boxes.size(), boxesBefore + 1);
  EXPECT_EQ(boxes.back().caption, L"Replace");
  EXPECT_EQ(boxes.back().text, L"Replacements made: 2");
  press(CReplaceDlg::kCloseButton);
  // One Undo takes the whole Replace all back, and nothing is left to undo.
  editor->SetFocus();
  ASSERT_TRUE(Settled());
  Key('Z', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([&] { return TextOf(editor) == L"cat, cat and cat"; })) << WideToUtf8(TextOf(editor));
  EXPECT_FALSE(editor->CanUndo());
  EXPECT_FALSE(MenuEnabled(kCmdUndo));
}

// Every text a control of the two tabs shows is a text of the language file:
// no template placeholder and no "EMPTY" of a missing text survives.
TEST_F(MainWindowEditorTest, NoControlOfTheTwoTabsKeepsAPlaceholderInEitherLanguage) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    std::set<wxString> texts;
    for (std::size_t n = 0; n < window_->currentTexts.size(); ++n) {
      std::wstring text = window_->GetLangText(static_cast<int>(n));
      texts.insert(wxString(text.c_str(), text.size()));
      std::wstring raw = UnescapeLanguageText(text);
      raw = raw.substr(0, raw.find(L'\0'));
      texts.insert(wxString(raw.c_str(), raw.size()));
    }
    int checked = 0;
    std::function<void(wxWindow*)> walk = [&](wxWindow* control) {
      for (wxWindow* child : control->GetChildren()) {
        wxString label;
        bool hasLabel = false;
        if (wxDynamicCast(child, wxStaticBox) || wxDynamicCast(child, wxStaticText) ||
            wxDynamicCast(child, wxCheckBox) || wxDynamicCast(child, wxToggleButton)) {
          label = wxControl::RemoveMnemonics(child->GetLabel());
          hasLabel = true;
        } else if (auto* button = wxDynamicCast(child, wxButton)) {
          label = button->GetLabelText();
          hasLabel = !label.empty() || !button->GetBitmap().IsOk();
        }
        if (hasLabel) {
          ++checked;
          EXPECT_TRUE(texts.count(label)) << "control " << child->GetId() << " shows \"" << label.utf8_string() << "\"";
        }
        if (auto* list = wxDynamicCast(child, wxListCtrl); list && child->GetId() != CorvantMainTab1::kRecipientList) {
          for (int column = 0; column < list->GetColumnCount(); ++column) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, item);
            ++checked;
            EXPECT_TRUE(texts.count(item.GetText()))
                << "list " << child->GetId() << " column " << column << " \"" << item.GetText().utf8_string() << "\"";
          }
        }
        walk(child);
      }
    };
    walk(window_->Page(0));
    walk(window_->Page(1));
    EXPECT_GE(checked, 6);  // the receiving list's six columns at least
    // The recipient list shows the project's own columns.
    if (auto* recipients = wxDynamicCast(window_->Page(0)->FindWindow(CorvantMainTab1::kRecipientList), wxListCtrl)) {
      ASSERT_EQ(recipients->GetColumnCount(), App().project->Recipients.GetColumnCount());
      for (int column = 0; column < recipients->GetColumnCount(); ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        recipients->GetColumn(column, item);
        EXPECT_EQ(item.GetText().ToStdWstring(), App().project->Recipients.GetColumnName(column));
      }
    }
    // The data sources lead a failed table list with the window's text 22 and
    // date their cells month first only in English.
    EXPECT_EQ(DbTableListErrorText(), window_->GetLangText(22));
    EXPECT_NE(DbTableListErrorText().find(std::wstring(language) == L"english.xml" ? L"tables" : L"таблиц"),
              std::wstring::npos);
    EXPECT_EQ(DbUsesEnglishDates(), std::wstring(language) == L"english.xml");
    SaveScreenshot("main_window_tabs_" + WideToUtf8(language).substr(0, 7) + ".png");
    window_->Destroy();
    ASSERT_TRUE(PumpUntil([this] { return !wxTheApp->IsScheduledForDestruction(window_); }));
    window_ = nullptr;
  }
}

namespace {

// What another program reads from the system clipboard. It asks this process,
// which owns the clipboard after a copy: the interface keeps running meanwhile.
std::wstring ClipboardAsAnotherProgramReadsIt() {
  ProcessResult read;
  std::thread reader([&read] { read = RunProcess({"xclip", "-selection", "clipboard", "-o"}, 10000); });
  PumpUntil([&read] { return read.exitCode != -1; }, std::chrono::seconds(10));
  reader.join();
  return Utf8ToWide(read.output);
}

// Other programs come to read the text from the clipboard. A copy by a key
// takes the clipboard over once the key has come through the display server
// and the interface has run: a read before that is answered by the owner
// before (under load, xclip answered a read made just after Ctrl+C).
::testing::AssertionResult ClipboardComesToHold(const std::wstring& expected) {
  std::wstring last;
  if (PumpUntil([&] { return (last = ClipboardAsAnotherProgramReadsIt()) == expected; }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "other programs read \"" << WideToUtf8(last)
                                       << "\" from the clipboard, not \"" << WideToUtf8(expected) << "\"";
}

}  // namespace

// The message editor of the program as it starts: text copied in another
// program is pasted, text copied or cut here reaches other programs, Cyrillic
// included, by every key a user presses for it, the menu and the toolbar.
TEST_F(MainWindowEditorTest, TheProgramAsStartedCutsCopiesAndPastesThroughTheSystemClipboard) {
  Start(L"russian.xml");
  ASSERT_NE(dynamic_cast<WxClipboard*>(GetClipboard()), nullptr) << "the program installs the system clipboard";
  // Another program holds the clipboard: xclip serves it until this process takes it over.
  const auto copied = home_->Root() / "copied.txt";
  WriteFileBytes(copied, WideToUtf8(L"Привет из другой программы"));
  const pid_t other = Spawn({"xclip", "-selection", "clipboard", "-quiet", "-i", copied.string()}, -1);
  ASSERT_TRUE(PumpUntil([] { return ClipboardAsAnotherProgramReadsIt() == L"Привет из другой программы"; },
                        std::chrono::seconds(10)));
  ExtEdit* editor = Editor();
  editor->SetText(L"");
  const wxPoint centre = editor->GetScreenRect().GetPosition() + wxPoint(20, 10);
  wxUIActionSimulator simulator;
  simulator.MouseMove(centre);
  Settled();
  simulator.MouseClick();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == editor; }));

  // Shift+Insert and Ctrl+V paste what the other program copied.
  Key(WXK_INSERT, wxMOD_SHIFT);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(editor) == L"Привет из другой программы"; })) << WideToUtf8(TextOf(editor));
  Key('V', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(editor) == L"Привет из другой программыПривет из другой программы"; }))
      << WideToUtf8(TextOf(editor));

  // Ctrl+C and Ctrl+Insert put the selection where other programs read it.
  editor->SetText(L"осенние цены");
  editor->SetSelection(0, 7);
  Key('C', wxMOD_CONTROL);
  EXPECT_TRUE(ClipboardComesToHold(L"осенние"));
  editor->SetSelection(8, 12);
  Key(WXK_INSERT, wxMOD_CONTROL);
  EXPECT_TRUE(ClipboardComesToHold(L"цены"));
  // Copy then paste inside the editor.
  editor->SetSelection(12, 12);
  Key('V', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(editor) == L"осенние ценыцены"; })) << WideToUtf8(TextOf(editor));

  // Shift+Delete and Ctrl+X cut.
  editor->SetSelection(0, 8);
  Key(WXK_DELETE, wxMOD_SHIFT);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(editor) == L"ценыцены"; })) << WideToUtf8(TextOf(editor));
  EXPECT_TRUE(ClipboardComesToHold(L"осенние "));
  editor->SetSelection(4, 8);
  Key('X', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(editor) == L"цены"; })) << WideToUtf8(TextOf(editor));
  EXPECT_TRUE(ClipboardComesToHold(L"цены"));

  // The menu's and the toolbar's commands do the same.
  editor->SetFocus();
  editor->SetSelection(0, 2);
  window_->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(kCmdCopy)));
  Settled();
  EXPECT_TRUE(ClipboardComesToHold(L"це"));
  editor->SetSelection(4, 4);
  window_->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(kToolPaste)));
  EXPECT_TRUE(PumpUntil([&] { return TextOf(editor) == L"ценыце"; })) << WideToUtf8(TextOf(editor));
  EndProcess(other, 2000);
}

// A key pressed with Alt held (the menus' and the system's) or with Ctrl held
// types nothing into the message, also over a selection; the same letter
// without them is typed.
TEST_F(MainWindowEditorTest, KeysWithAltOrCtrlHeldNeverTypeIntoTheMessage) {
  Start(L"english.xml");
  ExtEdit* editor = Editor();
  editor->SetText(L"autumn prices");
  editor->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == editor; }));
  struct Chord {
    int key;
    int modifiers;
  } chords[] = {
      {'F', wxMOD_ALT},     {'X', wxMOD_ALT},     {'G', wxMOD_ALT | wxMOD_SHIFT},     {'7', wxMOD_ALT},
      {'Q', wxMOD_CONTROL}, {'2', wxMOD_CONTROL}, {'K', wxMOD_CONTROL | wxMOD_SHIFT},
  };
  std::wstring expected = L"autumn prices";
  for (const Chord& chord : chords) {
    SCOPED_TRACE(std::string(1, static_cast<char>(chord.key)) + " with " + std::to_string(chord.modifiers));
    // The caret after a blank: Ctrl and a letter asks for no word to complete.
    expected += L' ';
    editor->SetText(expected);
    editor->Model().SetCaretOffset(static_cast<int>(expected.size()));
    Key(chord.key, chord.modifiers);
    // A plain key after it shows the chord has been taken in, and typed nothing.
    Key('z');
    expected += L'z';
    EXPECT_TRUE(PumpUntil([&] { return TextOf(editor) == expected; })) << WideToUtf8(TextOf(editor));
    expected = TextOf(editor);
  }
  // Over a selection, Alt and a letter leave the selected text in place.
  editor->SetText(L"autumn prices");
  editor->SetSelection(0, 6);
  Key('F', wxMOD_ALT);
  editor->Model().ClearSelection();
  editor->Model().SetCaretOffset(13);
  Key('z');
  EXPECT_TRUE(PumpUntil([&] { return TextOf(editor) == L"autumn pricesz"; })) << WideToUtf8(TextOf(editor));
}

TEST_F(MainWindowEditorTest, ClipboardKeysActOnTheFocusedTextBoxElseOnTheEditor) {
  Start(L"english.xml");
  WxClipboard clipboard;
  InstallClipboard(&clipboard);
  ExtEdit* editor = Editor();
  auto* box = new wxTextCtrl(window_->Page(0), wxID_ANY, "", wxPoint(10, 220), wxSize(300, -1));
  editor->SetText(L"autumn prices");
  editor->SetSelection(0, 6);
  editor->SetFocus();
  ASSERT_TRUE(Settled());
  Key('C', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([&] { return clipboard.GetText().text == L"autumn"; }))
      << WideToUtf8(clipboard.GetText().text) << " focus "
      << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetId() : 0);
  box->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == box; }));
  Key('V', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([&] { return box->GetValue() == "autumn"; })) << box->GetValue().utf8_string();
  // Ctrl+X in the box cuts there, and leaves the editor and the project alone.
  box->SetSelection(0, 3);
  App().project->Saved = 1;
  long from = 0, to = 0;
  box->GetSelection(&from, &to);
  Key('X', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return box->GetValue() == "umn"; }))
      << box->GetValue().utf8_string() << " " << from << "-" << to << " focus " << (wxWindow::FindFocus() == box);
  EXPECT_EQ(TextOf(editor), L"autumn prices");
  EXPECT_EQ(App().project->Saved, 1);
  editor->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == editor; }));
  editor->SetSelection(6, 13);
  Key('X', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(editor) == L"autumn"; })) << WideToUtf8(TextOf(editor));
  EXPECT_EQ(App().project->Saved, 0);
  InstallClipboard(nullptr);
}
