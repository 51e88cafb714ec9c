// The main window's find dialog, font, help and file commands as a user gives
// them through the window's keys.
#include <gtest/gtest.h>
#include <wx/webview.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/prntbase.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "support/TestHome.h"
#include "support/ui/CommandTestSupport.h"
#include "support/ui/MenuAndToolbarUser.h"
#include "editors/ScrivletEditor.h"
#include "editors/ui/CHTMLDlg.h"
#include "editors/ui/CPrinter.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/OptionsData.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/MainWindowCommands.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CFindDlg.h"
#include "shell/ui/CommandIds.h"
#include "support/ScopedEnvironment.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {


void ClickOn(wxWindow* window) {
  wxUIActionSimulator simulator;
  simulator.MouseMove(window->GetScreenRect().GetLeftTop() + wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
  Settled();
  simulator.MouseClick();
  Settled();
}

class EditorFileCommandsTest : public WindowCommandsTest {
 protected:
  CFindDlg* FindDialog() { return window_->FindDialog(); }
};

}  // namespace

TEST_F(EditorFileCommandsTest, TheFindDialogSelectsEachMatchThenSaysNothingIsLeft) {
  struct Texts {
    const wchar_t* language;
    const wchar_t *caption, *label, *matchCase, *wholeWord, *find, *close, *notFound;
  } languages[] = {
      {L"english.xml", L"Find", L"Find what:", L"Match case", L"Whole word only", L"Find next", L"Close",
       L"The text was not found."},
      {L"russian.xml", L"Поиск", L"Найти:", L"С учётом регистра", L"Только слово целиком", L"Найти далее", L"Закрыть",
       L"Текст не найден."},
  };
  for (const auto& texts : languages) {
    SCOPED_TRACE(WideToUtf8(texts.language));
    Start(texts.language);
    ExtEdit* editor = window_->MessageEditor();
    ASSERT_NE(editor, nullptr);
    editor->SetText(L"Cat, cat and concat");
    editor->SetFocus();
    ASSERT_TRUE(Settled());
    Key('F', wxMOD_CONTROL, [this] { return FindDialog() != nullptr; });
    ASSERT_TRUE(PumpUntil([this] { return FindDialog() && FindDialog()->IsShownOnScreen(); }));
    CFindDlg* dialog = FindDialog();
    EXPECT_EQ(dialog->GetTitle().ToStdWstring(), texts.caption);
    EXPECT_EQ(dialog->FindWindow(CFindDlg::kFindLabel)->GetLabel().ToStdWstring(), texts.label);
    EXPECT_EQ(dialog->FindWindow(CFindDlg::kMatchCase)->GetLabel().ToStdWstring(), texts.matchCase);
    EXPECT_EQ(dialog->FindWindow(CFindDlg::kWholeWord)->GetLabel().ToStdWstring(), texts.wholeWord);
    EXPECT_EQ(wxControl::RemoveMnemonics(dialog->FindWindow(CFindDlg::kFindButton)->GetLabel()).ToStdWstring(),
              texts.find);
    EXPECT_EQ(wxControl::RemoveMnemonics(dialog->FindWindow(CFindDlg::kCloseButton)->GetLabel()).ToStdWstring(),
              texts.close);
    SaveScreenArea("find_dialog_" + WideToUtf8(texts.language).substr(0, 7) + ".png", ScreenRect(dialog));

    // Match case and whole word: only the second "cat" is taken, then none is left.
    wxDynamicCast(dialog->FindWindow(CFindDlg::kFindText), wxTextCtrl)->ChangeValue("cat");
    wxDynamicCast(dialog->FindWindow(CFindDlg::kMatchCase), wxCheckBox)->SetValue(true);
    wxDynamicCast(dialog->FindWindow(CFindDlg::kWholeWord), wxCheckBox)->SetValue(true);
    ClickOn(dialog->FindWindow(CFindDlg::kFindButton));
    ASSERT_TRUE(PumpUntil([&] { return dialog->nextSearchPosition != 0; }));
    EXPECT_EQ(editor->Model().SelectedText(), L"cat");
    std::int32_t start = 0, end = 0;
    editor->Model().GetSelectionOffsets(start, end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(dialog->nextSearchPosition, 8);
    ClickOn(dialog->FindWindow(CFindDlg::kFindButton));
    ASSERT_TRUE(PumpUntil([this] { return home_->Notifications().Count() == 1; }));
    const auto box = home_->Notifications().Messages().back();
    EXPECT_EQ(box.text, texts.notFound);
    EXPECT_EQ(box.caption, L"Vellamora");
    EXPECT_EQ(dialog->nextSearchPosition, 8);
    editor->Model().GetSelectionOffsets(start, end);
    EXPECT_EQ(start, 5);

    // Closed and opened again, it goes on from the last match.
    ClickOn(dialog->FindWindow(CFindDlg::kCloseButton));
    ASSERT_TRUE(PumpUntil([this] { return FindDialog() == nullptr; }));
    Command(kCmdFind);
    ASSERT_TRUE(PumpUntil([this] { return FindDialog() && FindDialog()->IsShown(); }));
    EXPECT_EQ(FindDialog()->nextSearchPosition, 8);
    // A second Find only gives it the focus.
    CFindDlg* reopened = FindDialog();
    Command(kToolFind);
    EXPECT_EQ(FindDialog(), reopened);
    StopAndMoveHome();
  }
}

// Enter in the find dialog is its Find button: each press selects the next
// match, whether the user waits for it or taps Enter again at once (the
// toolkit's own press of the default button lost an Enter that came within a
// quarter of a second), and the keys stay with the dialog, so that no Enter
// ever types a line break over the selected match.
TEST_F(EditorFileCommandsTest, EnterInTheFindDialogFindsTheNextMatchAndNeverEditsTheText) {
  for (const wchar_t* language : {L"english.xml", L"russian.xml"}) {
    for (const bool tapped : {false, true}) {
      SCOPED_TRACE(WideToUtf8(language) + (tapped ? ", tapped" : ", one at a time"));
      Start(language);
      ExtEdit* editor = window_->MessageEditor();
      ASSERT_NE(editor, nullptr);
      const std::wstring text = L"one two one two one";
      editor->SetText(text);
      editor->SetFocus();
      ASSERT_TRUE(Settled());
      Key('F', wxMOD_CONTROL, [this] { return FindDialog() && FindDialog()->IsShownOnScreen(); });
      CFindDlg* dialog = FindDialog();
      auto* findText = wxDynamicCast(dialog->FindWindow(CFindDlg::kFindText), wxTextCtrl);
      UserThread user([&](XKeyboard& keyboard) {
        // The dialog shown has the keyboard, as a window manager gives it a new window.
        ASSERT_TRUE(WaitForShownWindow(keyboard, dialog));
        keyboard.Type(L"one");
        ASSERT_TRUE(WaitOnInterface([&] { return findText->GetValue() == "one"; }));
        if (tapped) {
          for (int tap = 0; tap < 3; ++tap) keyboard.PressKeySymbol(XK_Return);
          EXPECT_TRUE(WaitOnInterface([&] { return dialog->nextSearchPosition == 19; }))
              << "three taps found no further than " << dialog->nextSearchPosition;
        } else {
          for (const std::int32_t next : {3, 11, 19}) {
            keyboard.PressKeySymbol(XK_Return);
            EXPECT_TRUE(WaitOnInterface([&] { return dialog->nextSearchPosition == next; }))
                << "Enter found no match ending at " << next;
          }
        }
        // Nothing is left: the box says so at each Enter.
        for (const std::size_t boxes : {1u, 2u}) {
          keyboard.PressKeySymbol(XK_Return);
          EXPECT_TRUE(WaitOnInterface([&] { return home_->Notifications().Count() == boxes; }));
        }
      });
      user.Join();
      EXPECT_EQ(editor->GetText(), text);
      EXPECT_EQ(editor->Model().SelectedText(), L"one");
      EXPECT_EQ(App().project->Saved, 1) << "nothing was edited";
      StopAndMoveHome();
    }
  }
}

TEST_F(EditorFileCommandsTest, Base64CommandsEncodeAndDecodeFilesByteForByte) {
  Start(L"english.xml");
  const fs::path source = home_->Root() / "five.bin", encoded = home_->Root() / "five.b64",
                 decoded = home_->Root() / "back.bin";
  WriteBytes(source, std::string("\x00\xff\x10\x80\x7f", 5));
  dialogs_.answers = {WidePath(source), WidePath(encoded)};
  Key(WXK_F1, wxMOD_CONTROL | wxMOD_SHIFT, [this] { return home_->Notifications().Count() == 1; });
  EXPECT_EQ(ReadBytes(encoded), "AP8QgH8=");
  ASSERT_EQ(dialogs_.requests.size(), 2u);
  EXPECT_EQ(dialogs_.requests[0].title, L"Choose the file to encode");
  EXPECT_EQ(dialogs_.requests[1].title, L"Save the Base64 text as");
  EXPECT_TRUE(dialogs_.requests[1].save);
  // Neither starts in the program's folder: the first in the home folder, the
  // second where the file to encode was chosen.
  EXPECT_EQ(dialogs_.requests[0].initialFolder, WidePath(home_->Root() / "home"));
  EXPECT_EQ(dialogs_.requests[1].initialFolder, WidePath(home_->Root()));
  auto boxes = home_->Notifications().Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"The file has been encoded in Base64.");
  EXPECT_EQ(boxes[0].caption, L"Base64");

  dialogs_.answers = {WidePath(encoded), WidePath(decoded)};
  Key(WXK_F2, wxMOD_CONTROL | wxMOD_SHIFT, [this] { return home_->Notifications().Count() == 2; });
  EXPECT_EQ(ReadBytes(decoded), ReadBytes(source));
  boxes = home_->Notifications().Messages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, L"The file has been decoded from Base64.");

  // Text that is no Base64 is refused and nothing is written.
  const fs::path bad = home_->Root() / "bad.txt", nothing = home_->Root() / "nothing.bin";
  WriteBytes(bad, "This is not Base64!");
  dialogs_.answers = {WidePath(bad), WidePath(nothing)};
  Command(kCmdDecodeBase64);
  EXPECT_FALSE(fs::exists(nothing));
  boxes = home_->Notifications().Messages();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text, L"The file is not Base64 text: nothing has been written.");
  EXPECT_EQ(boxes[2].flags, kBoxOk | kIconError);

  // A cancelled dialog does nothing.
  Command(kCmdEncodeBase64);
  EXPECT_EQ(home_->Notifications().Count(), 3u);
}

