#pragma once
// A user at the keyboard and the mouse, on a thread of their own, while the
// interface thread runs the real event loop: a popup menu or a modal dialog
// runs its own loop there, and the user's keys and clicks reach it through the
// X server as anyone's would.
#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/XKeyboard.h"

class wxDialog;
class wxWindow;
typedef struct _GtkWidget GtkWidget;

namespace vellamora::test {

// Runs the function on the interface thread and waits for its result; the
// result's default when the interface thread does not run it within the
// bound. Called on the interface thread, it runs the function at once.
template <typename Result>
Result OnInterfaceThread(std::function<Result()> function, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  if (wxIsMainThread()) return function();
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> future = promise->get_future();
  wxTheApp->CallAfter([promise, function] { promise->set_value(function()); });
  if (future.wait_for(bound) != std::future_status::ready) return Result{};
  return future.get();
}

// Waits on a user's thread until the condition, checked on the interface
// thread, holds; false when it still does not after the bound.
bool WaitOnInterface(const std::function<bool()>& condition,
                     std::chrono::milliseconds bound = std::chrono::seconds(60));

// The screen rectangle of a window, read on the interface thread.
wxRect ScreenRect(wxWindow* window);
wxPoint ScreenCentre(wxWindow* window);

// A picture of a screen area for people to look at, in build/test-artifacts.
std::filesystem::path SaveScreenArea(const std::string& name, const wxRect& area);
// The same once the area shows something drawn in a dark colour (text, a
// rule), for a window whose toolkit paints after it says it has loaded:
// taken again, a bounded number of times, until it does. False when the
// area stays blank.
bool SaveScreenAreaOnceDrawn(const std::string& name, const wxRect& area);

// Waits on a user's thread until the window is on the screen and gives it
// the keyboard; false when it does not show within the bound.
bool WaitForShownWindow(XKeyboard& keyboard, wxWindow* window,
                        std::chrono::milliseconds bound = std::chrono::seconds(60));

// Where the toolkit shows a widget: the centre of its area on the screen once
// it is mapped there and shows at the same place twice in a row; none when it
// does not within the bound. The widget is looked up on the interface thread.
std::optional<wxPoint> WaitForCentre(const std::function<GtkWidget*()>& widget,
                                     std::chrono::milliseconds bound = std::chrono::seconds(60));

// A left click at the window's centre, through the X server, once the toolkit
// has mapped the window: a button shown a moment ago (Finish where Next was)
// takes no click before.
void ClickCentre(XKeyboard& keyboard, wxWindow* window);
// Replaces the text of a one-line box as a user does: a click into it, End,
// rubbing out, typing. False when the box does not show the text then.
bool Retype(XKeyboard& keyboard, wxWindow* edit, const std::wstring& text);

// Clicks a button that ends its dialog and waits until the dialog has closed.
// A click lost on a loaded machine is given once more; a dialog that still
// stays is ended as a failure, so that the test never waits for ever.
void ClickToClose(XKeyboard& keyboard, wxDialog* dialog, int id);

// The label of a dialog's control; "(missing)" when it has none of that id.
std::wstring Label(wxWindow* dialog, int id);

// The dialog that runs modally now, if any.
wxDialog* ModalDialog();

// The number of rows of a dialog's list control; -1 when it has none of that id.
int ListRows(wxWindow* dialog, int id);

class UserThread {
 public:
  // The script runs on a new thread with a keyboard of its own. When it has
  // ended, every dialog that became modal meanwhile must close within a bound;
  // one that stays is ended as a failure instead of hanging the test.
  explicit UserThread(std::function<void(XKeyboard&)> script);
  ~UserThread();
  UserThread(const UserThread&) = delete;
  UserThread& operator=(const UserThread&) = delete;
  // Waits for the user while the interface thread serves its events.
  void Join();
  bool Done() const { return done_; }

 private:
  void EndDialogsLeftOpen() const;

  std::vector<wxDialog*> modalAtStart_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace vellamora::test
