// The settings dialogs run from the main window's commands while a user
// works them through the X server: every control of every page has its id,
// its text from the language files in both languages and the value of its
// setting; OK and Apply store the values back, exactly; passwords are masked.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "support/SampleRecords.h"
#include "support/shell/RecordingLauncher.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/UserDriver.h"
#include "editors/ui/ImageLoadPic.h"
#include "foundation/FileDialogs.h"
#include "foundation/LangWindow.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "message/ui/YourOptions.h"
#include "shell/MainWindowCommands.h"
#include "shell/OptionsDialogValues.h"
#include "message/ProjectSettingsValues.h"
#include "shell/ui/OptionsDlg.h"
#include "shell/ProgramLauncher.h"
#include "shell/UpdateCheck.h"
#include "shell/MainWindowQueue.h"
#include "shell/ui/CAboutDlg.h"
#include "shell/ui/CLanguageDlg.h"
#include "shell/ui/CorvantMainTab3.h"
#include "foundation/ui/PromptDlg.h"
#include "shell/ui/SettingsCommands.h"
#include "support/peers/HttpPeer.h"
#include "support/ScopedEnvironment.h"
#include <wx/listbox.h>
#include <wx/menu.h>
#include <mutex>

using namespace vellamora;
using namespace vellamora::test;

namespace {

using SettingsDialogsTest = RunningProgramTest;

// The name up to the first dot, for the picture files: "russian.xml" gives "russian". With no dot
// in it, find returns npos and the whole name is kept.
std::string Stem(const std::wstring& file) { return WideToUtf8(file.substr(0, file.find(L'.'))); }


// Called from the user's thread, with pages counted from 0. The selection is made on the interface
// thread, as wxWidgets needs. The wait then holds the caller until the page is on the screen, for
// clicks and pictures that follow work on screen positions. The returned true carries no result.
void ShowPage(wxNotebook* sheet, int page) {
  OnInterfaceThread<bool>([sheet, page] {
    sheet->SetSelection(static_cast<std::size_t>(page));
    return true;
  });
  EXPECT_TRUE(
      WaitOnInterface([sheet, page] { return sheet->GetPage(static_cast<std::size_t>(page))->IsShownOnScreen(); }));
}

// Every control the page's texts name: present, with its text; the lists with their entries.
void ExpectPageTexts(wxNotebook* sheet, int page, const PageTexts& texts, const LangWindow& section,
                     const std::wstring& file) {
  // Texts come from two places. A control whose source is 0 takes its text from the dialog's
  // section of the language file; another source takes it from the list of common button texts.
  // There at() throws on a number past the end instead of reading beyond it.
  const auto& buttons = RunningProgramTest::App().currentLanguage->buttons;
  // The whole page is compared in one visit to the interface thread. The lambda works on the
  // caller's variables by reference, which holds because the call hands back a result and so ends
  // after the lambda has.
  OnInterfaceThread<bool>([&] {
    wxWindow* window = sheet->GetPage(static_cast<std::size_t>(page));
    EXPECT_EQ(sheet->GetPageText(static_cast<std::size_t>(page)).ToStdWstring(), section.GetLangText(texts.tabCaption));
    for (const ControlText& text : texts.controls) {
      // A control that is missing is reported and passed over, so one wrong id does not hide the
      // results of the controls after it.
      wxWindow* control = window->FindWindow(text.control);
      if (!control) {
        ADD_FAILURE() << WideToUtf8(file) << " page " << page + 1 << " has no control " << text.control;
        continue;
      }
      const std::wstring expected =
          text.source == 0 ? section.GetLangText(text.text) : buttons.at(static_cast<std::size_t>(text.text));
      EXPECT_EQ(control->GetLabel().ToStdWstring(), expected) << WideToUtf8(file) << " control " << text.control;
    }
    for (const ListTexts& list : texts.lists) {
      auto* choice = wxDynamicCast(window->FindWindow(list.control), wxChoice);
      if (!choice) {
        ADD_FAILURE() << "page " << page + 1 << " has no list " << list.control;
        continue;
      }
      // A wrong count is reported first. The loop then stops at the shorter of the two lists, so
      // neither is indexed past its end and the entries they share are still compared.
      EXPECT_EQ(choice->GetCount(), list.texts.size()) << list.control;
      for (std::size_t i = 0; i < list.texts.size() && i < choice->GetCount(); ++i)
        EXPECT_EQ(choice->GetString(static_cast<unsigned>(i)).ToStdWstring(), section.GetLangText(list.texts[i]));
    }
    return true;
  });
}

// What the page's controls show is what the values say.
void ExpectPageValues(wxWindow* page, const PageValues& expected, int pageNumber) {
  // The expected values are pairs of a control id and its value, grouped by kind: check boxes,
  // list selections, edit texts and list entries. wxDynamicCast gives null for a missing control
  // and also for one of another class, so the failure texts below stand for both cases.
  OnInterfaceThread<bool>([&] {
    for (const auto& [id, checked] : expected.checks) {
      auto* box = wxDynamicCast(page->FindWindow(id), wxCheckBox);
      if (!box) {
        ADD_FAILURE() << "page " << pageNumber << " has no check box " << id;
        continue;
      }
      EXPECT_EQ(box->GetValue(), checked) << "page " << pageNumber << " check box " << id;
    }
    for (const auto& [id, selected] : expected.selections) {
      auto* list = wxDynamicCast(page->FindWindow(id), wxChoice);
      if (!list) {
        ADD_FAILURE() << "page " << pageNumber << " has no list " << id;
        continue;
      }
      // The selection is an index from 0; wxWidgets reports -1 for a list with nothing selected,
      // so an expected -1 would mean an empty choice.
      EXPECT_EQ(list->GetSelection(), selected) << "page " << pageNumber << " list " << id;
    }
    for (const auto& [id, text] : expected.texts) {
      auto* edit = wxDynamicCast(page->FindWindow(id), wxTextCtrl);
      if (!edit) {
        ADD_FAILURE() << "page " << pageNumber << " has no edit box " << id;
        continue;
      }
      EXPECT_EQ(edit->GetValue().ToStdWstring(), text) << "page " << pageNumber << " edit " << id;
    }
    for (const auto& [id, entries] : expected.entries) {
      auto* list = wxDynamicCast(page->FindWindow(id), wxChoice);
      // The counts must agree before the loop below, which runs by the control's count and indexes
      // the expected entries with it. On a mismatch the entries are not compared.
      if (!list || list->GetCount() != entries.size()) {
        ADD_FAILURE() << "page " << pageNumber << " list " << id << " lacks its entries";
        continue;
      }
      for (unsigned i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetString(i).ToStdWstring(), entries[i]);
    }
    return true;
  });
}

// Both records are loaded into dialog values, so they are compared as the pages would show them,
// page by page. SignalType and PrintFont are compared straight from the records in addition.
void ExpectSameOptions(const OptionsData& a, const OptionsData& b) {
  OptionsDialogValues va, vb;
  va.Load(a);
  vb.Load(b);
  EXPECT_EQ(va.pages, vb.pages);
  EXPECT_EQ(a.SignalType, b.SignalType);
  EXPECT_EQ(a.PrintFont, b.PrintFont);
}

// Answers the folder chooser in place of a real dialog. It installs itself when built and takes
// itself out when destroyed, so it has to live as long as the dialog under test may ask. A file
// request gets an empty answer.
class AnswerFolder : public FileDialogs {
 public:
  AnswerFolder() { InstallFileDialogs(this); }
  ~AnswerFolder() override { InstallFileDialogs(nullptr); }
  FileDialogAnswer ChooseFile(const FileDialogRequest&) override { return {}; }
  // The title is noted before the answer is looked up, so a cancelled request is listed too.
  // Answers are used up from the front: with {nullopt, "/chosen/backup"} the first request is
  // cancelled, the second gets the folder, and a third finds the list empty and is cancelled
  // again.
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring& title) override {
    titles.push_back(title);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<std::optional<std::wstring>> answers;
  std::vector<std::wstring> titles;
};

}  // namespace

namespace {

// The shown dialog of this class, found among the top-level windows; null when none shows.
template <typename Dialog>
Dialog* ShownDialog() {
  return OnInterfaceThread<Dialog*>([] {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsShownOnScreen()) return dialog;
    return static_cast<Dialog*>(nullptr);
  });
}

