#include "support/ui/DesktopSession.h"

#include <X11/Xlib.h>
#include <glib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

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

}  // namespace vellamora::test
