// The language dialog as a user who changes only the default language, in
// either interface language: OK stores the choice at once, without a
// question and without starting the program again, in the user's settings
// file and in the live options, so that an OK of the program options later
// keeps it; the dialog opened again shows it, and so does the program
// started again.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/menu.h>

#include <X11/keysym.h>

#include <filesystem>
#include <string>

#include "foundation/CLanguageItem.h"
#include "foundation/OptionsData.h"
#include "platform/RegistryStore.h"
#include "platform/Utf8.h"
#include "shell/MenuCommandIds.h"
#include "shell/OptionsDialogValues.h"
#include "shell/ui/CLanguageDlg.h"
#include "shell/ui/OptionsDlg.h"
#include "shell/ui/SettingsCommands.h"
#include "support/shell/RecordingLauncher.h"
#include "support/ui/RuleDialogDriver.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/UserDriver.h"

namespace vellamora::test {
namespace {

using LanguageDefaultTest = RunningProgramTest;

CLanguageDlg* WaitForLanguageDialog() {
  CLanguageDlg* found = nullptr;
  WaitOnInterface([&] {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<CLanguageDlg*>(window); dialog && dialog->IsShownOnScreen()) found = dialog;
    return found != nullptr;
  });
  return found;
}

// The default language as the user's settings file holds it, read by a store of its own.
std::wstring StoredDefault(TestHome& home) {
  RegistryStore store({{Hive::CurrentUser, home.TestPaths().ConfigRoot() / "registry.xml"}});
  const auto value = store.ReadValue(Hive::CurrentUser, L"Software\\Vellamora", L"DefLanguageFile");
  return value ? value->text : L"(missing)";
}

TEST_F(LanguageDefaultTest, ChangingOnlyTheDefaultLanguageStoresItAndTheProgramOptionsKeepIt) {
  RecordingLauncher launcher;
  for (const std::wstring file : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(file));
    Start(file);  // the default language: Russian
    ASSERT_EQ(App().options->DefLanguageFile, L"russian.xml");
    const wxString menu = Window()->GetMenuBar()->GetMenuLabelText(0);
    const LangWindow section = Section(L"languages");

    // The user picks a default language (entry 0 English, 1 Russian) and presses OK.
    const auto chooseDefault = [&](int entry, const std::string& screenshot) {
      UserThread user([&](XKeyboard& keyboard) {
        CLanguageDlg* dialog = WaitForLanguageDialog();
        if (!dialog) return ADD_FAILURE() << "no language dialog";
        ASSERT_TRUE(WaitForShownWindow(keyboard, dialog));
        EXPECT_EQ(LabelOf(dialog, CLanguageDlg::kDefaultLabel), section.GetLangText(4));
        PickEntry(keyboard, dialog, CLanguageDlg::kDefaultList, entry);
        SaveScreenArea(screenshot, ScreenRect(dialog));
        ClickCentre(keyboard, OnInterfaceThread<wxWindow*>([&] { return dialog->FindWindow(CLanguageDlg::kOk); }));
      });
      EXPECT_TRUE(Window()->RouteCommand(kCmdLanguages));
      user.Join();
    };
    chooseDefault(0, "language_default_" + LanguageName(file) + ".png");
    // Stored at once, the interface language as it was: no question, no start again.
    EXPECT_EQ(StoredDefault(Home()), L"english.xml");
    EXPECT_EQ(App().options->DefLanguageFile, L"english.xml");
    EXPECT_EQ(Home().Notifications().Count(), 0u);
    EXPECT_TRUE(launcher.Restarted().empty());
    EXPECT_EQ(Window()->GetMenuBar()->GetMenuLabelText(0), menu);

    // OK in the program options writes the options record whole: the choice stays.
    OptionsDlg* options = Window()->SettingsDialogs()->Options();
    UserThread optionsUser([&](XKeyboard& keyboard) {
      if (!WaitForShownWindow(keyboard, options)) return GiveUp(options);
      ClickCentre(keyboard, OnInterfaceThread<wxWindow*>([&] { return options->FindWindow(kOptionsOk); }));
    });
    EXPECT_TRUE(Window()->RouteCommand(kCmdSettings));
    optionsUser.Join();
    EXPECT_EQ(StoredDefault(Home()), L"english.xml");
    OptionsData saved;
    LoadOptions(saved);
    EXPECT_EQ(saved.DefLanguageFile, L"english.xml");

    // The program started again falls back to English and shows it in the dialog.
    Close();
    Launch();
    EXPECT_EQ(App().options->DefLanguageFile, L"english.xml");
    ASSERT_NE(App().defaultLanguage, nullptr);
    EXPECT_EQ(App().defaultLanguage->id, L"english");
    EXPECT_EQ(Window()->GetMenuBar()->GetMenuLabelText(0), menu);
    UserThread looker([&](XKeyboard& keyboard) {
      CLanguageDlg* dialog = WaitForLanguageDialog();
      if (!dialog) return ADD_FAILURE() << "no language dialog";
      ASSERT_TRUE(WaitForShownWindow(keyboard, dialog));
      EXPECT_EQ(ChoiceSelection(dialog, CLanguageDlg::kDefaultList), 0);
      keyboard.PressKeySymbol(XK_Escape);
    });
    EXPECT_TRUE(Window()->RouteCommand(kCmdLanguages));
    looker.Join();

    // And back to Russian the same way.
    chooseDefault(1, "language_default_back_" + LanguageName(file) + ".png");
    EXPECT_EQ(StoredDefault(Home()), L"russian.xml");
    EXPECT_EQ(App().options->DefLanguageFile, L"russian.xml");
    EXPECT_TRUE(launcher.Restarted().empty());
  }
}

}  // namespace
}  // namespace vellamora::test
