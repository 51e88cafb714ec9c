// The program started in this process under a virtual display: its main
// window, its languages, its recent projects and a toolbar that fails.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include <cstdlib>
#include <filesystem>

#include "support/shell/ShellTestSupport.h"
#include "support/ui/UiTestMain.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"
#include "foundation/ui/CPageSwitcher.h"
#include "shell/ui/CommandIds.h"
#include "foundation/ui/MainTabPage.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Serves events until the window is on the screen and nothing waits to be
// served (so it has painted); bounded.
bool LetTheWindowSettle(wxWindow* window) {
  // The result goes back to the tests, which record a failure when the window has not settled
  // within the limit.
  return PumpUntil([window] {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    // The two queues are asked separately: HasPendingEvents covers events queued inside the
    // toolkit, Pending those waiting from the display. Without an active loop there is nothing to
    // ask for the second, so the null pointer counts as idle.
    return window->IsShownOnScreen() && !wxTheApp->HasPendingEvents() && !(loop && loop->Pending());
  });
}

// Looks the item up by the toolkit id that belongs to the program's command. The label comes
// without mnemonics or shortcut, and a missing item gives a readable text, so the comparison fails
// with a message rather than on a null pointer.
wxString MenuItemLabel(CCorvantDlg* window, int command) {
  wxMenuItem* item = window->GetMenuBar()->FindItem(WxIdOfCommand(command));
  return item ? item->GetItemLabelText() : wxString("(no item)");
}

// Joins the titles with semicolons, none before the first, so that one comparison checks their
// number, order and words together.
wxString MenuTitles(CCorvantDlg* window) {
  wxString titles;
  wxMenuBar* bar = window->GetMenuBar();
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) titles += (i ? ";" : "") + bar->GetMenuLabelText(i);
  return titles;
}

// Reaches the submenu through the item with the first recent command, because an item knows the
// menu that holds it. This works for an empty list too, where the placeholder carries that same
// command.
wxMenu* RecentSubmenu(CCorvantDlg* window) {
  wxMenuItem* item = window->GetMenuBar()->FindItem(WxIdOfCommand(kCmdRecentFirst));
  return item ? item->GetMenu() : nullptr;
}

// Destroy only schedules a top-level window for deletion, so events are served until the
// application has dropped it from its list. The check compares addresses and does not touch the
// window, which may already be freed. The caller's pointer is dead afterwards.
void CloseWindow(CCorvantDlg* window) {
  window->Destroy();
  EXPECT_TRUE(PumpUntil([window] { return !wxTheApp->IsScheduledForDestruction(window); }));
}

class MainWindowTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test's body from running, so no test tries to open a window without
  // a display.
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh)";
  }
};

}  // namespace

