#include "support/PrivateSessionBus.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "support/ChildProcess.h"

extern char** environ;

namespace vellamora::test {

PrivateSessionBus::PrivateSessionBus() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base && *base ? std::string(base) : std::string("/tmp")) + "/vellamora-bus-XXXXXX";
  if (!::mkdtemp(pattern.data())) return;
  folder_ = pattern;
  std::error_code error;
  std::filesystem::create_directories(ConfigFolder(), error);
  std::filesystem::create_directories(folder_ / "runtime", error);
  ::chmod((folder_ / "runtime").c_str(), 0700);
  // The session lasts while the test's process holds the other end of its
  // input: the session's shell reads it to its end, which comes when the
  // process ends (however it ends); the session then ends its bus, and the
  // bus's folder goes. The bus hands its services (dconf's) the folders set
  // here.
  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return;
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    return;
  }
  const std::vector<std::string> arguments = {"env",
                                              "XDG_CONFIG_HOME=" + ConfigFolder().string(),
                                              "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
                                              "sh",
                                              "-c",
                                              "dbus-run-session -- sh -c \"$1\"; rm -rf \"$0\"",
                                              folder_.string(),
                                              "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"};
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  // The bus tells of each service it starts: nothing for the test's output.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int started = posix_spawnp(&session_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  lifeline_ = input[1];
  if (started != 0) {
    session_ = -1;
    ::close(output[0]);
    return;
  }
  std::string line = ReadLineWithin(output[0], 120000);
  ::close(output[0]);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return;
  address_ = line;
  environment_ = std::make_unique<ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", address_);
  // The accessibility bridge stays off, as it was without a bus: through the
  // bus it would start an accessibility bus and its registry for every test,
  // and wait for their answers on a loaded machine.
  accessibility_ = std::make_unique<ScopedEnvironment>("NO_AT_BRIDGE", "1");
}

// The session stays until the process has ended: the toolkit's connection
// to the bus ends the process (SIGTERM) when the bus goes first.
PrivateSessionBus::~PrivateSessionBus() = default;

}  // namespace vellamora::test