// For dialogs the test has no pointer to beforehand. The top-level windows are searched again on
// the interface thread until one of this class is on the screen. The result is null if the wait
// runs out, so callers check it before use.
template <typename Dialog>
Dialog* WaitForDialog() {
  Dialog* found = nullptr;
  WaitOnInterface([&] {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsShownOnScreen()) found = dialog;
    return found != nullptr;
  });
  return found;
}

// The control must exist: the result of FindWindow is used unchecked.
std::wstring LabelOf(wxWindow* dialog, int id) {
  return OnInterfaceThread<std::wstring>([&] { return dialog->FindWindow(id)->GetLabel().ToStdWstring(); });
}

// A label's text with the line breaks its wrapping put in taken out again.
std::wstring UnwrappedLabelOf(wxWindow* dialog, int id) {
  // Each line break becomes one blank. A break that belongs to the text itself would be turned
  // into a blank too, so this suits texts that have none in the language file.
  std::wstring text = LabelOf(dialog, id);
  std::replace(text.begin(), text.end(), L'\n', L' ');
  return text;
}

}  // namespace

// Two threads share the work. The test's own thread runs the command that shows the dialog, while
// the user's thread waits for the dialog, checks it and clicks. The stored options are compared
// after Join, when the user's thread no longer touches the dialog or the local variables it holds
// by reference.
TEST_F(SettingsDialogsTest, TheOptionsPagesShowEveryOptionInBothLanguagesAndOkStoresThemExactly) {
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    Start(file);
    OptionsData original = WithEveryEditedOption(*App().options);
    // The diagnostic log, switched on, goes into the test's own folder.
    original.ActiveFolderErrorInfo = Utf8ToWide((Home().Root() / "журнал").string());
    // The edited record goes into the running program before the dialog is asked for, and the
    // expected values are loaded from the same record. A difference on a page therefore comes from
    // the dialog and not from the test's data.
    App().InstallOptions(original);
    const LangWindow section = Section(L"options");
    OptionsDlg* dialog = Window()->SettingsDialogs()->Options();
    OptionsDialogValues expected;
    expected.Load(original);
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"9");
      // Without the dialog on the screen there is nothing to read or click, so the user's part
      // ends here through GiveUp.
      if (!WaitForShownWindow(keyboard, dialog)) return GiveUp(dialog);
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog->GetTitle().ToStdWstring(); }),
                file == L"russian.xml" ? L"Параметры программы" : L"Program options");
      for (const auto& text : OptionsDialogTexts())
        EXPECT_EQ(OnInterfaceThread<std::wstring>(
                      [&] { return dialog->FindWindow(text.control)->GetLabel().ToStdWstring(); }),
                  App().currentLanguage->buttons.at(static_cast<std::size_t>(text.text)));
      // Pages are counted from 0 in the code and from 1 in messages and picture names: page 0 in
      // Russian is saved as options_page1_russian.png. The page is brought up first, because the
      // picture is taken from the dialog's place on the screen.
      for (int page = 0; page < OptionsDialogValues::kPageCount; ++page) {
        ShowPage(dialog->Sheet(), page);
        ExpectPageTexts(dialog->Sheet(), page, OptionsPageTexts(page), section, file);
        ExpectPageValues(dialog->Page(page), expected.pages[static_cast<std::size_t>(page)], page + 1);
        SaveScreenArea("options_page" + std::to_string(page + 1) + "_" + Stem(file) + ".png", ScreenRect(dialog));
      }
      // Each page is of its own class.
      EXPECT_NE(dynamic_cast<OptionsTab1*>(dialog->Page(0)), nullptr);
      EXPECT_NE(dynamic_cast<OptionsTab2*>(dialog->Page(1)), nullptr);
      EXPECT_NE(dynamic_cast<OptionsTab3*>(dialog->Page(2)), nullptr);
      EXPECT_NE(dynamic_cast<OptionsTab4*>(dialog->Page(3)), nullptr);
      // Enabling follows the check boxes: ViewPanel on enables its companion, VirtualSend off disables its one.
      EXPECT_TRUE(
          OnInterfaceThread<bool>([&] { return dialog->Page(0)->FindWindow(kOptViewOnlyGlobInfo)->IsEnabled(); }));
      EXPECT_FALSE(
          OnInterfaceThread<bool>([&] { return dialog->Page(0)->FindWindow(kOptVirtualFilter)->IsEnabled(); }));
      // The loop above left the last page on top. A click lands on a place on the screen, so the
      // first page has to be shown again before its check box can be hit.
      ShowPage(dialog->Sheet(), 0);
      // ViewPanel was on, so this click switches it off and its companion box must go grey. The
      // same click is why ViewPanel is expected as 0 after OK.
      ClickCentre(keyboard, dialog->Page(0)->FindWindow(kOptViewPanel));
      EXPECT_TRUE(WaitOnInterface([&] { return !dialog->Page(0)->FindWindow(kOptViewOnlyGlobInfo)->IsEnabled(); }));
      ShowPage(dialog->Sheet(), 3);
      EXPECT_TRUE(Retype(keyboard, dialog->Page(3)->FindWindow(kOptMaxFiles), L"9"));
      ClickCentre(keyboard, dialog->FindWindow(kOptionsOk));
    });
    EXPECT_TRUE(Window()->RouteCommand(kCmdSettings));
    user.Join();
    // The expected record is the original with just the two edits made by hand. Comparing against
    // it shows both that the edits arrived and that the other options came back through the dialog
    // unchanged.
    OptionsData changed = original;
    changed.ViewPanel = 0;
    changed.MaxLogInFiles = 9;
    ExpectSameOptions(*App().options, changed);
    // Read back from the stored settings into a fresh record. The comparison before this one
    // looked at the running program; this one fails if OK changed the live options without saving
    // them.
    OptionsData saved;
    LoadOptions(saved);
    ExpectSameOptions(saved, changed);
    // Languages are the language dialog's: the options keep what start-up read.
    EXPECT_EQ(saved.LanguageFile, file);
  }
}

// Follows the folder boxes of the third page through a cancelled choice, an accepted one and a
// typed path. Apply must take effect while the dialog is still open, and the Cancel that closes it
// must not undo what Apply stored.
TEST_F(SettingsDialogsTest, ApplyMakesTheOptionsLiveAtOnceAndACancelledFolderChoiceKeepsTheFolder) {
  Start(L"english.xml");
  OptionsData live = WithEveryEditedOption(*App().options);
  // The diagnostic log, switched on, goes into the test's own folders.
  live.ActiveFolderErrorInfo = Utf8ToWide((Home().Root() / "first").string());
  App().InstallOptions(live);
  const std::wstring typed = Utf8ToWide((Home().Root() / "typed").string());
  const LangWindow section = Section(L"options");
  AnswerFolder folders;
  // The order matches the clicks below: the first answer, a cancel, goes to the log folder's
  // button and the second to the backup folder's button.
  folders.answers = {std::nullopt, std::wstring(L"/chosen/backup")};
  OptionsDlg* dialog = Window()->SettingsDialogs()->Options();
  UserThread user([&](XKeyboard& keyboard) {
    keyboard.Prepare(typed);
    if (!WaitForShownWindow(keyboard, dialog)) return GiveUp(dialog);
    ShowPage(dialog->Sheet(), 2);
    wxWindow* page = dialog->Page(2);
    // Cancelled: the log folder stays; chosen: the backup folder is the choice.
    ClickCentre(keyboard, page->FindWindow(kOptBrowseErrorFolder));
    ClickCentre(keyboard, page->FindWindow(kOptBrowseBackup));
    // Waiting for the chosen path in the box makes sure both folder requests are over before the
    // test types into the other box.
    EXPECT_TRUE(WaitOnInterface(
        [&] { return wxDynamicCast(page->FindWindow(kOptBackupFolder), wxTextCtrl)->GetValue() == "/chosen/backup"; }));
    // A folder typed by hand counts too.
    EXPECT_TRUE(Retype(keyboard, page->FindWindow(kOptErrorFolder), typed));
    ClickCentre(keyboard, dialog->FindWindow(kOptionsApply));
    // The live record must change while the dialog is still up. Waiting here, before Cancel is
    // clicked, ties the change to Apply and not to the closing of the dialog.
    EXPECT_TRUE(WaitOnInterface([&] { return App().options->ActiveFolderErrorInfo == typed; }));
    ClickCentre(keyboard, dialog->FindWindow(kOptionsCancel));
  });
  // This test opens the dialog with kToolSettings where the one before used kCmdSettings, so both
  // commands are shown to lead to the same dialog.
  EXPECT_TRUE(Window()->RouteCommand(kToolSettings));
  user.Join();
  // The two titles, in this order, show that each button asked its own question and that the
  // cancelled request was made as well.
  EXPECT_EQ(folders.titles, (std::vector<std::wstring>{section.GetLangText(kOptErrorFolderTitle),
                                                       section.GetLangText(kOptBackupFolderTitle)}));
  // What Apply stored stays, in the running program and in the settings alike.
  EXPECT_EQ(App().options->ActiveFolderErrorInfo, typed);
  EXPECT_EQ(App().options->BackupFolder, L"/chosen/backup");
  OptionsData saved;
  LoadOptions(saved);
  EXPECT_EQ(saved.ActiveFolderErrorInfo, typed);
  EXPECT_EQ(saved.BackupFolder, L"/chosen/backup");
}

