#include "foundation/AssociatedProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace vellamora {

namespace {
// Resolved before forking so the child only calls async-signal-safe functions.
std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}
}  // namespace

bool OpenWithAssociatedProgram(const std::string& documentOrAddress) {
  if (documentOrAddress.empty()) return false;
  const std::string opener = FindOnPath("xdg-open");
  if (opener.empty()) return false;
  // The exec-failure pipe tells a started opener from one that could not run.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(documentOrAddress.c_str()), nullptr};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // Forks again so the opener is not left as our zombie when it exits.
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::setsid();
      ::execv(opener.c_str(), argv);
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace vellamora
