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
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestProgramEnd.h"
#include "support/XKeyboard.h"

class wxDialog;
class wxWindow;
typedef struct _GtkWidget GtkWidget;

namespace vellamora::test {

// Runs the function on the interface thread and waits for its result; the
// result's default when the interface thread does not begin it within the
// bound. A function not begun by then never runs: it may look into the
// caller's frame, which is gone by the time the interface thread gets to it.
// One begun is waited for. Called on the interface thread, it runs the
// function at once.
template <typename Result>
Result OnInterfaceThread(std::function<Result()> function, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  if (wxIsMainThread()) return function();
  struct Call {
    std::mutex lock;
    std::condition_variable ended;
    bool begun = false;
    bool abandoned = false;
    std::optional<Result> result;
  };
  auto call = std::make_shared<Call>();
  wxTheApp->CallAfter([call, function] {
    {
      const std::lock_guard<std::mutex> hold(call->lock);
      if (call->abandoned) return;
      call->begun = true;
    }
    Result result = function();
    {
      const std::lock_guard<std::mutex> hold(call->lock);
      call->result = std::move(result);
    }
    call->ended.notify_all();
  });
  std::unique_lock<std::mutex> hold(call->lock);
  if (call->ended.wait_for(hold, bound, [&] { return call->result.has_value(); })) return std::move(*call->result);
  if (!call->begun) {
    call->abandoned = true;
    return Result{};
  }
  // Begun and still running: a look at the windows ends in moments, so one
  // that has not after a minute more waits for something this thread would
  // do (a modal run inside it, say), and never will.
  if (!call->ended.wait_for(hold, std::chrono::seconds(60), [&] { return call->result.has_value(); }))
    EndTestProgram("a call on the interface thread has not returned for a minute after its bound");
  return std::move(*call->result);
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
// stays is ended as a failure, with every modal dialog the click opened above
// it, so that the test never waits for ever.
void ClickToClose(XKeyboard& keyboard, wxDialog* dialog, int id);

// The label of a dialog's control; "(missing)" when it has none of that id.
std::wstring Label(wxWindow* dialog, int id);

// The dialog that runs modally now, if any.
wxDialog* ModalDialog();

// The modal runs going now, outermost first, the toolkit's own file chooser
// and boxes among them (they are in no list of the program's windows). On the
// interface thread; the first call, made at start-up, begins the watch.
std::vector<wxDialog*> ModalRuns();
// Ends, innermost first, the modal runs begun inside the given one (every run
// when it is null), and that one as well when asked, each as its Cancel
// would; a run ends only once every run inside it has. On a user's thread.
// False when one still runs after its bound.
bool EndModalRunsInside(wxDialog* outer, bool andOuter);

// Answers each box of the toolkit still on the screen as its close box would:
// a box a failed step left open never holds the test. On a user's thread.
void AnswerLeftBoxes();

// The X window the toolkit shows the window in; 0 while it shows none.
unsigned long XWindowOf(wxWindow* window);
// Whether the X server shows the window, as it does once the window manager
// has framed, placed and mapped it.
bool ShownByServer(unsigned long window);

// A message box of the toolkit on the screen: its X window (0 while none is),
// its caption, its frame and the middle of its first button.
struct ShownBox {
  unsigned long window = 0;
  // Until the window manager has placed the box, its frame and button are
  // read where the toolkit asked for them, not where the user sees them.
  bool placed = false;
  std::string caption;
  wxRect area;
  wxPoint button;
};
ShownBox BoxOnScreen();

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