namespace {

// Looks at the style flag of the control. A wxTextCtrl with wxTE_PASSWORD draws placeholder
// characters, while GetValue still returns the real text, so the text alone would not tell the two
// apart.
bool IsMasked(wxWindow* page, int id) {
  return OnInterfaceThread<bool>([&] { return page->FindWindow(id)->HasFlag(wxTE_PASSWORD); });
}

}  // namespace

// The same course as for the program options, now with the project's settings. The dialog works on
// the record of the open project, and a second record filled in the same way serves as the
// measure, since the dialog has no access to it.
TEST_F(SettingsDialogsTest, TheProjectPagesShowEverySettingInBothLanguagesAndOkStoresThemExactly) {
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    Start(file);
    // A reference into the open project, not a copy: after OK the stored values are read through
    // it.
    CProjectSettings& settings = *App().project->SettingsRecord;
    SetEveryProjectSetting(settings);
    CProjectSettings original;
    SetEveryProjectSetting(original);
    const LangWindow section = Section(L"currentproperties");
    YourOptions* dialog = Window()->SettingsDialogs()->ProjectSettings();
    ProjectSettingsValues expected;
    expected.Load(original);
    UserThread user([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, dialog)) return GiveUp(dialog);
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog->GetTitle().ToStdWstring(); }),
                file == L"russian.xml" ? L"Настройки проекта" : L"Project settings");
      for (const auto& text : ProjectSettingsDialogTexts())
        EXPECT_EQ(OnInterfaceThread<std::wstring>(
                      [&] { return dialog->FindWindow(text.control)->GetLabel().ToStdWstring(); }),
                  App().currentLanguage->buttons.at(static_cast<std::size_t>(text.text)));
      for (int page = 0; page < ProjectSettingsValues::kPageCount; ++page) {
        ShowPage(dialog->Sheet(), page);
        ExpectPageTexts(dialog->Sheet(), page, ProjectSettingsPageTexts(page), section, file);
        ExpectPageValues(dialog->Page(page), expected.pages[static_cast<std::size_t>(page)], page + 1);
        SaveScreenArea("project_settings_page" + std::to_string(page + 1) + "_" + Stem(file) + ".png",
                       ScreenRect(dialog));
      }
      EXPECT_TRUE(IsMasked(dialog->Page(1), kPsSmtpPassword));
      EXPECT_TRUE(IsMasked(dialog->Page(2), kPsPop3Password));
      EXPECT_TRUE(IsMasked(dialog->Page(3), kPsApiKey));
      // The charset lists hold the 141 names in order; the interval shows its short text.
      EXPECT_EQ(OnInterfaceThread<unsigned>(
                    [&] { return wxDynamicCast(dialog->Page(3)->FindWindow(kPsSendCharset), wxChoice)->GetCount(); }),
                141u);
      // The variables: names and values in the two columns, with their headings.
      EXPECT_TRUE(OnInterfaceThread<bool>([&] {
        // GetItemText takes the row and then the column. Row 0 is checked by its name in column 0
        // and row 1 by its value in column 1, a value with a line break in it, which must come
        // through the list whole. The heading asked for is that of column 1.
        wxListCtrl* list = dialog->VariableList();
        wxListItem heading;
        heading.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(1, heading);
        return list->GetItemCount() == 2 && list->GetItemText(0, 0) == "Total_2" &&
               list->GetItemText(1, 1) == "line one\nline two" &&
               heading.GetText().ToStdWstring() == section.GetLangText(kPsValueColumnText);
      }));
      // Enabling: a login is asked, so its boxes are on; no pauses, so their boxes are off.
      EXPECT_TRUE(OnInterfaceThread<bool>([&] { return dialog->Page(1)->FindWindow(kPsLogin)->IsEnabled(); }));
      EXPECT_FALSE(OnInterfaceThread<bool>([&] { return dialog->Page(1)->FindWindow(kPsCount)->IsEnabled(); }));
      EXPECT_FALSE(OnInterfaceThread<bool>([&] { return dialog->Page(2)->FindWindow(kPsFilesSettings)->IsEnabled(); }));
      // Each page is of its own class; the sending page's rules follow the clicks on its check boxes.
      EXPECT_NE(dynamic_cast<YourOptionsTab1*>(dialog->Page(0)), nullptr);
      EXPECT_NE(dynamic_cast<YourOptionsTab2*>(dialog->Page(1)), nullptr);
      EXPECT_NE(dynamic_cast<YourOptionsTab3*>(dialog->Page(2)), nullptr);
      EXPECT_NE(dynamic_cast<YourOptionsTab4*>(dialog->Page(3)), nullptr);
      EXPECT_NE(dynamic_cast<YourOptionsTab5*>(dialog->Page(4)), nullptr);
      ShowPage(dialog->Sheet(), 1);
      wxWindow* sending = dialog->Page(1);
      // Both boxes are clicked twice. MultiSend starts off and UseLogin starts on, so the first
      // round enables the count and time boxes and disables the login and password boxes, and the
      // second reverses both. This leaves the check boxes as they were found, which the comparison
      // with the unchanged expected pages after OK depends on.
      for (const bool on : {true, false}) {
        ClickCentre(keyboard, sending->FindWindow(kPsMultiSend));
        EXPECT_TRUE(WaitOnInterface([&] {
          return sending->FindWindow(kPsCount)->IsEnabled() == on && sending->FindWindow(kPsTime)->IsEnabled() == on;
        })) << on;
        ClickCentre(keyboard, sending->FindWindow(kPsUseLogin));
        EXPECT_TRUE(WaitOnInterface([&] {
          return sending->FindWindow(kPsLogin)->IsEnabled() == !on &&
                 sending->FindWindow(kPsSmtpPassword)->IsEnabled() == !on;
        })) << on;
      }
      ShowPage(dialog->Sheet(), 0);
      ClickCentre(keyboard, dialog->FindWindow(kPsOk));
    });
    EXPECT_TRUE(Window()->RouteCommand(kCmdProjectSettings));
    user.Join();
    ProjectSettingsValues stored;
    // The live record is loaded in the same way as the expected values were, so the two can be
    // compared page by page. The variables are kept beside the pages and are compared as lists of
    // names and values.
    stored.Load(settings);
    EXPECT_EQ(stored.pages, expected.pages);
    std::vector<std::wstring> names, values;
    stored.variables.Store(names, values);
    EXPECT_EQ(names, original.VariableNames);
    EXPECT_EQ(values, original.VariableValues);
    // These are compared record against record, without the conversion into page values.
    EXPECT_EQ(settings.MainScript, original.MainScript);
    EXPECT_EQ(settings.SmtpPassword, original.SmtpPassword);
    EXPECT_EQ(settings.CryptoTimeBuffering, original.CryptoTimeBuffering);
    // OK was pressed with no folder edited, so the mark for a changed receiving folder must still
    // be 0.
    EXPECT_EQ(settings.ReceiveFolderChanged, 0);
  }
}