TEST_F(EditorFileCommandsTest, HelpShowsTheLanguagesHelpFileInTheProgramsOwnViewer) {
  // A desktop whose opener finds no browser (it fails after it has started),
  // in a folder that outlives the home each language gets.
  const fs::path openerFolder = home_->Root().parent_path() / ("opener-" + home_->Root().filename().string());
  struct Removal {
    fs::path folder;
    ~Removal() { fs::remove_all(folder); }
  } removal{openerFolder};
  const fs::path bin = openerFolder / "bin", asked = openerFolder / "asked.txt";
  fs::create_directories(bin);
  WriteBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + asked.string() + "'\nexit 3\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  ScopedEnvironment path("PATH", bin.string() + ":" + std::getenv("PATH"));
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    const bool english = std::wstring(language) == L"english.xml";
    Start(language);
    fs::remove(asked);
    const fs::path expected =
        GetPaths().ProgramFolder() / "Settings" / "Help" / (english ? "english.html" : "russian.html");
    bool shown = false;
    UserThread user([&](XKeyboard& keyboard) {
      ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
      keyboard.PressKeySymbol(XK_F1);
      wxDialog* dialog = WaitForModal(keyboard);
      ASSERT_NE(dialog, nullptr) << "F1 showed no help";
      auto* viewer = dynamic_cast<CHTMLDlg*>(dialog);
      ASSERT_NE(viewer, nullptr);
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog->GetTitle().ToStdWstring(); }),
                english ? L"Help" : L"Справка");
      EXPECT_EQ(fs::path(viewer->FilePath), fs::weakly_canonical(expected));
      EXPECT_TRUE(WaitOnInterface([&] { return viewer->PageLoaded(); }));
      // The page is read by the charset it declares (<meta charset="utf-8">).
      const wxString source = OnInterfaceThread<wxString>([&] { return viewer->Browser()->GetPageSource(); });
      EXPECT_NE(source.Find(english ? wxString("<h2>Sending</h2>") : wxString::FromUTF8("<h2>Рассылка</h2>")),
                wxNOT_FOUND)
          << source;
      shown = true;
      EXPECT_TRUE(SaveScreenAreaOnceDrawn(std::string("help_") + (english ? "en" : "ru") + ".png", ScreenRect(dialog)))
          << "the page is drawn";
      keyboard.PressKeySymbol(XK_Escape);
      EXPECT_TRUE(WaitOnInterface([] { return ModalDialog() == nullptr; }));
    });
    user.Join();
    EXPECT_TRUE(shown);
    EXPECT_EQ(home_->Notifications().Count(), 0u);

    // A language whose help file is missing, or that names a file outside
    // the program folder, gets a clear message and nothing is started.
    fs::remove(asked);
    for (const wchar_t* name : {L"Settings/Help/none.html", L"../../etc/passwd"}) {
      App().currentLanguage->helpfile = name;
      Command(kCmdHelp);
    }
    const auto boxes = home_->Notifications().Messages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find(L"Settings/Help/none.html"), std::wstring::npos) << WideToUtf8(boxes[0].text);
    EXPECT_EQ(boxes[0].caption, english ? L"Help" : L"Справка");
    EXPECT_FALSE(fs::exists(asked));
    StopAndMoveHome();
  }
}

