#pragma once
// What a desktop session gives the window toolkit besides a display.
#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace vellamora::test {

// A session bus of the test process's own (support/PrivateSessionBus.h),
// with the toolkit's settings read from where the bus's settings service
// keeps them, not from the machine's user. Once for the process, before the
// toolkit starts.
void JoinPrivateDesktopSession();

// Connects to the display named by DISPLAY and stays connected for the
// process's life, so that the display cannot reset under the toolkit; false,
// with the display and the reason on the test's output, when it takes no
// connection. The toolkit, given no display, ends the process with a trap
// before its start can fail.
bool DisplayAnswers();

// xfwm4, the window manager the program as shipped is tested under, managing
// the windows of the display DISPLAY names for the object's life: it stacks
// a window above the one it is transient for, and a box left to it without
// its dialog as owner may go under that dialog. Its output goes to the log
// file given.
class DesktopWindowManager {
 public:
  explicit DesktopWindowManager(const std::filesystem::path& log);
  ~DesktopWindowManager();
  DesktopWindowManager(const DesktopWindowManager&) = delete;
  DesktopWindowManager& operator=(const DesktopWindowManager&) = delete;

  // Whether the manager has taken the display (bounded wait in the constructor).
  bool Ready() const { return ready_; }
  // The windows it manages as it stacks them, the lowest first (_NET_CLIENT_LIST_STACKING).
  std::vector<unsigned long> StackingOrder() const;
  // The window it holds active (_NET_ACTIVE_WINDOW); 0 when none.
  unsigned long ActiveWindow() const;
  // Has the manager make the window the active one, as it does by itself when
  // a window of the program has closed and it hands the keyboard back to the
  // window beneath (late, on a busy machine), and as a click on the window's
  // title does; returns once the manager has handled the request. False when
  // it did not within the bound.
  bool Activate(unsigned long window);

 private:
  std::vector<unsigned long> RootWindows(const char* property) const;
  // Sends a request of the extended window manager hints to the root window.
  void Request(unsigned long window, const char* message, const std::vector<long>& data) const;
  // Returns once the manager has handled every request sent before; false after the bound.
  bool Settled() const;

  pid_t shell_ = -1;  // the shell that runs the manager and ends it
  int lifeline_ = -1;
  void* display_ = nullptr;  // the manager's own connection to the display
  bool ready_ = false;
};

}  // namespace vellamora::test