TEST_F(MainWindowTest, StartsInRussianAndInEnglishAfterTheLanguageChanges) {
  TestHome home;
  InstallUserLanguages(L"russian.xml", L"russian.xml");
  NeighbourStartupSteps steps;
  ASSERT_TRUE(App().StartProgram(steps));
  CCorvantDlg* window = App().MainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(LetTheWindowSettle(window));

  EXPECT_EQ(MenuTitles(window), wxString::FromUTF8("Файл;Правка;Почта;Сервис;Помощь"));
  EXPECT_EQ(MenuItemLabel(window, kCmdFileNew), wxString::FromUTF8("Создать"));
  EXPECT_EQ(MenuItemLabel(window, 32833), wxString::FromUTF8("Закодировать файл в Base64..."));
  // With no recent projects, the first recent command is held by a placeholder.
  EXPECT_EQ(MenuItemLabel(window, kCmdRecentFirst), wxString::FromUTF8("Пусто"));
  // The View of the first tab is told in several places that must agree: this check mark, the
  // pressed tab button, the switcher's page number and the one page shown.
  EXPECT_TRUE(window->GetMenuBar()->FindItem(WxIdOfCommand(kCmdSendingTab))->IsChecked());
  ASSERT_NE(window->Toolbar(), nullptr);
  EXPECT_EQ(window->Toolbar()->GetToolShortHelp(WxIdOfCommand(57600)), wxString::FromUTF8("Новый проект"));
  // The separator after Save is passed over: the fourth tip goes to Undo.
  EXPECT_EQ(window->Toolbar()->GetToolShortHelp(WxIdOfCommand(57643)), wxString::FromUTF8("Отменить"));
  EXPECT_EQ(window->TabButton(0)->GetLabel(), wxString::FromUTF8("Рассылка"));
  EXPECT_EQ(window->TabButton(2)->GetLabel(), wxString::FromUTF8("Фильтрация"));
  EXPECT_TRUE(window->TabButton(0)->GetValue());
  EXPECT_EQ(window->PageSwitcher()->GetCurrentPage(), 0);
  EXPECT_TRUE(window->Page(0)->IsShown());
  EXPECT_FALSE(window->Page(1)->IsShown());
  EXPECT_TRUE(window->IsTimerRunning());
  EXPECT_EQ(window->WindowTitle(), L"Vellamora 1.4");
  // The icon the window manager shows for the minimised window is the window's own.
  const wxIcon icon = window->OnQueryDragIcon();
  ASSERT_TRUE(icon.IsOk());
  EXPECT_GE(window->GetIcons().GetIconCount(), 1u);
  EXPECT_TRUE(window->GetIcons().GetIcon(icon.GetSize()).IsOk());
  // What the window draws itself: blue text, no background behind it.
  wxBitmap canvas(8, 8);
  wxMemoryDC dc(canvas);
  // Solid is set first so that the transparent mode read below must come from PreparePaintDC,
  // which returns the mode it found.
  dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
  EXPECT_EQ(window->PreparePaintDC(dc), wxBRUSHSTYLE_SOLID);
  EXPECT_EQ(dc.GetTextForeground(), *wxBLUE);
  EXPECT_EQ(dc.GetBackgroundMode(), wxBRUSHSTYLE_TRANSPARENT);
  SaveScreenshot("main_window_russian.png");
  // The first window has to be gone before the program starts again in this process, so that the
  // two never stand side by side.
  CloseWindow(window);

  // The new language is written to the user's settings and taken up by a second start, not by the
  // window that was open.
  WriteUserText(L"LanguageFile", L"english.xml");
  ASSERT_TRUE(App().StartProgram(steps));
  window = App().MainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(LetTheWindowSettle(window));
  EXPECT_EQ(MenuTitles(window), "File;Edit;Mail;Tools;Help");
  EXPECT_EQ(MenuItemLabel(window, kCmdFileNew), "New");
  EXPECT_EQ(MenuItemLabel(window, kCmdRecentFirst), "Empty");
  EXPECT_EQ(window->TabButton(1)->GetLabel(), "Receiving");
  EXPECT_EQ(window->Toolbar()->GetToolShortHelp(WxIdOfCommand(32852)), "Help");
  SaveScreenshot("main_window_english.png");
  // One TestHome serves both starts, so this count covers the Russian and the English run.
  EXPECT_EQ(home.Notifications().Count(), 0u);
  CloseWindow(window);
}