TEST_F(EditorFileCommandsTest, TheMailTextCommandShowsATextWithItsEncodedWordsDecoded) {
  Start(L"english.xml");
  std::wstring shown;
  UserThread user([&](XKeyboard& keyboard) {
    wxDialog* ask = WaitForModal(keyboard);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(OnInterfaceThread<std::wstring>([ask] { return ask->GetTitle().ToStdWstring(); }), L"Encoded mail text");
    keyboard.Type(L"=?utf-8?B?0J/RgNC40LLQtdGC?= world");
    keyboard.PressKeySymbol(XK_Return);
    wxDialog* show = WaitForModal(keyboard, ask);
    ASSERT_NE(show, nullptr);
    shown = OnInterfaceThread<std::wstring>(
        [show] { return wxDynamicCast(show->FindWindow(1110), wxTextCtrl)->GetValue().ToStdWstring(); });
    keyboard.PressKeySymbol(XK_Escape);
  });
  Command(kCmdDecodeMailText);
  user.Join();
  EXPECT_EQ(shown, L"Привет world");
}

TEST_F(EditorFileCommandsTest, TheFontCommandOffersTheEditorsFontAndKeepsItWhenCancelled) {
  Start(L"english.xml");
  ExtEdit* editor = window_->MessageEditor();
  const wxFont before = editor->GetEditorFont();
  editor->SetFocus();
  ASSERT_TRUE(Settled());
  bool shown = false;
  // The toolkit's font dialog is the desktop's own window, found by its title.
  UserThread user([&](XKeyboard& keyboard) {
    XKeyboard::Geometry area;
    const unsigned long dialog = WaitForToolkitWindow(keyboard, "Choose font", &area);
    ASSERT_NE(dialog, 0u) << "the font dialog never showed";
    shown = true;
    keyboard.Focus(dialog);
    SaveScreenArea("font_dialog.png", wxRect(area.x, area.y, area.width, area.height));
    keyboard.PressKeySymbol(XK_Escape);
  });
  Command(kCmdFont);
  user.Join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(editor->GetEditorFont(), before);
}

