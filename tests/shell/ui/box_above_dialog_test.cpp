// A box that opens while a dialog runs modally stands above that dialog,
// under the window manager the program as shipped is tested with, on a busy
// machine: here the connection failure the Add table dialog tells right after
// its database chooser has closed, when the keyboard is in no window of the
// program. The user sees the box, closes it with its button, and has the
// dialog back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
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
// Last: the X library's names (None, Status) would stand in the program's headers.
#include <gdk/gdkx.h>

using namespace vellamora;
using namespace vellamora::test;

namespace {

// The X window the toolkit shows a top-level widget in; 0 while it shows none.
unsigned long XWindowOf(GtkWidget* widget) {
  if (!widget || !gtk_widget_get_mapped(widget)) return 0;
  GdkWindow* window = gtk_widget_get_window(widget);
  return window && GDK_IS_X11_WINDOW(window) ? gdk_x11_window_get_xid(window) : 0;
}

unsigned long XWindowOf(wxWindow* window) {
  return OnInterfaceThread<unsigned long>([window] { return XWindowOf(static_cast<GtkWidget*>(window->GetHandle())); });
}

// Whether the X server shows the window, as it does once the manager has framed, placed and mapped it.
bool ShownByServer(unsigned long window) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes;
  const bool shown =
      XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), window, &attributes) && attributes.map_state == IsViewable;
  gdk_x11_display_error_trap_pop_ignored(display);
  return shown;
}

// A box of the toolkit on the screen: its window, its caption, and where its button is.
struct ShownBox {
  unsigned long window = 0;
  // Before the manager has placed it, its button is read where the toolkit asked for it, not where the user sees it.
  bool placed = false;
  std::string caption;
  wxPoint button;
  wxRect area;
};

void FindButton(GtkWidget* widget, GtkWidget** button) {
  if (*button) return;
  if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget)) {
    *button = widget;
    return;
  }
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer found) { FindButton(child, static_cast<GtkWidget**>(found)); }, button);
}

ShownBox BoxOnScreen() {
  return OnInterfaceThread<ShownBox>([] {
    ShownBox box;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window && !box.window; window = window->next) {
      GtkWidget* widget = GTK_WIDGET(window->data);
      if (!GTK_IS_MESSAGE_DIALOG(widget) || !(box.window = XWindowOf(widget))) continue;
      box.placed = ShownByServer(box.window);
      if (const gchar* title = gtk_window_get_title(GTK_WINDOW(widget))) box.caption = title;
      GdkRectangle frame;
      gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
      box.area = wxRect(frame.x, frame.y, frame.width, frame.height);
      GtkWidget* button = nullptr;
      FindButton(widget, &button);
      if (button) {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(button), &x, &y);
        GtkAllocation area;
        gtk_widget_get_allocation(button, &area);
        box.button = wxPoint(x + area.x + area.width / 2, y + area.y + area.height / 2);
      }
    }
    g_list_free(windows);
    return box;
  });
}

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
