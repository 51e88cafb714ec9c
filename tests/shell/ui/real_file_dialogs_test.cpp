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

// What the toolkit's chooser of a title shows now; read on the interface thread.
struct ChooserState {
  bool shown = false;
  std::string field;            // the text of the field that has the keyboard
  bool fieldSelection = false;  // part of it selected: what its completion added, keys still to come
  bool completionList = false;  // the field's list of completions open: Return picks from it
  bool acceptable = false;      // the Open or Save button takes a press
  std::string box;              // the text of a box shown over the chooser (a path it refused)
};

ChooserState LookAtChooser(const std::string& title) {
  ChooserState state;
  GtkWindow* chooser = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* window = windows; window; window = window->next) {
    const gchar* shown = gtk_window_get_title(GTK_WINDOW(window->data));
    if (shown && title == shown && gtk_widget_get_mapped(GTK_WIDGET(window->data))) chooser = GTK_WINDOW(window->data);
  }
  if (chooser) {
    state.shown = true;
    GtkWidget* focus = gtk_window_get_focus(chooser);
    if (focus && GTK_IS_ENTRY(focus)) {
      state.field = gtk_entry_get_text(GTK_ENTRY(focus));
      state.fieldSelection = gtk_editable_get_selection_bounds(GTK_EDITABLE(focus), nullptr, nullptr);
    }
    for (GList* window = windows; window; window = window->next) {
      GtkWindow* other = GTK_WINDOW(window->data);
      if (gtk_window_get_transient_for(other) != chooser || !gtk_widget_get_mapped(GTK_WIDGET(other))) continue;
      if (gtk_window_get_type_hint(other) == GDK_WINDOW_TYPE_HINT_COMBO) state.completionList = true;
      if (GTK_IS_MESSAGE_DIALOG(other)) {
        gchar* text = nullptr;
        g_object_get(other, "text", &text, nullptr);
        state.box = text ? text : "(a box without text)";
        g_free(text);
      }
    }
    if (GTK_IS_DIALOG(chooser)) {
      GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
      state.acceptable = accept && gtk_widget_is_sensitive(accept);
    }
  }
  g_list_free(windows);
  return state;
}

std::string Describe(const ChooserState& state) {
  if (!state.shown) return "not shown";
  return "its field shows \"" + state.field + "\"" + (state.fieldSelection ? " with a part selected" : "") +
         (state.completionList ? ", its list of completions open" : "") +
         (state.acceptable ? ", its button takes a press" : ", its button greyed") +
         (state.box.empty() ? "" : "; it shows a box: " + state.box);
}

// The chooser's modal run, found by its title; on the interface thread.
wxDialog* ChooserRun(const std::string& title) {
  for (wxDialog* dialog : ModalRuns()) {
    auto* widget = static_cast<GtkWidget*>(dialog->GetHandle());
    const gchar* shown = widget && GTK_IS_WINDOW(widget) ? gtk_window_get_title(GTK_WINDOW(widget)) : nullptr;
    if (shown && title == shown) return dialog;
  }
  return nullptr;
}

class RealFileDialogsTest : public RunningProgramTest {
 protected:
  // On the user's thread: the chooser with this title on the screen, the
  // path typed into its location field (Ctrl+L) and taken with Return.
  // Return is taken only once the chooser has caught up with the keys: until
  // then its field may show the path whole where its completion has added
  // what is still to be typed, with that part selected; and its button,
  // which Return presses, follows the field only a moment after the field's
  // last change, greyed meanwhile when a part typed before (a folder) named
  // no file, and a Return then does nothing. The user waits for that state,
  // as anyone looks before pressing, and presses again when the chooser
  // stays. A chooser that never takes the path, or answers it with a box,
  // is cancelled, so that the test ends with its failure.
  static void ChoosePath(XKeyboard& keyboard, const std::string& title, const fs::path& path, const std::string& shot,
                         bool locationField) {
    XKeyboard::Geometry area;
    const unsigned long chooser = WaitForToolkitWindow(keyboard, title, &area);
    ASSERT_NE(chooser, 0u) << "no file chooser \"" << title << "\" showed";
    keyboard.Focus(chooser);
    const wxRect picture(area.x, area.y, area.width, area.height);
    SaveScreenArea(shot, picture);
    KeyChords chords;
    ASSERT_TRUE(chords.Ready());
    // The save chooser's name field takes a whole path; the open chooser's location field opens with Ctrl+L.
    if (locationField) chords.Press(XK_l, KeyChords::kControl);
    keyboard.Type(WidePath(path));
    ChooserState seen;
    const auto takesReturn = [&] {
      seen = LookAtChooser(title);
      return !seen.shown || !seen.box.empty() ||
             (seen.field == path.string() && !seen.fieldSelection && !seen.completionList && seen.acceptable);
    };
    for (int press = 0; press < 3; ++press) {
      if (!WaitOnInterface(takesReturn) || !seen.shown || !seen.box.empty()) break;
      SaveScreenArea("typed_" + shot, picture);
      keyboard.PressKeySymbol(XK_Return);
      bool gone = false;
      WaitOnInterface(
          [&] {
            gone = keyboard.FindShownWindow(title) == 0;
            if (!gone) seen = LookAtChooser(title);
            return gone || !seen.box.empty();
          },
          std::chrono::seconds(20));
      if (gone) return;
      if (!seen.box.empty()) break;
    }
    if (keyboard.FindShownWindow(title) == 0) return;
    SaveScreenArea("stayed_" + shot, picture);
    ADD_FAILURE() << "the chooser \"" << title << "\" did not take \"" << path.string() << "\": " << Describe(seen);
    wxDialog* run = OnInterfaceThread<wxDialog*>([&] { return ChooserRun(title); });
    if (run && !EndModalRunsInside(run, true)) ADD_FAILURE() << "the chooser did not close when cancelled";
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