// The font chosen in the toolkit's dialog goes to the editor only: the
// options, their stored file and the project stay as they were.
TEST_F(EditorFileCommandsTest, TheFontChosenInTheDialogGoesToTheEditorAndNowhereElse) {
  Start(L"english.xml");
  ExtEdit* editor = window_->MessageEditor();
  const wxString faceBefore = editor->GetEditorFont().GetFaceName();
  const std::string optionsBefore = PrintFontToText(App().options->PrintFont);
  const fs::path stored = home_->Root() / "config" / "vellamora" / "registry.xml";
  const std::string storedBefore = ReadBytes(stored);
  App().project->Saved = 1;
  ASSERT_NE(faceBefore, "DejaVu Serif");
  bool shown = false;
  UserThread user([&](XKeyboard& keyboard) {
    KeyChords chords;
    ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
    chords.Press(XK_i, KeyChords::kControl);
    const unsigned long dialog = WaitForToolkitWindow(keyboard, "Choose font");
    ASSERT_NE(dialog, 0u) << "the font dialog never showed";
    shown = true;
    keyboard.Focus(dialog);
    // The choice is made in the toolkit's own dialog; Return takes it.
    ASSERT_TRUE(OnInterfaceThread<bool>([] {
      for (GList* window = gtk_window_list_toplevels(); window; window = window->next)
        if (GTK_IS_FONT_CHOOSER(window->data) && gtk_widget_get_mapped(GTK_WIDGET(window->data))) {
          gtk_font_chooser_set_font(GTK_FONT_CHOOSER(window->data), "DejaVu Serif Bold 15");
          return true;
        }
      return false;
    }));
    keyboard.PressKeySymbol(XK_Return);
    EXPECT_TRUE(WaitOnInterface([&] { return keyboard.FindShownWindow("Choose font") == 0; }));
  });
  user.Join();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(PumpUntil([&] { return editor->GetEditorFont().GetFaceName() == "DejaVu Serif"; }))
      << editor->GetEditorFont().GetFaceName();
  EXPECT_EQ(editor->GetEditorFont().GetPointSize(), 15);
  EXPECT_EQ(editor->GetEditorFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(PrintFontToText(App().options->PrintFont), optionsBefore);
  EXPECT_EQ(ReadBytes(stored), storedBefore);
  EXPECT_EQ(App().project->Saved, 1);
}

// Print from the File menu: the toolkit's print dialog answered as a user
// answers it (its file printer, then Print), and the PDF it writes read back.
TEST_F(EditorFileCommandsTest, PrintFromTheMenuPrintsTheMessageTextThroughThePrintDialog) {
  // No print server here: the dialog offers its file printer, which writes
  // "output.pdf" into the working folder.
  struct PrintSetting {
    GtkSettings* settings = gtk_settings_get_default();
    gchar* before = nullptr;
    fs::path folder = fs::current_path();
    PrintSetting() {
      g_object_get(settings, "gtk-print-backends", &before, nullptr);
      g_object_set(settings, "gtk-print-backends", "file", nullptr);
    }
    ~PrintSetting() {
      g_object_set(settings, "gtk-print-backends", before, nullptr);
      g_free(before);
      fs::current_path(folder);
    }
  } setting;
  const fs::path printed = home_->Root() / "printed";
  fs::create_directories(printed);
  fs::current_path(printed);
  const fs::path pdf = printed / "output.pdf";

  Start(L"english.xml");
  window_->MessageEditor()->SetText(L"Autumn prices\r\n\r\n\r\nЦены на осень");
  bool answered = false;
  UserThread user([&](XKeyboard& keyboard) {
    ASSERT_TRUE(ChooseMenuItem(keyboard, window_, WxIdOfCommand(kCmdPrint)));
    XKeyboard::Geometry area;
    const unsigned long dialog = WaitForToolkitWindow(keyboard, "Print", &area);
    ASSERT_NE(dialog, 0u) << "the print dialog never showed";
    keyboard.Focus(dialog);
    SaveScreenArea("print_dialog.png", wxRect(area.x, area.y, area.width, area.height));
    keyboard.PressKeySymbol(XK_Down);
    keyboard.PressKeySymbol(XK_Return);
    answered = true;
  });
  user.Join();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }));
  ASSERT_TRUE(Settled());
  // The first test of a fresh build to keep a file there makes the folder.
  const auto artifacts = fs::path(VELLAMORA_BINARY_DIR) / "test-artifacts";
  fs::create_directories(artifacts);
  fs::copy_file(pdf, artifacts / "print_command.pdf", fs::copy_options::overwrite_existing);
  std::string text;
  if (FILE* pipe = ::popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
  }
  const std::size_t header = text.find("Vellamora"), first = text.find("Autumn prices"),
                    second = text.find("Цены на осень");
  ASSERT_NE(header, std::string::npos) << text;
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(header, first);
  // The two empty lines between the paragraphs are printed too.
  EXPECT_GE(std::count(text.begin() + static_cast<long>(first), text.begin() + static_cast<long>(second), '\n'), 3)
      << text;
  EXPECT_EQ(home_->Notifications().Count(), 0u);
}