// Follows one variable from its prompt through the list into the record. Apply stores it, then the
// row is deleted and the dialog cancelled, so the record must end with the variable although the
// list had lost it.
TEST_F(SettingsDialogsTest, VariablesAreAddedWrittenAndDeletedThroughTheList) {
  Start(L"english.xml");
  CProjectSettings& settings = *App().project->SettingsRecord;
  // Names and values are two lists that belong together by index: name 0 goes with value 0.
  settings.VariableNames = {L"first"};
  settings.VariableValues = {L"1"};
  YourOptions* dialog = Window()->SettingsDialogs()->ProjectSettings();
  const LangWindow section = Section(L"currentproperties");
  // The answers wait in a queue and are used in the order the boxes appear, so they are set before
  // the dialog opens and in the order of the steps below. One box more or less would shift them,
  // which is why the boxes are counted at the end.
  Home().Notifications().QueueAnswer(kAnswerOk);   // the refused name
  Home().Notifications().QueueAnswer(kAnswerYes);  // delete the marked row
  UserThread user([&](XKeyboard& keyboard) {
    keyboard.Prepare(L"Tota_2 x");
    if (!WaitForShownWindow(keyboard, dialog)) return GiveUp(dialog);
    ShowPage(dialog->Sheet(), 4);
    wxWindow* page = dialog->Page(4);
    EXPECT_EQ(OnInterfaceThread<std::wstring>(
                  [&] { return page->FindWindow(kPsClearVariables)->GetToolTipText().ToStdWstring(); }),
              section.GetLangText(kPsClearTipText));
    // "+": the prompt offers var1; a name with a blank is refused, a good one added.
    for (const std::wstring typed : {L"a b", L"Total_2"}) {
      // Each round opens a prompt of its own. The second is offered var1 again, because the
      // refused name added no row.
      ClickCentre(keyboard, page->FindWindow(kPsAddVariable));
      auto* prompt = WaitForDialog<PromptDlg>();
      ASSERT_NE(prompt, nullptr);
      ASSERT_TRUE(WaitForShownWindow(keyboard, prompt));
      EXPECT_EQ(OnInterfaceThread<std::wstring>([&] {
                  return wxDynamicCast(prompt->FindWindow(PromptDlg::kEdit), wxTextCtrl)->GetValue().ToStdWstring();
                }),
                L"var1");
      keyboard.Type(typed);
      keyboard.PressKeySymbol(XK_Return);
      // Return closes the prompt for the refused name as well as for the good one; the refusal is
      // told in a message box. The dialog must be ready on the screen again before the next round
      // clicks on it.
      EXPECT_TRUE(WaitOnInterface([&] { return !prompt->IsShown(); }));
      ASSERT_TRUE(WaitForShownWindow(keyboard, dialog));
    }
    wxListCtrl* list = dialog->VariableList();
    // One variable from the start and one accepted name make two rows; the name with the blank
    // must have added none.
    ASSERT_TRUE(WaitOnInterface([&] { return list->GetItemCount() == 2; }));
    // A new variable has no value yet, and its row shows this fixed text until one is typed.
    EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return list->GetItemText(1, 1).ToStdWstring(); }),
              VariableRows::kUnwrittenValue);
    // A click on the new row, then its value typed into the box.
    const wxRect row = OnInterfaceThread<wxRect>([&] {
      // GetItemRect gives the row relative to the list, but the click needs a position on the
      // screen, so the corner is converted and the size kept.
      wxRect rect;
      list->GetItemRect(1, rect);
      return wxRect(list->ClientToScreen(rect.GetTopLeft()), rect.GetSize());
    });
    // A point 10 pixels in from the left edge and halfway down the row: a row at y 200 with a
    // height of 20 is clicked at y 210.
    keyboard.Click(row.x + 10, row.y + row.height / 2);
    ClickCentre(keyboard, page->FindWindow(kPsValueBox));
    keyboard.Type(L"x");
    EXPECT_TRUE(WaitOnInterface([&] { return list->GetItemText(1, 1) == "x"; }));
    ClickCentre(keyboard, dialog->FindWindow(kPsApply));
    // The record must hold both variables before the row is deleted. Otherwise the final check
    // could not tell whether Apply had stored the new one.
    EXPECT_TRUE(WaitOnInterface([&] { return settings.VariableNames.size() == 2; }));
    // "-" deletes the marked row, the new one; Cancel then keeps what Apply stored.
    ClickCentre(keyboard, page->FindWindow(kPsDeleteVariable));
    EXPECT_TRUE(WaitOnInterface([&] { return list->GetItemCount() == 1; }));
    ClickCentre(keyboard, dialog->FindWindow(kPsCancel));
  });
  EXPECT_TRUE(Window()->RouteCommand(kCmdProjectSettings));
  user.Join();
  const auto boxes = Home().Notifications().Messages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, section.GetLangText(kPsInvalidNameText));
  EXPECT_EQ(boxes[1].text, section.GetLangText(kPsDeleteQuestion));
  // The deleted row is still here, with the value typed for it and after the older variable: the
  // deletion reached the list in the dialog, and Cancel kept it from the record.
  EXPECT_EQ(settings.VariableNames, (std::vector<std::wstring>{L"first", L"Total_2"}));
  EXPECT_EQ(settings.VariableValues, (std::vector<std::wstring>{L"1", L"x"}));
}


// Starts the program twice in one test home, so it builds by hand what the fixture gives the other
// tests. In the first run the user picks English and agrees to a restart; the second run must come
// up in English from what the first one stored.
TEST(LanguageDialog, ChoosingEnglishStartsTheProgramAgainInEnglish) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh)";
  auto& app = RunningProgramTest::App();
  TestHome home;
  InstallUserLanguages(L"russian.xml", L"russian.xml");
  // Notes a request to start the program again instead of carrying it out; the test makes the
  // second start itself. It lives through both runs, so its count covers them together.
  RecordingLauncher launcher;
  NeighbourStartupSteps steps;
  ASSERT_TRUE(app.StartProgram(steps));
  CCorvantDlg* window = app.MainWindow();
  ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
  EXPECT_EQ(window->GetMenuBar()->GetMenuLabelText(0), wxString::FromUTF8("Файл"));
  home.Notifications().QueueAnswer(kAnswerYes);
  UserThread user([&](XKeyboard& keyboard) {
    auto* dialog = WaitForDialog<CLanguageDlg>();
    if (!dialog) return ADD_FAILURE() << "no language dialog";
    ASSERT_TRUE(WaitForShownWindow(keyboard, dialog));
    const LangWindow section = Section(L"languages");
    EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog->GetTitle().ToStdWstring(); }), L"Язык");
    // Pairs of a control and the number of its text in the languages section.
    const std::pair<int, int> texts[] = {
        {CLanguageDlg::kDescriptionBox, 0}, {CLanguageDlg::kDefaultLabel, 4}, {CLanguageDlg::kListLabel, 5}};
    for (const auto& [id, n] : texts) EXPECT_EQ(LabelOf(dialog, id), section.GetLangText(n)) << id;
    EXPECT_EQ(LabelOf(dialog, CLanguageDlg::kOk), L"OK");
    EXPECT_EQ(LabelOf(dialog, CLanguageDlg::kCancel), L"Отмена");
    auto* list = OnInterfaceThread<wxListBox*>(
        [&] { return wxDynamicCast(dialog->FindWindow(CLanguageDlg::kList), wxListBox); });
    // The languages are named in the interface language.
    EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return list->GetStringSelection().ToStdWstring(); }), L"Русский");
    EXPECT_EQ(
        OnInterfaceThread<std::wstring>([&] {
          return wxDynamicCast(dialog->FindWindow(CLanguageDlg::kDefaultList), wxChoice)->GetString(0).ToStdWstring();
        }),
        L"Английский");
    EXPECT_EQ(OnInterfaceThread<int>([&] {
                return wxDynamicCast(dialog->FindWindow(CLanguageDlg::kDefaultList), wxChoice)->GetSelection();
              }),
              1);
    SaveScreenArea("language_dialog_russian.png", ScreenRect(dialog));
    // The user picks English, the first entry, and reads its description.
    ClickCentre(keyboard, list);
    // The click gives the list the keyboard and selects whatever entry lies at its centre. Home
    // then moves to the first entry, so the result does not depend on how many languages are
    // listed.
    keyboard.PressKeySymbol(XK_Home);
    EXPECT_TRUE(WaitOnInterface([&] { return list->GetStringSelection() == wxString::FromUTF8("Английский"); }));
    EXPECT_TRUE(WaitOnInterface([&] {
      return wxDynamicCast(dialog->FindWindow(CLanguageDlg::kDescription), wxTextCtrl)->GetValue() ==
             "English interface language";
    }));
    ClickCentre(keyboard, dialog->FindWindow(CLanguageDlg::kOk));
  });
  EXPECT_TRUE(window->RouteCommand(kCmdLanguages));
  user.Join();
  // Exactly one box, and it must be a question with Yes and No. The queued Yes is the answer that
  // leads to the restart checked next.
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_EQ(home.Notifications().Messages()[0].flags, kBoxYesNo | kIconQuestion);
  EXPECT_EQ(launcher.Restarted(), (std::vector<std::wstring>{app.executablePath}));
  // This window has closed: the new instance is the one that goes on.
  ASSERT_TRUE(PumpUntil([&] { return !wxTheApp->IsScheduledForDestruction(window); }));

  // The program started again takes its texts from the English file.
  NeighbourStartupSteps again;
  ASSERT_TRUE(app.StartProgram(again));
  // The earlier pointer belongs to a window that has been deleted, so it is replaced before
  // anything uses it.
  window = app.MainWindow();
  ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
  EXPECT_EQ(window->GetMenuBar()->GetMenuLabelText(0), "File");
  UserThread looker([&](XKeyboard& keyboard) {
    auto* dialog = WaitForDialog<CLanguageDlg>();
    if (!dialog) return ADD_FAILURE() << "no language dialog";
    ASSERT_TRUE(WaitForShownWindow(keyboard, dialog));
    EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return dialog->GetTitle().ToStdWstring(); }), L"Language");
    EXPECT_EQ(LabelOf(dialog, CLanguageDlg::kCancel), L"Cancel");
    SaveScreenArea("language_dialog_english.png", ScreenRect(dialog));
    keyboard.PressKeySymbol(XK_Escape);
  });
  EXPECT_TRUE(window->RouteCommand(kCmdLanguages));
  looker.Join();
  // Still the one restart from the first run: leaving the dialog with Escape asks for none.
  EXPECT_EQ(launcher.Restarted().size(), 1u);
  // No fixture closes this window. It is destroyed here, and the loop is run until it is really
  // gone, while the test home and the launcher still exist.
  window->Destroy();
  EXPECT_TRUE(PumpUntil([window] { return !wxTheApp->IsScheduledForDestruction(window); }));
}

