#include "support/ui/UserDriver.h"

#include <algorithm>
#include <iterator>

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <X11/keysym.h>

#include "support/ui/UiTestMain.h"
#include "support/ScreenCapture.h"

#include <gtest/gtest.h>
#include <wx/window.h>
// Last: the X library's names (None, Status) would stand in the headers above.
#include <gdk/gdkx.h>

namespace vellamora::test {

bool WaitOnInterface(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (OnInterfaceThread<bool>(condition, left)) return true;
  }
  return false;
}

wxRect ScreenRect(wxWindow* window) {
  return OnInterfaceThread<wxRect>([window] { return wxRect(window->GetScreenPosition(), window->GetSize()); });
}

wxPoint ScreenCentre(wxWindow* window) {
  const wxRect rect = ScreenRect(window);
  return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

std::filesystem::path SaveScreenArea(const std::string& name, const wxRect& area) {
  return SaveScreenArea(name, area.x, area.y, area.width, area.height);
}

bool SaveScreenAreaOnceDrawn(const std::string& name, const wxRect& area) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    wxImage image;
    if (image.LoadFile(SaveScreenArea(name, area).string(), wxBITMAP_TYPE_PNG)) {
      int dark = 0;
      for (int y = 0; y < image.GetHeight(); y += 2)
        for (int x = 0; x < image.GetWidth(); x += 2)
          if (image.GetRed(x, y) < 80 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80) ++dark;
      if (dark > 20) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool WaitForShownWindow(XKeyboard& keyboard, wxWindow* window, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  if (!WaitOnInterface([window] { return window->IsShownOnScreen(); }, bound)) return false;
  const wxRect rect = ScreenRect(window);
  while (std::chrono::steady_clock::now() < deadline) {
    if (unsigned long shown = keyboard.FindShownWindowAt({rect.x, rect.y, rect.width, rect.height})) {
      keyboard.Focus(shown);
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

namespace {

// The centre of the widget's area on the screen; none while it is not mapped.
std::optional<wxPoint> ShownCentre(GtkWidget* widget) {
  if (!widget || !gtk_widget_get_mapped(widget)) return std::nullopt;
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !gdk_window_is_viewable(window)) return std::nullopt;
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  if (area.width <= 1 || area.height <= 1) return std::nullopt;
  // A widget without a window of its own is placed within its parent's window.
  if (!gtk_widget_get_has_window(widget)) {
    x += area.x;
    y += area.y;
  }
  return wxPoint(x + area.width / 2, y + area.height / 2);
}

}  // namespace

std::optional<wxPoint> WaitForCentre(const std::function<GtkWidget*()>& widget, std::chrono::milliseconds bound) {
  std::optional<wxPoint> centre;
  std::optional<wxPoint> before;
  const bool shown = WaitOnInterface(
      [&] {
        before = centre;
        centre = ShownCentre(widget());
        return centre && before && *centre == *before;
      },
      bound);
  return shown ? centre : std::nullopt;
}

void ClickCentre(XKeyboard& keyboard, wxWindow* window) {
  // A window the toolkit does not show in time is clicked all the same: what
  // the click was for then fails in the test's own words.
  WaitForCentre([window] { return static_cast<GtkWidget*>(window->GetHandle()); }, std::chrono::seconds(10));
  const wxPoint centre = ScreenCentre(window);
  keyboard.Click(centre.x, centre.y);
}

bool Retype(XKeyboard& keyboard, wxWindow* edit, const std::wstring& text) {
  ClickCentre(keyboard, edit);
  keyboard.PressKeySymbol(XK_End);
  const long length = OnInterfaceThread<long>([edit] { return wxDynamicCast(edit, wxTextCtrl)->GetLastPosition(); });
  for (long i = 0; i < length; ++i) keyboard.PressKeySymbol(XK_BackSpace);
  keyboard.Type(text);
  return WaitOnInterface([&] { return wxDynamicCast(edit, wxTextCtrl)->GetValue().ToStdWstring() == text; });
}

namespace {

// A dialog the program made for one run is gone once it has closed: only a
// live one is looked at.
bool IsOpen(wxDialog* dialog) {
  const bool alive = std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), dialog) != wxTopLevelWindows.end();
  return alive && dialog->IsShown();
}

// Every modal run, as the toolkit begins and ends it. The file chooser and
// the boxes of the toolkit are made outside its list of top-level windows,
// and only this sees them run. A file chooser is told twice, by its own
// class and by the dialog's, and so is in the list twice while it runs.
class ModalRunWatch : public wxModalDialogHook {
 public:
  ModalRunWatch() { Register(); }
  ~ModalRunWatch() override { Unregister(); }
  std::vector<wxDialog*> runs;

 protected:
  int Enter(wxDialog* dialog) override {
    runs.push_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    const auto last = std::find(runs.rbegin(), runs.rend(), dialog);
    if (last != runs.rend()) runs.erase(std::next(last).base());
  }
};

ModalRunWatch& Watch() {
  static ModalRunWatch watch;
  return watch;
}

bool Runs(wxDialog* dialog) {
  const std::vector<wxDialog*>& runs = Watch().runs;
  return std::find(runs.begin(), runs.end(), dialog) != runs.end();
}

// As the dialog's Cancel does: the toolkit's own dialogs (the file chooser, a
// box) get the Cancel answer, which their owner turns into the end of the run.
void CancelRun(wxDialog* dialog) {
  auto* widget = static_cast<GtkWidget*>(dialog->GetHandle());
  if (widget && GTK_IS_DIALOG(widget)) {
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
  } else if (dialog->IsModal()) {
    dialog->EndModal(wxID_CANCEL);
  }
}

}  // namespace

std::vector<wxDialog*> ModalRuns() { return Watch().runs; }

bool EndModalRunsInside(wxDialog* outer, bool andOuter) {
  // Each round ends the innermost run; the next round runs in the loop around it.
  for (int round = 0; round < 20; ++round) {
    wxDialog* ending = OnInterfaceThread<wxDialog*>([&]() -> wxDialog* {
      const std::vector<wxDialog*>& runs = Watch().runs;
      if (runs.empty() || (outer && !Runs(outer))) return nullptr;
      wxDialog* innermost = runs.back();
      if (innermost == outer && !andOuter) return nullptr;
      CancelRun(innermost);
      return innermost;
    });
    if (!ending) return true;
    if (!WaitOnInterface([ending] { return !Runs(ending); }, std::chrono::seconds(20))) {
      // A run its Cancel did not end (a chooser waiting for a folder, say) ends the dialog's way.
      OnInterfaceThread<bool>([ending] {
        if (Runs(ending) && ending->IsModal()) ending->EndModal(wxID_CANCEL);
        return true;
      });
      if (!WaitOnInterface([ending] { return !Runs(ending); }, std::chrono::seconds(20))) return false;
    }
  }
  return false;
}

void ClickToClose(XKeyboard& keyboard, wxDialog* dialog, int id) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    wxWindow* control = OnInterfaceThread<wxWindow*>([=] { return IsOpen(dialog) ? dialog->FindWindow(id) : nullptr; });
    if (!control) {
      ADD_FAILURE() << "no control " << id;
      break;
    }
    ClickCentre(keyboard, control);
    if (WaitOnInterface([dialog] { return !IsOpen(dialog); })) return;
  }
  ADD_FAILURE() << "the dialog stayed open after a click on " << id;
  // A dialog the click opened above it (a question, a box) holds the
  // dialog's run until it has ended itself: it goes first.
  if (OnInterfaceThread<bool>([dialog] { return Runs(dialog); })) {
    if (!EndModalRunsInside(dialog, true)) ADD_FAILURE() << "the dialog's modal run did not end when cancelled";
    return;
  }
  OnInterfaceThread<bool>([dialog] {
    if (IsOpen(dialog) && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    return true;
  });
}

void UserThread::EndDialogsLeftOpen() const {
  // The runs begun while the user was at work: those inside the innermost
  // one that ran at the start.
  auto leftOpen = [this] {
    std::vector<wxDialog*> left;
    for (wxDialog* dialog : Watch().runs)
      if (std::find(modalAtStart_.begin(), modalAtStart_.end(), dialog) == modalAtStart_.end()) left.push_back(dialog);
    return left;
  };
  if (WaitOnInterface([&] { return leftOpen().empty(); }, std::chrono::seconds(60))) return;
  ADD_FAILURE() << "a dialog stayed open after the user had finished";
  wxDialog* outer = OnInterfaceThread<wxDialog*>([this]() -> wxDialog* {
    for (auto run = Watch().runs.rbegin(); run != Watch().runs.rend(); ++run)
      if (std::find(modalAtStart_.begin(), modalAtStart_.end(), *run) != modalAtStart_.end()) return *run;
    return nullptr;
  });
  if (!EndModalRunsInside(outer, false)) ADD_FAILURE() << "a dialog left open did not end when cancelled";
}

UserThread::UserThread(std::function<void(XKeyboard&)> script)
    : modalAtStart_(wxIsMainThread() ? ModalRuns() : std::vector<wxDialog*>{}),
      thread_([this, script = std::move(script)] {
        {
          // Between keys the interface thread goes once round its event loop, so
          // that it has taken in a changed key map before the key arrives.
          XKeyboard keyboard([] { OnInterfaceThread<bool>([] { return true; }); },
                             {[](int key, unsigned long symbol) {
                                return OnInterfaceThread<bool>([&] { return XKeyboard::ToolkitKeyGives(key, symbol); });
                              },
                              [] { return OnInterfaceThread<bool>([] { return XKeyboard::ToolkitSettled(); }); }});
          EXPECT_TRUE(keyboard.Ready());
          script(keyboard);
          // The keyboard puts the key map back while the interface thread still serves events.
        }
        EndDialogsLeftOpen();
        done_ = true;
      }) {}

UserThread::~UserThread() { Join(); }

void UserThread::Join() {
  if (!thread_.joinable()) return;
  // The user's every wait has a bound of its own, and many ask the interface
  // thread: it serves them until the user has finished, however long the
  // modal runs the user met kept it from coming back here. Only a user that
  // never finishes at all ends the test program.
  if (!PumpUntil([this] { return Done(); }, std::chrono::minutes(5)))
    EndTestProgram("the user's script never finished (five minutes)");
  thread_.join();
}

std::wstring Label(wxWindow* dialog, int id) {
  return OnInterfaceThread<std::wstring>([dialog, id] {
    wxWindow* control = dialog->FindWindow(id);
    return control ? control->GetLabel().ToStdWstring() : std::wstring(L"(missing)");
  });
}

wxDialog* ModalDialog() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = wxDynamicCast(window, wxDialog); dialog && dialog->IsModal()) return dialog;
  return nullptr;
}