// Ctrl+P typed in the message editor is the menu's Print: the print dialog
// opens, and the editor's text and caret are as they were (no word selected).
TEST_F(EditorFileCommandsTest, CtrlPInTheMessageEditorOpensThePrintDialog) {
  Start(L"russian.xml");
  ExtEdit* editor = window_->MessageEditor();
  editor->SetText(L"Autumn prices");
  editor->Model().SetCaretOffset(2);
  editor->Model().UpdateCaret();
  editor->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == editor; }));
  bool shown = false;
  UserThread user([&](XKeyboard& keyboard) {
    KeyChords chords;
    ASSERT_TRUE(chords.Ready());
    ASSERT_TRUE(WaitForShownWindow(keyboard, window_));
    chords.Press(XK_p, KeyChords::kControl);
    XKeyboard::Geometry area;
    const unsigned long dialog = WaitForToolkitWindow(keyboard, "Print", &area);
    ASSERT_NE(dialog, 0u) << "Ctrl+P opened no print dialog";
    shown = true;
    SaveScreenArea("print_dialog_ctrl_p.png", wxRect(area.x, area.y, area.width, area.height));
    keyboard.Focus(dialog);
    keyboard.PressKeySymbol(XK_Escape);
    EXPECT_TRUE(WaitOnInterface([&] { return keyboard.FindShownWindow("Print") == 0; }));
  });
  user.Join();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(editor->Model().HasSelection());
  EXPECT_EQ(editor->GetText().substr(0, 13), L"Autumn prices");
}