// Runs the About box against a local server in five situations for each language. Only a version
// above the running one may bring up the extra line and the update button. The same version, an
// older one, a missing page and a refused connection must leave the box as it is, with no message
// of a failure expected.
TEST_F(SettingsDialogsTest, TheAboutBoxShowsANewerVersionOnceThePageAnswers) {
  RecordingLauncher launcher;
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    Start(file);
    const std::filesystem::path site = Home().Root() / "site";
    std::filesystem::create_directories(site);
    const auto certificates = MakeHttpCertificates(Home().Root() / "certificates");
    // Points the TLS library at the test's own authority, so that the certificate of the local
    // server is accepted. The setting lasts as long as this object, which has to cover the
    // requests made below.
    ScopedEnvironment trust("SSL_CERT_FILE", certificates.authority.string());
    HttpPeer peer(site, certificates.serverCertificate, certificates.serverKey);
    RefusingPort refusing;
    const LangWindow section = Section(L"about");
    struct Case {
      const char* name;
      std::string reply;
      int port;
      bool shown;
    } cases[] = {
        {"newer", "99.0.0.0 New filters", peer.Port(), true},
        {"same", WideToUtf8(RunningVersionText()) + " Nothing", peer.Port(), false},
        {"older", "0.0.1 Old", peer.Port(), false},
        {"no page", "", peer.Port(), false},
        {"no server", "", refusing.Port(), false},
    };
    for (const auto& c : cases) {
      // Takes away the page of the case before; without this the case without a page would be
      // answered with the older version's reply. Removing a file that is not there does no harm.
      std::filesystem::remove(site / "checkappversion.php@app=Vellamora");
      if (!c.reply.empty()) WriteFileBytes(site / "checkappversion.php@app=Vellamora", c.reply);
      // Written before the command shows the box, so that its check asks this case's address.
      WriteUserText(L"UpdateHost", L"127.0.0.1:" + std::to_wstring(c.port));
      CAboutDlg* about = Window()->SettingsDialogs()->About();
      UserThread user([&](XKeyboard& keyboard) {
        if (!WaitForShownWindow(keyboard, about)) return GiveUp(about);
        EXPECT_EQ(OnInterfaceThread<std::wstring>([&] { return about->GetTitle().ToStdWstring(); }),
                  file == L"russian.xml" ? L"О программе Vellamora" : L"About Vellamora");
        EXPECT_EQ(LabelOf(about, CAboutDlg::kVersionLabel),
                  (file == L"russian.xml" ? L"Vellamora версия " : L"Vellamora Version ") + RunningVersionText());
        // One version: the window's caption names the same major and minor version.
        const std::wstring running = RunningVersionText();
        EXPECT_EQ(Window()->WindowTitle(),
                  L"Vellamora " + running.substr(0, running.find(L'.', running.find(L'.') + 1)));
        EXPECT_EQ(UnwrappedLabelOf(about, CAboutDlg::kDescription), section.GetLangText(7));
        EXPECT_EQ(LabelOf(about, CAboutDlg::kUpdate), section.GetLangText(4));
        // The program's own picture, read by the picture control from the program's folder.
        ImageLoadPic* picture = about->Picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(about->FindWindow(CAboutDlg::kPicture), picture);
        EXPECT_EQ(picture->ImagePath,
                  (Home().TestPaths().ProgramFolder() / "Settings" / "Images" / "MainIcon.gif").string());
        EXPECT_TRUE(WaitOnInterface([&] { return picture->Loaded(); }));
        // A picture must be there and the placard must not be showing: a finished load alone would
        // not prove that the file could be read.
        EXPECT_TRUE(OnInterfaceThread<bool>([&] { return picture->HasPicture() && !picture->ShowsPlacard(); }));
        // The box is up while the page is still being asked, or already answered.
        ASSERT_TRUE(
            WaitOnInterface([&] { return about->Check() && about->Check()->Poll() != UpdateCheck::State::Running; },
                            std::chrono::seconds(20)));
        wxWindow* update = about->FindWindow(CAboutDlg::kUpdate);
        wxWindow* line = about->FindWindow(CAboutDlg::kNewVersionLabel);
        if (c.shown) {
          EXPECT_TRUE(WaitOnInterface([&] { return update->IsShown() && line->IsShown(); })) << c.name;
          // The line is the section's text, a blank and then the server's reply in full, version
          // and description together.
          EXPECT_EQ(UnwrappedLabelOf(about, CAboutDlg::kNewVersionLabel),
                    section.GetLangText(6) + L" 99.0.0.0 New filters");
          SaveScreenArea("about_new_version_" + Stem(file) + ".png", ScreenRect(about));
          ClickCentre(keyboard, update);
          EXPECT_TRUE(WaitOnInterface([&] { return !launcher.Opened().empty(); }));
        } else {
          // One more round of the interface's timer, then nothing has appeared.
          OnInterfaceThread<bool>([] { return true; });
          EXPECT_FALSE(OnInterfaceThread<bool>([&] { return update->IsShown() || line->IsShown(); })) << c.name;
          // The picture of the box without news is taken in one case, so the other cases do not
          // write over it.
          if (std::string(c.name) == "same") SaveScreenArea("about_" + Stem(file) + ".png", ScreenRect(about));
        }
        ClickCentre(keyboard, about->FindWindow(CAboutDlg::kOk));
      });
      EXPECT_TRUE(Window()->RouteCommand(kCmdAbout));
      user.Join();
    }
    const auto opened = launcher.Opened();
    ASSERT_FALSE(opened.empty());
    // The address opened last is the one the current language's section gives, so the Russian and
    // the English round each check their own.
    EXPECT_EQ(opened.back(), section.GetLangText(3));
  }
  // One launcher serves both languages. The newer version is clicked once in each, which makes
  // two, so none of the other cases opened anything.
  EXPECT_EQ(launcher.Opened().size(), 2u);
}

