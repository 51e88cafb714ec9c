#include "platform/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace vellamora {

bool OpenWithDesktop(const std::filesystem::path& file) {
  std::string opener = "xdg-open";
  std::string argument = file.string();
  char* argv[] = {opener.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
  // The opener ends by itself; it is reaped aside so that it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace vellamora