// Print preview from the File menu shows the toolkit's preview window, called
// as the menu item is, of the pages Print prints: the message's lines laid
// out on as many pages as printing takes.
TEST_F(EditorFileCommandsTest, PrintPreviewShowsThePagesOfTheMessage) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    std::wstring text;
    for (int line = 1; line <= 150; ++line)
      text += std::wstring(line > 1 ? L"\r\n" : L"") + L"Line " + std::to_wstring(line) + L" of the autumn prices";
    window_->MessageEditor()->SetText(text);
    const std::wstring title =
        window_->GetMenuBar()->FindItem(WxIdOfCommand(kCmdPrintPreview))->GetItemLabelText().ToStdWstring();
    UserThread user(
        [&](XKeyboard& keyboard) { ASSERT_TRUE(ChooseMenuItem(keyboard, window_, WxIdOfCommand(kCmdPrintPreview))); });
    user.Join();
    wxPreviewFrame* frame = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      for (wxWindow* window : wxTopLevelWindows)
        if (auto* shown = wxDynamicCast(window, wxPreviewFrame); shown && shown->IsShownOnScreen()) frame = shown;
      return frame != nullptr;
    })) << "no preview showed";
    EXPECT_EQ(frame->GetTitle().ToStdWstring(), title);
    EXPECT_NE(title, L"");
    // The preview, as the frame's control bar holds it.
    wxPrintPreviewBase* preview = nullptr;
    for (wxWindow* child : frame->GetChildren())
      if (auto* bar = wxDynamicCast(child, wxPreviewControlBar)) preview = bar->GetPrintPreview();
    ASSERT_NE(preview, nullptr);
    const auto* printout = dynamic_cast<const EditorPrintout*>(preview->GetPrintout());
    ASSERT_NE(printout, nullptr);
    ASSERT_NE(printout->Printer(), nullptr);
    const int pages = static_cast<int>(printout->Printer()->Pages().size());
    EXPECT_GT(pages, 1);
    EXPECT_EQ(preview->GetMaxPage(), pages);
    std::size_t rows = 0;
    for (const auto& page : printout->Printer()->Pages()) rows += page.rows.size();
    EXPECT_EQ(rows, 150u);
    ASSERT_TRUE(Settled());
    SaveScreenArea("print_preview_" + WideToUtf8(language).substr(0, 7) + ".png", frame->GetScreenRect());
    frame->Close();
    ASSERT_TRUE(PumpUntil([&] {
      return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame) == wxTopLevelWindows.end();
    }));
    StopAndMoveHome();
  }
}