// The main window makes the same check by itself, without the About box. Nothing is clicked here:
// the test drives the window's queue and clock directly, and a prepared Yes answers the question
// that follows.
TEST_F(SettingsDialogsTest, TheWindowsOwnCheckAsksOnceANewerVersionIsFound) {
  RecordingLauncher launcher;
  Start(L"english.xml");
  const std::filesystem::path site = Home().Root() / "site";
  std::filesystem::create_directories(site);
  const auto certificates = MakeHttpCertificates(Home().Root() / "certificates");
  ScopedEnvironment trust("SSL_CERT_FILE", certificates.authority.string());
  HttpPeer peer(site, certificates.serverCertificate, certificates.serverKey);
  WriteFileBytes(site / "checkappversion.php@app=Vellamora", "99.1 Better");
  WriteUserText(L"UpdateHost", L"127.0.0.1:" + std::to_wstring(peer.Port()));
  Home().Notifications().QueueAnswer(kAnswerYes);
  // The timer leaves its note 120 s after its first tick; the next command runs the check.
  ASSERT_TRUE(PumpUntil([&] { return Window()->IsTimerRunning(); }));
  // The first round lets the window note the time it counts from. The test clock then jumps one
  // millisecond past the delay, so the second round finds the delay over without any real waiting.
  Window()->ServeQueue();
  Home().TestClock().Advance(kUpdateCheckDelayMs + 1);
  Window()->ServeQueue();
  EXPECT_TRUE(Window()->RouteCommand(kCmdSendingTab));
  ASSERT_NE(Window()->SettingsDialogs()->Check(), nullptr);
  // The server answers in its own time, so the event loop is run for up to 20 seconds until the
  // Yes has opened the page.
  ASSERT_TRUE(PumpUntil([&] { return !launcher.Opened().empty(); }, std::chrono::seconds(20)));
  const LangWindow main = Section(L"main");
  ASSERT_EQ(Home().Notifications().Count(), 1u);
  EXPECT_EQ(Home().Notifications().Messages()[0].text, main.GetLangText(149));
  EXPECT_EQ(launcher.Opened(), (std::vector<std::wstring>{main.GetLangText(151)}));
  // Once per run: a later note starts nothing new.
  EXPECT_TRUE(Window()->RouteCommand(kCmdSendingTab));
  EXPECT_EQ(Home().Notifications().Count(), 1u);
}

namespace {

// Gives the same path to every file request and keeps the requests for the test to examine. Like
// AnswerFolder it is installed for as long as it lives; a folder request is cancelled.
class AnswerFile : public FileDialogs {
 public:
  explicit AnswerFile(std::wstring path) : path_(std::move(path)) { InstallFileDialogs(this); }
  ~AnswerFile() override { InstallFileDialogs(nullptr); }
  FileDialogAnswer ChooseFile(const FileDialogRequest& request) override {
    // Guards the list while a request is added. The test reads it after the user's thread has been
    // joined and the dialog has closed, when no more requests come.
    std::lock_guard lock(mutex_);
    requests.push_back(request);
    return {true, path_, 0};
  }
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring&) override { return std::nullopt; }
  std::vector<FileDialogRequest> requests;

 private:
  std::mutex mutex_;
  std::wstring path_;
};

// Stands in for the dialogs that the project settings open from their pages. It notes which one
// was asked for and the address of the record it was given, so the test can tell the open
// project's own record from a copy. It is installed while it lives.
class RecordingSubDialogs : public ProjectSettingsSubDialogs {
 public:
  RecordingSubDialogs() { InstallProjectSettingsSubDialogs(this); }
  ~RecordingSubDialogs() override { InstallProjectSettingsSubDialogs(nullptr); }
  int EditBuiltTable(wxWindow*, CProjectSettings& settings) override {
    edited.push_back({"table", &settings});
    return wxID_OK;
  }
  int EditCreatedFiles(wxWindow*, CProjectSettings& settings) override {
    edited.push_back({"files", &settings});
    return wxID_OK;
  }
  int EditDatabaseRecords(wxWindow*, CProjectSettings& settings) override {
    edited.push_back({"database", &settings});
    return wxID_OK;
  }
  // The script is noted as it was handed in, before any change. The first call therefore finds one
  // entry and returns false with the script untouched; the second replaces the text and returns
  // true. A caller that kept something from the cancelled call would show it in the second entry.
  bool EditMainScript(wxWindow*, std::wstring& script) override {
    scripts.push_back(script);
    if (scripts.size() == 1) return false;  // the first edit is cancelled
    script = L"edited();";
    return true;
  }
  std::vector<std::pair<std::string, CProjectSettings*>> edited;
  std::vector<std::wstring> scripts;
};

}  // namespace

// The buttons on the notices and log pages act at once, while the dialog is open. Deleting logs
// stays done after Cancel, but the chosen sound file is a value of the dialog and is dropped with
// it.
TEST_F(SettingsDialogsTest, TheSoundAndLogButtonsOfTheOptionsPagesDoTheirWork) {
  Start(L"russian.xml");
  const std::filesystem::path logs = Home().Root() / "logs";
  std::filesystem::create_directories(logs);
  // Four logs, each holding its own number, so their contents tell later which file moved where.
  for (int n = 1; n <= 4; ++n) WriteFileBytes(logs / ("send" + std::to_string(n) + ".log"), std::to_string(n));
  OptionsData live = *App().options;
  live.LogsFolder = Utf8ToWide(logs.string());
  live.MaxLogInFiles = 3;
  live.UseSignal = 1;
  live.UsingLogs = true;
  App().InstallOptions(live);
  // The file is not created, which makes playing it fail and brings up the first of the two boxes
  // answered below.
  const std::wstring sound = Utf8ToWide((Home().Root() / "missing.wav").string());
  AnswerFile files(sound);
  const LangWindow section = Section(L"options");
  Home().Notifications().QueueAnswer(kAnswerOk);   // the sound that cannot be played
  Home().Notifications().QueueAnswer(kAnswerYes);  // delete the logs
  OptionsDlg* dialog = Window()->SettingsDialogs()->Options();
  UserThread user([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, dialog)) return GiveUp(dialog);
    ShowPage(dialog->Sheet(), 1);
    wxWindow* notices = dialog->Page(1);
    ClickCentre(keyboard, notices->FindWindow(kOptBrowseAfter));
    EXPECT_TRUE(WaitOnInterface([&] {
      return wxDynamicCast(notices->FindWindow(kOptAfterSound), wxTextCtrl)->GetValue().ToStdWstring() == sound;
    }));
    // A sound that cannot be played is reported, while the dialog goes on.
    ClickCentre(keyboard, notices->FindWindow(kOptPlayAfter));
    // The report on the sound must have come before the log button is clicked, since the queued
    // answers are taken in order: OK for the report and then Yes for the deletion.
    EXPECT_TRUE(WaitOnInterface([&] { return Home().Notifications().Count() == 1; }));
    ShowPage(dialog->Sheet(), 3);
    ClickCentre(keyboard, dialog->Page(3)->FindWindow(kOptDeleteLogs));
    EXPECT_TRUE(WaitOnInterface([&] { return Home().Notifications().Count() == 2; }));
    ClickCentre(keyboard, dialog->FindWindow(kOptionsCancel));
  });
  EXPECT_TRUE(Window()->RouteCommand(kCmdSettings));
  user.Join();
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_EQ(files.requests[0].title, section.GetLangText(kOptAfterSoundTitle));
  ASSERT_EQ(files.requests[0].filters.size(), 2u);
  EXPECT_EQ(files.requests[0].filters[0].pattern, L"*.wav");
  const auto boxes = Home().Notifications().Messages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, section.GetLangText(kOptSoundFailedText));
  EXPECT_EQ(boxes[1].text, section.GetLangText(kOptDeleteLogsQuestion));
  // Trimmed to the live limit of three, oldest first; Cancel left the after sound unset.
  EXPECT_FALSE(std::filesystem::exists(logs / "send4.log"));
  // With a limit of 3, one of the four logs has to go. The first, holding "1", was dropped and the
  // others moved down by one, so send1.log now holds "2" and no send4.log is left.
  EXPECT_EQ(ReadFileBytes(logs / "send1.log"), "2");
  // The dialog's box had shown the chosen path, yet the option still has the value from before the
  // dialog opened.
  EXPECT_EQ(App().options->AfterSound, live.AfterSound);
}

