// A box that opens while a dialog runs modally stands above that dialog,
// under the window manager the program as shipped is tested with, on a busy
// machine: here the connection failure the Add table dialog tells right after
// its database chooser has closed, when the keyboard is in no window of the
// program. The user sees the box, closes it with its button, and has the
// dialog back.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/datasource/OdbcTestSources.h"
#include "support/ui/DbDialogDriver.h"
#include "support/ui/DesktopSession.h"
#include "support/ui/RunningProgram.h"
#include "support/TestHome.h"
#include "datasource/ui/AddTableDlg.h"
#include "datasource/ui/CAddPatternDlg.h"
#include "datasource/ui/DbLoadDlg.h"
#include "datasource/ui/MasterProject_Tab2.h"
#include "foundation/Services.h"
#include "foundation/ui/ModalWindows.h"
#include "shell/MenuCommandIds.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/WxNotifier.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

// Where the manager stacks the window, counted from the lowest; -1 while it manages none of that id.
int StackedAt(const DesktopWindowManager& manager, unsigned long window) {
  const std::vector<unsigned long> order = manager.StackingOrder();
  const auto at = std::find(order.begin(), order.end(), window);
  return at == order.end() ? -1 : static_cast<int>(at - order.begin());
}

// The dialog of the class once it runs modally and the manager has it on the screen.
template <typename Dialog>
Dialog* WaitForManagedDialog(const DesktopWindowManager& manager) {
  Dialog* found = nullptr;
  WaitOnInterface([&found] {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsShownOnScreen() && dialog->IsModal()) {
        found = dialog;
        return true;
      }
    return false;
  });
  if (found && !WaitOnInterface([&] { return StackedAt(manager, XWindowOf(found)) >= 0; })) found = nullptr;
  if (!found) ADD_FAILURE() << "the dialog never showed";
  return found;
}

// The program's own boxes on the screen while it lives, in place of the
// recorder of the test's home, which takes them back after.
class ProgramBoxes {
 public:
  explicit ProgramBoxes(TestHome& home) : home_(home) {
    InstallServices({&notifier_, &home_.Registry(), &home_.TestPaths(), &home_.TestClock()});
  }
  ~ProgramBoxes() {
    InstallServices({&home_.Notifications(), &home_.Registry(), &home_.TestPaths(), &home_.TestClock()});
  }
  ProgramBoxes(const ProgramBoxes&) = delete;
  ProgramBoxes& operator=(const ProgramBoxes&) = delete;

 private:
  TestHome& home_;
  WxNotifier notifier_;
};

class BoxAboveDialogTest : public RunningProgramTest {
 protected:
  void Command(int command) {
    Window()->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(command)));
    ASSERT_TRUE(PumpUntil([] { return !wxTheApp->HasPendingEvents(); }));
  }
};

}  // namespace