TEST_F(MainWindowTest, RecentProjectsFillTheirSubmenuUpToItsTwelveCommands) {
  // No paths leave one placeholder item, three paths give three items, and fifteen are cut to the
  // twelve commands the menu has.
  struct Case {
    int paths;
    int items;
  } cases[] = {{0, 1}, {3, 3}, {15, 12}};
  for (const auto& c : cases) {
    TestHome home;
    InstallUserLanguages(L"russian.xml", L"russian.xml");
    std::string bytes;
    // Three paths give /p/A.vdx, /p/B.vdx and /p/C.vdx with a line end between them and none after
    // the last.
    for (int i = 0; i < c.paths; ++i) bytes += (i ? "\r\n" : "") + std::string("/p/") + char('A' + i) + ".vdx";
    // For zero paths no file is written, so that case tests a missing file rather than an empty
    // one.
    if (c.paths) WriteFileBytes(ApplicationState::RecentsFilePath(), bytes);
    NeighbourStartupSteps steps;
    ASSERT_TRUE(App().StartProgram(steps));
    CCorvantDlg* window = App().MainWindow();
    wxMenu* submenu = RecentSubmenu(window);
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(static_cast<int>(submenu->GetMenuItemCount()), c.items) << c.paths;
    // The case without paths skips this loop, since its single item is the placeholder and names
    // no project.
    for (int i = 0; i < c.items && c.paths; ++i) {
      wxMenuItem* item = submenu->FindItemByPosition(i);
      EXPECT_EQ(CommandOfWxId(item->GetId()), kCmdRecentFirst + i);
      EXPECT_TRUE(item->IsEnabled());
      // The file holds the oldest first; the menu shows the newest first, and
      // the newest paths stay when the file holds more than the menu serves.
      const char letter = char('A' + c.paths - 1 - i);
      // With fifteen paths the file runs from A to O: position 0 shows O, position 11 shows D, and
      // A, B and C are left out.
      EXPECT_EQ(item->GetItemLabelText(), wxString("/p/") + letter + ".vdx");
    }
    CloseWindow(window);
  }
}

TEST_F(MainWindowTest, AWindowWhoseToolbarFailsKeepsItsTextsAndTimer) {
  TestHome home;
  // A program folder whose toolbar images are missing.
  const auto program = home.Root() / "program";
  const auto build = std::filesystem::path(VELLAMORA_BINARY_DIR);
  std::filesystem::create_directories(program);
  // The folders are copied so that the image is removed from the test's own tree and the build
  // folder stays whole for other tests.
  std::filesystem::copy(build / "Settings", program / "Settings", std::filesystem::copy_options::recursive);
  std::filesystem::copy(build / "resources", program / "resources", std::filesystem::copy_options::recursive);
  std::filesystem::remove(program / "resources" / "images" / "toolbar173.png");
  // The program folder is switched before the start, so that the toolbar looks for its images in
  // the copy.
  home.TestPaths().program = program;
  InstallUserLanguages(L"russian.xml", L"russian.xml");
  NeighbourStartupSteps steps;
  ASSERT_TRUE(App().StartProgram(steps));
  CCorvantDlg* window = App().MainWindow();
  EXPECT_TRUE(LetTheWindowSettle(window));
  // The failed toolbar shows as a null pointer while the start itself succeeds, and the last check
  // wants no message about it.
  EXPECT_EQ(window->Toolbar(), nullptr);
  EXPECT_TRUE(window->IsTimerRunning());
  EXPECT_EQ(MenuTitles(window), wxString::FromUTF8("Файл;Правка;Почта;Сервис;Помощь"));
  EXPECT_EQ(window->TabButton(1)->GetLabel(), wxString::FromUTF8("Получение"));
  EXPECT_EQ(window->PageSwitcher()->GetCurrentPage(), 0);
  EXPECT_EQ(home.Notifications().Count(), 0u);
  CloseWindow(window);
}

TEST_F(MainWindowTest, WithoutItsLanguageTheProgramShowsNoWindow) {
  TestHome home;
  WriteUserText(L"", L"/opt/vellamora");
  NeighbourStartupSteps steps;
  EXPECT_FALSE(App().StartProgram(steps));
  EXPECT_EQ(App().MainWindow(), nullptr);
  EXPECT_EQ(CCorvantDlg::GetMainWindow(), nullptr);
  // Asserted rather than expected, because the next line reads the first message and needs one to
  // be there.
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_EQ(home.Notifications().Messages()[0].caption, L"Error loading of language file!!!");
}
