// The program as started opens the toolkit's own file chooser for Open and
// Save as: the user types the path into it as into any other program's.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include <X11/keysym.h>

#include <filesystem>
#include <string>

#include "support/TestHome.h"
#include "support/ui/CommandTestSupport.h"
#include "support/ui/MenuAndToolbarUser.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/UserDriver.h"
#include "foundation/FileDialogs.h"
#include "foundation/ui/WxFileDialogs.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"

using namespace vellamora;
using namespace vellamora::test;
namespace fs = std::filesystem;

namespace {

// On the interface thread: the text of the field that has the keyboard in
// the toolkit's window of this title; empty when there is none.
std::string FocusedFieldText(const std::string& title) {
  std::string text;
  GList* windows = gtk_window_list_toplevels();
  for (GList* window = windows; window; window = window->next) {
    const gchar* shown = gtk_window_get_title(GTK_WINDOW(window->data));
    if (!shown || title != shown || !gtk_widget_get_mapped(GTK_WIDGET(window->data))) continue;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window->data));
    if (focus && GTK_IS_ENTRY(focus)) text = gtk_entry_get_text(GTK_ENTRY(focus));
  }
  g_list_free(windows);
  return text;
}

class RealFileDialogsTest : public RunningProgramTest {
 protected:
  // On the user's thread: the chooser with this title on the screen, the
  // path typed into its location field (Ctrl+L) and taken with Return.
  static void ChoosePath(XKeyboard& keyboard, const std::string& title, const fs::path& path, const std::string& shot,
                         bool locationField) {
    XKeyboard::Geometry area;
    const unsigned long chooser = WaitForToolkitWindow(keyboard, title, &area);
    ASSERT_NE(chooser, 0u) << "no file chooser \"" << title << "\" showed";
    keyboard.Focus(chooser);
    SaveScreenArea(shot, wxRect(area.x, area.y, area.width, area.height));
    KeyChords chords;
    ASSERT_TRUE(chords.Ready());
    // The save chooser's name field takes a whole path; the open chooser's location field opens with Ctrl+L.
    if (locationField) chords.Press(XK_l, KeyChords::kControl);
    keyboard.Type(WidePath(path));
    // The keys reach the chooser's field some time after they are sent: Return
    // pressed before the field holds the whole path would take only a part.
    std::string typed;
    EXPECT_TRUE(WaitOnInterface(
        [&] {
          typed = FocusedFieldText(title);
          return typed == path.string();
        },
        std::chrono::seconds(20)))
        << "the chooser's field shows \"" << typed << "\"";
    SaveScreenArea("typed_" + shot, wxRect(area.x, area.y, area.width, area.height));
    keyboard.PressKeySymbol(XK_Return);
    EXPECT_TRUE(WaitOnInterface([&] { return keyboard.FindShownWindow(title) == 0; }, std::chrono::seconds(20)))
        << "the chooser stayed";
  }
};

}  // namespace

TEST_F(RealFileDialogsTest, OpenAndSaveAsGoThroughTheToolkitsFileChooser) {
  Start(L"english.xml");
  ASSERT_NE(dynamic_cast<WxFileDialogs*>(GetFileDialogs()), nullptr) << "the program installed no file dialogs";
  const fs::path folder = Home().Root() / "projects";
  fs::create_directories(folder);
  const fs::path mailing = folder / "autumn-mailing.vdx";
  SaveMailing(mailing, {{L"Ann", L"ann@example.test"}}, [](CProjectSettings&) {});

  // Open (Ctrl+O): the path typed into the chooser's location field.
  {
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(WidePath(mailing));
      ASSERT_TRUE(WaitForShownWindow(keyboard, Window()));
      KeyChords chords;
      chords.Press(XK_o, KeyChords::kControl);
      ChoosePath(keyboard, "Open project", mailing, "real_open_dialog.png", true);
    });
    user.Join();
  }
  ASSERT_TRUE(PumpUntil([&] { return App().project->ProjectPath == WidePath(mailing); }))
      << WideToUtf8(App().project->ProjectPath);
  EXPECT_EQ(App().project->Subject, L"Hello {%!Name%}");
  EXPECT_EQ(App().project->Recipients.GetRowCount(), 1);

  // Save as: a new name typed into the chooser; the project is written there.
  const fs::path copy = folder / "winter-mailing.vdx";
  {
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(WidePath(copy));
      ASSERT_TRUE(WaitForShownWindow(keyboard, Window()));
      wxTheApp->CallAfter([this] { Window()->RouteCommand(kCmdSaveAs); });
      ChoosePath(keyboard, "Save project", copy, "real_save_dialog.png", false);
    });
    user.Join();
  }
  ASSERT_TRUE(PumpUntil([&] { return App().project->ProjectPath == WidePath(copy); }))
      << WideToUtf8(App().project->ProjectPath);
  ASSERT_TRUE(fs::exists(copy));
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(WidePath(copy)), 1);
  EXPECT_EQ(reopened.Subject, L"Hello {%!Name%}");
  EXPECT_EQ(reopened.Recipients.GetRowCount(), 1);
  EXPECT_EQ(Home().Notifications().Count(), 0u);
}