TEST_F(BoxAboveDialogTest, TheFailureToldRightAfterTheDatabaseChooserClosedIsAboveItsDialogAndAnswered) {
  DesktopWindowManager manager(std::filesystem::path(VELLAMORA_BINARY_DIR) / "test-artifacts" /
                               "box_above_dialog_xfwm4.log");
  ASSERT_TRUE(manager.Ready());
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    OdbcDriverConfig drivers(Home().Root() / "odbc", {DebianOdbcDriver("SQLite3")});
    ProgramBoxes boxes(Home());
    // A SQLite file in a folder that is not there: the chooser lists nothing, and the connection then fails.
    const std::wstring database = Utf8ToWide((Home().Root() / "missing" / "recipients.sqlite").string());
    const std::wstring caption = Section(L"masterproject").GetLangText(30);
    const std::string shot = WideToUtf8(std::wstring(language).substr(0, 2));
    {
      // The other tests of a parallel run on a loaded machine.
      BusyProcessors busy(4);
      UserThread user([&](XKeyboard& keyboard) {
        CancelsDialogsAfterFailure cancels;
        keyboard.Prepare(database);
        auto* dialog = WaitForManagedDialog<AddTableDlg>(manager);
        if (!dialog) return;
        MasterProject_Tab2* page = &dialog->Page();
        ClickOn(keyboard, page, MasterProject_Tab2::kSourceDatabase);
        ASSERT_TRUE(WaitOnInterface([&] { return IsEnabled(page, MasterProject_Tab2::kBrowseDatabase); }));
        TypeInto(keyboard, page, MasterProject_Tab2::kDatabase, database);
        ClickOn(keyboard, page, MasterProject_Tab2::kBrowseDatabase);
        auto* chooser = WaitForManagedDialog<DbLoadDlg>(manager);
        if (!chooser) return;
        ClickToClose(keyboard, chooser, wxID_OK);

        ShownBox box;
        if (!WaitOnInterface([&] { return (box = BoxOnScreen()).window != 0; })) FAIL() << "no box told the failure";
        const unsigned long owner = XWindowOf(dialog);
        ASSERT_TRUE(WaitOnInterface([&] { return StackedAt(manager, box.window) >= 0; }))
            << "the window manager never took the box";
        ASSERT_TRUE(WaitOnInterface([&] { return (box = BoxOnScreen()).placed; }))
            << "the window manager never showed the box";
        // The manager hands the keyboard back to the dialog the chooser came
        // from only now, as on a busy machine, and raises it.
        EXPECT_TRUE(manager.Activate(owner)) << "the window manager did not handle the activation";
        SaveScreenshot("box_above_dialog_" + shot + ".png");
        EXPECT_EQ(box.caption, WideToUtf8(caption));
        EXPECT_GT(StackedAt(manager, box.window), StackedAt(manager, owner))
            << "the box is stacked under the dialog it speaks for";
        // Closed with its button, as a user who sees it closes it.
        keyboard.Click(box.button.x, box.button.y);
        if (!WaitOnInterface([&] { return BoxOnScreen().window == 0; }, std::chrono::seconds(20))) {
          ADD_FAILURE() << "a click on the box's button did not reach it";
          AnswerLeftBoxes();
        }
        // The dialog answers a click again.
        ClickOn(keyboard, page, MasterProject_Tab2::kSourceDelimited);
        EXPECT_TRUE(WaitOnInterface([&] { return IsEnabled(page, MasterProject_Tab2::kDelimitedPath); },
                                    std::chrono::seconds(20)))
            << "the dialog takes no click after the box";
        SaveScreenArea("box_above_dialog_after_" + shot + ".png", ScreenRect(dialog));
        ClickToClose(keyboard, dialog, wxID_CANCEL);
      });
      Command(kCmdAddTable);
      user.Join();
    }
  }
}

// While a modal dialog runs, a box or dialog opened from anywhere outside it
// (the main window, no window at all) belongs to it, whichever window the
// keyboard is in; one opened from inside it belongs to its opener; once it
// has ended, the main window owns again.
TEST_F(BoxAboveDialogTest, WhileAModalDialogRunsWhatOpensFromOutsideItBelongsToIt) {
  Start(L"english.xml");
  wxDialog outer(Window(), wxID_ANY, "outer");
  auto* field = new wxTextCtrl(&outer, wxID_ANY);
  wxWindow* patternParent = nullptr;
  bool checked = false;
  wxTheApp->CallAfter([&] {
    EXPECT_EQ(InnermostModalWindow(), &outer);
    EXPECT_EQ(OwnerOfNewWindow(nullptr), &outer);
    EXPECT_EQ(OwnerOfNewWindow(Window()), &outer);
    EXPECT_EQ(OwnerOfNewWindow(field), field);
    // A dialog of the program's dialog base, its opener the main window.
    CAddPatternDlg pattern(Window(), {App().currentLanguage, App().defaultLanguage});
    wxTheApp->CallAfter([&] {
      patternParent = pattern.GetParent();
      EXPECT_EQ(InnermostModalWindow(), &pattern);
      EXPECT_EQ(OwnerOfNewWindow(Window()), &pattern);
      pattern.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(pattern.DoModal(), wxID_CANCEL);
    EXPECT_EQ(InnermostModalWindow(), &outer);
    checked = true;
    outer.EndModal(wxID_CANCEL);
  });
  outer.ShowModal();
  EXPECT_TRUE(checked);
  EXPECT_EQ(patternParent, &outer);
  EXPECT_EQ(InnermostModalWindow(), nullptr);
  EXPECT_EQ(OwnerOfNewWindow(Window()), Window());
}
