#include "support/ui/DesktopSession.h"

#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/ChildProcess.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"

namespace vellamora::test {

void JoinPrivateDesktopSession() {
  // For the process's whole life: the toolkit's library ends the process when its bus goes first.
  static PrivateSessionBus bus;
  // The library takes the settings folder in once, at its first use, and
  // keeps it: here, before the toolkit's start reads its own settings.
  static const bool read = [] {
    if (!bus.Ready()) return false;
    ScopedEnvironment settings("XDG_CONFIG_HOME", bus.ConfigFolder().string());
    g_get_user_config_dir();
    return true;
  }();
  (void)read;
}

bool DisplayAnswers() {
  // Held for the process's whole life. A display server resets when its last
  // client leaves and drops a connection that comes in meanwhile: under load
  // a test whose toolkit connected just as the test before it ended found no
  // display, and the toolkit ended the process. While this connection lasts
  // the server cannot reset under the toolkit; one refused during a reset is
  // tried again until the reset is over. (A server started to end with its
  // last client ends with the process, as before.)
  static Display* held = nullptr;
  if (held) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    std::fprintf(stderr, "no display: DISPLAY is not set\n");
    return false;
  }
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int error = 0;
  for (;;) {
    errno = 0;
    // Xlib writes the server's own reason for a refusal (an authorization, the
    // number of clients) to the output itself.
    held = XOpenDisplay(nullptr);
    if (held) return true;
    error = errno;
    if (std::chrono::steady_clock::now() >= bound) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const char* authority = std::getenv("XAUTHORITY");
  std::fprintf(stderr, "the display \"%s\" (authority file \"%s\") took no connection within a minute: %s\n", name,
               authority ? authority : "", error ? std::strerror(error) : "the server refused it");
  return false;
}

namespace {
Display* X(void* display) { return static_cast<Display*>(display); }
}  // namespace

DesktopWindowManager::DesktopWindowManager(const std::filesystem::path& log) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  // The manager lasts while the test's process holds the other end of the
  // shell's input: the shell reads it to its end, which comes when the process
  // ends, however it ends, and then ends the manager, which would otherwise
  // keep the display alive.
  shell_ = SpawnTiedToThisProcess(
      {"sh", "-c", "xfwm4 --compositor=off --sm-client-disable >\"$0\" 2>&1 & cat >/dev/null; kill $!", log.string()},
      &lifeline_);
  if (shell_ < 0) return;
  // Two minutes: the bound ends a failure only. On a stalled machine the
  // manager once took longer than 30 s to take the display.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!(ready_ = !RootWindows("_NET_SUPPORTING_WM_CHECK").empty()) && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!ready_) std::fprintf(stderr, "the window manager did not take the display; its output is in %s\n", log.c_str());
}

DesktopWindowManager::~DesktopWindowManager() {
  if (lifeline_ >= 0) ::close(lifeline_);
  int status = 0;
  if (shell_ > 0 && !WaitFor(shell_, 10000, &status)) EndProcess(shell_, 3000);
  if (display_) XCloseDisplay(X(display_));
}

std::vector<unsigned long> DesktopWindowManager::RootWindows(const char* property) const {
  std::vector<unsigned long> windows;
  if (!display_) return windows;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  Display* display = X(display_);
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False), 0, 4096, False,
                         XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    windows.assign(items, items + count);
  }
  if (data) XFree(data);
  return windows;
}

std::vector<unsigned long> DesktopWindowManager::StackingOrder() const {
  return RootWindows("_NET_CLIENT_LIST_STACKING");
}

unsigned long DesktopWindowManager::ActiveWindow() const {
  const std::vector<unsigned long> active = RootWindows("_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : active.front();
}

void DesktopWindowManager::Request(unsigned long window, const char* message, const std::vector<long>& data) const {
  Display* display = X(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, message, False);
  event.xclient.format = 32;
  for (std::size_t i = 0; i < data.size() && i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

bool DesktopWindowManager::Settled() const {
  // The manager handles the requests in the order sent: once it has answered
  // one more, asking the frame a new window would have, it has handled those before.
  Display* display = X(display_);
  const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  Request(probe, "_NET_REQUEST_FRAME_EXTENTS", {});
  bool answered = false;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!answered && std::chrono::steady_clock::now() < bound) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    answered = XGetWindowProperty(display, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &left,
                                  &data) == Success &&
               count == 4;
    if (data) XFree(data);
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XDestroyWindow(display, probe);
  XFlush(display);
  return answered;
}

bool DesktopWindowManager::Activate(unsigned long window) {
  if (!display_) return false;
  // Source 2, as a pager or the manager's own hand-over asks: honoured whatever the time.
  Request(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
  return Settled();
}

}  // namespace vellamora::test