// Follows the buttons that open further dialogs from the receiving page and the script button on
// the page after it. The first three work directly on the open project's record; the script is
// kept by the dialog until OK.
TEST_F(SettingsDialogsTest, TheReceivingButtonsAndTheScriptEditorWorkOnTheOpenProject) {
  Start(L"english.xml");
  RecordingSubDialogs dialogs;
  CProjectSettings& settings = *App().project->SettingsRecord;
  // Table and database are on, so their buttons can be used from the start. The files box is off,
  // which gives the disabled button the test needs.
  settings.BuildTable = 1;
  settings.CreateFiles = 0;
  settings.DbCreate = 1;
  settings.MainScript = L"old();";
  YourOptions* dialog = Window()->SettingsDialogs()->ProjectSettings();
  UserThread user([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, dialog)) return GiveUp(dialog);
    ShowPage(dialog->Sheet(), 2);
    wxWindow* receiving = dialog->Page(2);
    ClickCentre(keyboard, receiving->FindWindow(kPsTableSettings));
    // A disabled button does nothing; once its check box is on, it opens its dialog.
    ClickCentre(keyboard, receiving->FindWindow(kPsFilesSettings));
    ClickCentre(keyboard, receiving->FindWindow(kPsCreateFiles));
    EXPECT_TRUE(WaitOnInterface([&] { return receiving->FindWindow(kPsFilesSettings)->IsEnabled(); }));
    ClickCentre(keyboard, receiving->FindWindow(kPsFilesSettings));
    ClickCentre(keyboard, receiving->FindWindow(kPsDbSettings));
    // Four clicks on settings buttons, three records: the click on the disabled button must leave
    // none. Had it opened its dialog, there would be four entries, with files in it twice.
    EXPECT_TRUE(WaitOnInterface([&] { return dialogs.edited.size() == 3; }));
    ShowPage(dialog->Sheet(), 3);
    // Two clicks for two edits: the first is cancelled by the recorder, the second is confirmed.
    // Both must be handed the old script.
    ClickCentre(keyboard, dialog->Page(3)->FindWindow(kPsShowScript));
    ClickCentre(keyboard, dialog->Page(3)->FindWindow(kPsShowScript));
    EXPECT_TRUE(WaitOnInterface([&] { return dialogs.scripts.size() == 2; }));
    ClickCentre(keyboard, dialog->FindWindow(kPsOk));
  });
  EXPECT_TRUE(Window()->RouteCommand(kToolProjectSettings));
  user.Join();
  ASSERT_EQ(dialogs.edited.size(), 3u);
  EXPECT_EQ(dialogs.edited[0].first, "table");
  EXPECT_EQ(dialogs.edited[1].first, "files");
  EXPECT_EQ(dialogs.edited[2].first, "database");
  for (const auto& [what, record] : dialogs.edited) EXPECT_EQ(record, &settings) << what;
  // The cancelled edit changed nothing; the confirmed one is stored by OK.
  EXPECT_EQ(dialogs.scripts, (std::vector<std::wstring>{L"old();", L"old();"}));
  EXPECT_EQ(settings.MainScript, L"edited();");
  EXPECT_EQ(settings.CreateFiles, 1);
}

// The mail lists of the main window are filled from folders set in the project settings. One
// folder is stored by Apply and the other by OK, and after the dialog has closed both lists must
// show the messages of their folders.
TEST_F(SettingsDialogsTest, MailFoldersChangedInTheProjectSettingsAreListedOnceTheDialogCloses) {
  Start(L"english.xml");
  const std::filesystem::path received = Home().Root() / "received here";
  const std::filesystem::path filtered = Home().Root() / "filtered here";
  std::filesystem::create_directories(received);
  std::filesystem::create_directories(filtered);
  // A small but complete message: headers with CRLF line ends, an empty line and the body. The
  // subject differs from file to file, so that a row in a list can be traced back to its file.
  auto message = [](const std::string& subject) {
    return "From: anna@x.ru\r\nTo: you@x.ru\r\nSubject: " + subject +
           "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n\r\nbody\r\n";
  };
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before the program reads it.
  auto write = [](const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  write(received / "r1.txt", message("received one"));
  write(received / "r2.txt", message("received two"));
  write(filtered / "f1.txt", message("filtered one"));
  YourOptions* dialog = Window()->SettingsDialogs()->ProjectSettings();
  // The received folder is changed and applied, the filtered one changed before OK:
  // a second store must not lose the first change.
  UserThread user([&](XKeyboard& keyboard) {
    if (!WaitForShownWindow(keyboard, dialog)) return GiveUp(dialog);
    ShowPage(dialog->Sheet(), 2);
    wxWindow* receiving = dialog->Page(2);
    EXPECT_TRUE(Retype(keyboard, receiving->FindWindow(kPsReceiveFolder), Utf8ToWide(received.string())));
    ClickCentre(keyboard, dialog->FindWindow(kPsApply));
    // OK stores the settings a second time. Waiting for the first store here makes sure that there
    // really are two, and not one that takes both folders together.
    EXPECT_TRUE(WaitOnInterface(
        [&] { return App().project->SettingsRecord->ReceiveMailFolder == Utf8ToWide(received.string()); }));
    // After Apply the Variables page is the one shown; the user goes back to the folders.
    EXPECT_TRUE(WaitOnInterface([&] { return dialog->Sheet()->GetSelection() == 4 && dialog->Page(4)->IsShown(); }));
    ShowPage(dialog->Sheet(), 2);
    EXPECT_TRUE(Retype(keyboard, receiving->FindWindow(kPsFilteredFolder), Utf8ToWide(filtered.string())));
    ClickToClose(keyboard, dialog, kPsOk);
  });
  EXPECT_TRUE(Window()->RouteCommand(kCmdProjectSettings));
  user.Join();
  wxListCtrl* receivedList = Window()->ReceivedList();
  wxListCtrl* filteredList = Window()->FilteringTab()->FilteredList();
  ASSERT_EQ(receivedList->GetItemCount(), 2);
  // Column 2 holds the subject, which shows that the message was read from the new folder and not
  // just counted.
  EXPECT_EQ(receivedList->GetItemText(0, 2), L"received one");
  ASSERT_EQ(filteredList->GetItemCount(), 1);
  EXPECT_EQ(filteredList->GetItemText(0, 2), L"filtered one");
  // The paths the program keeps for the received messages must match the rows of the list in
  // number.
  EXPECT_EQ(App().receivedMailPaths.size(), 2u);
}

// Save writes only a project marked unsaved: what the project settings change
// must mark it, or the change is silently left out of the file.
TEST_F(SettingsDialogsTest, ProjectSettingsChangedThroughTheDialogReachTheSavedFile) {
  // The project is saved once at the start, so its mark stands at saved. Three passes through the
  // dialog then show what changes the mark, and the last one leaves a change for the save command
  // to write.
  Start(L"english.xml");
  const std::filesystem::path file = Home().Root() / "settings.vdx";
  CProject& project = *App().project;
  ASSERT_EQ(project.SaveProject(Utf8ToWide(file.string())), 1) << WideToUtf8(project.ErrorText);
  // A copy, so it still has the old server after the record has changed.
  const std::wstring server = project.SettingsRecord->SmtpServer;
  YourOptions* dialog = Window()->SettingsDialogs()->ProjectSettings();
  // One pass through the dialog: the text typed, if any, the button that closes it, and the value
  // expected in project.Saved afterwards, 1 for saved and 0 for changed.
  struct Case {
    const char* what;
    const wchar_t* typed;  // nullptr: nothing typed
    int button;
    int saved;
  };
  // The order matters. The first two passes must leave the project marked as saved, and the pass
  // that changes it comes last, so that its change is the one still waiting when the save command
  // runs.
  for (const Case& c :
       {Case{"OK, nothing changed", nullptr, kPsOk, 1}, Case{"typed, then Cancel", L"mail.example.org", kPsCancel, 1},
        Case{"typed, then OK", L"mail.example.org", kPsOk, 0}}) {
    SCOPED_TRACE(c.what);
    UserThread user([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, dialog)) return GiveUp(dialog);
      if (c.typed) {
        ShowPage(dialog->Sheet(), 0);
        EXPECT_TRUE(Retype(keyboard, dialog->Page(0)->FindWindow(kPsSmtpServer), c.typed));
      }
      ClickToClose(keyboard, dialog, c.button);
    });
    EXPECT_TRUE(Window()->RouteCommand(kCmdProjectSettings));
    user.Join();
    EXPECT_EQ(project.Saved, c.saved);
    // Where the mark stays at 1 the old server must still be there, so the text typed before
    // Cancel is gone; where it falls to 0 the typed one must have been stored.
    EXPECT_EQ(project.SettingsRecord->SmtpServer, c.saved ? server : std::wstring(L"mail.example.org"));
  }
  EXPECT_TRUE(Window()->RouteCommand(kCmdFileSave));
  EXPECT_EQ(project.Saved, 1);
  // A second project reads the file from the start, so the value found in it comes from the disk
  // and not from the memory of the running one.
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(Utf8ToWide(file.string())), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_EQ(reopened.SettingsRecord->SmtpServer, L"mail.example.org");
}

