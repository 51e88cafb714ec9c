#include "support/PrivateSessionBus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "support/ChildProcess.h"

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
  // here. The session is a process group of its own, ended as a whole after
  // the bus: a service the bus was still starting as it ended (dconf's, for
  // a setting written as the process ended) finds no bus and would wait for ever.
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return;
  // The bus tells of each service it starts: nothing for the test's output.
  session_ = SpawnTiedToThisProcess(
      {"env", "XDG_CONFIG_HOME=" + ConfigFolder().string(), "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
       "setsid", "sh", "-c", "dbus-run-session -- sh -c \"$1\"; trap '' TERM; kill -TERM 0; rm -rf \"$0\"",
       folder_.string(), "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"},
      &lifeline_, output[1], true);
  ::close(output[1]);
  if (session_ < 0) {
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
