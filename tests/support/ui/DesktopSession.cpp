#include "support/ui/DesktopSession.h"

#include <glib.h>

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

}  // namespace vellamora::test