void AnswerLeftBoxes() {
  OnInterfaceThread<bool>([] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next)
      if (GTK_IS_MESSAGE_DIALOG(window->data) && gtk_widget_get_mapped(GTK_WIDGET(window->data)))
        gtk_dialog_response(GTK_DIALOG(window->data), GTK_RESPONSE_DELETE_EVENT);
    g_list_free(windows);
    return true;
  });
}

namespace {

unsigned long XWindowOf(GtkWidget* widget) {
  if (!widget || !gtk_widget_get_mapped(widget)) return 0;
  GdkWindow* window = gtk_widget_get_window(widget);
  return window && GDK_IS_X11_WINDOW(window) ? gdk_x11_window_get_xid(window) : 0;
}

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

}  // namespace

unsigned long XWindowOf(wxWindow* window) {
  return OnInterfaceThread<unsigned long>([window] { return XWindowOf(static_cast<GtkWidget*>(window->GetHandle())); });
}

bool ShownByServer(unsigned long window) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes;
  const bool shown =
      XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), window, &attributes) && attributes.map_state == IsViewable;
  gdk_x11_display_error_trap_pop_ignored(display);
  return shown;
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

int ListRows(wxWindow* dialog, int id) {
  return OnInterfaceThread<int>([dialog, id] {
    auto* list = wxDynamicCast(dialog->FindWindow(id), wxListCtrl);
    return list ? list->GetItemCount() : -1;
  });
}

}  // namespace vellamora::test