namespace {

// The sheet's pages: each holds its controls, and the largest of them leaves
// no more than a margin's room beyond them, across and down.
void ExpectSheetFitsItsPages(wxNotebook* sheet, const std::string& what) {
  OnInterfaceThread<bool>([&] {
    int right = 0, bottom = 0;
    for (std::size_t i = 0; i < sheet->GetPageCount(); ++i)
      for (const wxWindow* child : sheet->GetPage(i)->GetChildren()) {
        // GetRight is the last pixel inside a rectangle, so one is added to get the first free
        // one: a control at x 10 with a width of 50 ends at 59 and needs a page 60 wide. The
        // largest values over the controls of the pages are what the sheet has to hold.
        right = std::max(right, child->GetRect().GetRight() + 1);
        bottom = std::max(bottom, child->GetRect().GetBottom() + 1);
      }
    // The pages of a notebook share one area, so the size of the first serves for them all.
    const wxSize page = sheet->GetPage(0)->GetClientSize();
    // The margin is given in dialog units, which grow with the font, and so suits any text size.
    // The width in pixels is used as the limit both across and down.
    const int slack = sheet->ConvertDialogToPixels(wxSize(20, 20)).x;
    EXPECT_LE(right, page.x) << what;
    EXPECT_LE(bottom, page.y) << what;
    EXPECT_LE(page.x - right, slack) << what << ": the pages are far wider than their controls";
    EXPECT_LE(page.y - bottom, slack) << what << ": the pages are far taller than their controls";
    return true;
  });
}

// The buttons lie inside the dialog, below the sheet.
void ExpectButtonsBelowSheet(wxDialog* dialog, wxNotebook* sheet, std::initializer_list<int> buttons) {
  OnInterfaceThread<bool>([&] {
    // A control's rectangle counts from the client corner of its parent, so the dialog's own area
    // is set at 0, 0 to match. This holds for buttons placed directly on the dialog.
    const wxRect client(wxPoint(0, 0), dialog->GetClientSize());
    for (int id : buttons) {
      const wxRect place = dialog->FindWindow(id)->GetRect();
      EXPECT_TRUE(client.Contains(place)) << "button " << id;
      EXPECT_GE(place.y, sheet->GetRect().GetBottom()) << "button " << id;
    }
    return true;
  });
}

}  // namespace

// Enter in a text box presses OK in the program options and the project
// settings, and closes the About box, as in every other dialog; each of the
// three is as large as its content needs in either language, not as its template.
TEST_F(SettingsDialogsTest, EnterConfirmsAndEachDialogIsAsLargeAsItsContent) {
  // Both languages are run because their texts differ in length, and the size of each dialog has
  // to follow them.
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(file));
    Start(file);
    // The job logs kept, so that their limits take typing.
    OptionsData withLogs = *App().options;
    withLogs.UsingLogs = true;
    App().InstallOptions(withLogs);
    SettingsCommands* settings = Window()->SettingsDialogs();

    OptionsDlg* options = settings->Options();
    UserThread optionsUser([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"9");
      if (!WaitForShownWindow(keyboard, options)) return GiveUp(options);
      ExpectSheetFitsItsPages(options->Sheet(), "options");
      ExpectButtonsBelowSheet(options, options->Sheet(), {kOptionsOk, kOptionsCancel, kOptionsApply});
      SaveScreenArea("options_fitted_" + Stem(file) + ".png", ScreenRect(options));
      // The print font that names no face shows the face it prints in.
      ShowPage(options->Sheet(), 2);
      const std::wstring font = LabelOf(options->Page(2), kOptFontLabel);
      EXPECT_EQ(font, OnInterfaceThread<std::wstring>([&] {
                        return options->Page(2)->FindWindow(kOptFontLabel)->GetFont().GetFaceName().ToStdWstring();
                      }) + L", 10 pt");
      // If the font had no face name, the label and the text it is compared with would both read
      // ", 10 pt" and agree. This check catches that case: the label must not begin with the
      // comma.
      EXPECT_NE(font.substr(0, 1), L",") << WideToUtf8(font);
      SaveScreenArea("options_print_font_" + Stem(file) + ".png", ScreenRect(options));
      ShowPage(options->Sheet(), 3);
      ASSERT_TRUE(Retype(keyboard, options->Page(3)->FindWindow(kOptMaxFiles), L"9"));
      // Retype has left the keyboard in the edit box, so Enter is pressed there and not on a
      // button.
      keyboard.PressKeySymbol(XK_Return);
      EXPECT_TRUE(WaitOnInterface([&] { return !options->IsShown(); })) << "Enter left the options open";
    });
    EXPECT_TRUE(Window()->RouteCommand(kCmdSettings));
    optionsUser.Join();
    // Enter must do the work of OK, not just close the dialog: the limit typed before it has to be
    // stored.
    EXPECT_EQ(App().options->MaxLogInFiles, 9);

    YourOptions* project = settings->ProjectSettings();
    UserThread projectUser([&](XKeyboard& keyboard) {
      keyboard.Prepare(L"Anna");
      if (!WaitForShownWindow(keyboard, project)) return GiveUp(project);
      ExpectSheetFitsItsPages(project->Sheet(), "project settings");
      ExpectButtonsBelowSheet(project, project->Sheet(), {kPsOk, kPsCancel, kPsApply});
      SaveScreenArea("project_settings_fitted_" + Stem(file) + ".png", ScreenRect(project));
      EXPECT_TRUE(Retype(keyboard, project->Page(0)->FindWindow(kPsName), L"Anna"));
      keyboard.PressKeySymbol(XK_Return);
      EXPECT_TRUE(WaitOnInterface([&] { return !project->IsShown(); })) << "Enter left the project settings open";
    });
    EXPECT_TRUE(Window()->RouteCommand(kCmdProjectSettings));
    projectUser.Join();
    EXPECT_EQ(App().project->SettingsRecord->Name, L"Anna");

    // No version page answers here: the box holds its picture, version and description alone.
    WriteUserText(L"UpdateHost", L"127.0.0.1:1");
    CAboutDlg* about = settings->About();
    UserThread aboutUser([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, about)) return GiveUp(about);
      // The size is measured once the check has ended, when its result can no longer change what
      // the box shows.
      ASSERT_TRUE(
          WaitOnInterface([&] { return about->Check() && about->Check()->Poll() != UpdateCheck::State::Running; },
                          std::chrono::seconds(20)));
      OnInterfaceThread<bool>([&] {
        const wxSize client = about->GetClientSize();
        const int margin = about->ConvertDialogToPixels(wxSize(20, 20)).y;
        wxWindow* label = about->FindWindow(CAboutDlg::kDescription);
        const wxRect description = label->GetRect();
        const wxRect ok = about->FindWindow(CAboutDlg::kOk)->GetRect();
        EXPECT_TRUE(wxRect(wxPoint(0, 0), client).Contains(ok));
        EXPECT_TRUE(wxRect(wxPoint(0, 0), client).Contains(description));
        // OK right below the description's last line: no room kept for a line and a button not shown.
        wxClientDC dc(label);
        // The text is measured with the label's own font; a fresh drawing context might use
        // another one and give another height.
        dc.SetFont(label->GetFont());
        // The label's text already holds the line breaks of its wrapping, so its height covers the
        // lines as shown. A label at y 60 with three lines of 18 pixels ends at 114, and OK may
        // begin at most one margin below that. The control's own rectangle could be taller than
        // its text and hide a gap.
        const int textBottom = description.y + dc.GetMultiLineTextExtent(label->GetLabel()).y;
        EXPECT_LE(ok.y - textBottom, margin);
        // The same margin limits the room under the OK button, so empty space at the bottom of the
        // box is noticed too.
        EXPECT_LE(client.y - ok.GetBottom(), margin);
        return true;
      });
      SaveScreenArea("about_fitted_" + Stem(file) + ".png", ScreenRect(about));
      keyboard.PressKeySymbol(XK_Return);
      EXPECT_TRUE(WaitOnInterface([&] { return !about->IsShown(); })) << "Enter left the About box open";
    });
    EXPECT_TRUE(Window()->RouteCommand(kCmdAbout));
    aboutUser.Join();
  }
}
