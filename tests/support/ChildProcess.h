#pragma once
// Starting and ending the helper processes of tests (peer servers, checker
// scripts) with bounded waits, by process id only.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vellamora::test {

std::filesystem::path PeerScript(const char* name);
// The interpreter the peer scripts run with: Debian's, which
// scripts/install-deps.sh installs with the modules they import. A python3
// found first on PATH may be a version manager's shim, which costs seconds of
// processor time at every start on a busy machine, and lacks those modules.
std::string PeerPython();

// Starts the program (looked up in PATH) with its standard output on
// outputFd when that is not -1; throws std::runtime_error when it cannot start.
pid_t Spawn(const std::vector<std::string>& arguments, int outputFd);
// Starts the program (looked up in PATH) with its standard input from a pipe
// whose other end, in *lifeline, this process holds: the input ends when the
// process closes it or ends, however it ends, which a program reading its
// input to the end takes as its sign to end. Its standard output on outputFd
// when that is not -1, its errors discarded when asked. -1 (and no lifeline)
// when it cannot start.
pid_t SpawnTiedToThisProcess(const std::vector<std::string>& arguments, int* lifeline, int outputFd = -1,
                             bool discardErrors = false);
// Waits for the child up to the bound; true when it ended (its status in *status).
bool WaitFor(pid_t pid, int milliseconds, int* status);
// SIGTERM, then SIGKILL when it has not ended within the bound.
void EndProcess(pid_t pid, int milliseconds);

struct ProcessResult {
  int exitCode = -1;   // -1 when it did not end in time or was killed
  std::string output;  // standard output and standard error together
};
// Runs a program to its end, at most the bound, collecting what it prints.
ProcessResult RunProcess(const std::vector<std::string>& arguments, int milliseconds);

// Runs the steps in a forked process of their own, which ends with them:
// what they allocate never stays in this process's address space. True when
// they returned true; waits at most the bound, then ends the process.
bool RunForked(const std::function<bool()>& steps, int milliseconds);

// Runs the steps in a forked process whose files may grow to limitBytes at
// most and which is killed (SIGKILL) the moment a write would pass that: a
// program killed at an exact point of its writing. True when it was killed so;
// waits at most the bound, then ends the process.
bool RunKilledAtFileSize(const std::function<void()>& steps, unsigned long long limitBytes, int milliseconds);

// Starts a server that prints one line once it is ready ("PORT n"); its
// process id in *pid and that line (empty when nothing came within the bound).
std::string SpawnAndReadFirstLine(const std::vector<std::string>& arguments, int milliseconds, pid_t* pid);

// The KEY=VALUE lines of a start script's output (keys without blanks).
std::map<std::string, std::string> ReadKeyValueLines(const std::string& output);

// Reads from fd until a line end or the bound; the text read so far.
std::string ReadLineWithin(int fd, int milliseconds);

// Processes that keep the processors this test may run on busy for the
// object's life, as the other tests of a parallel run on a loaded machine do:
// one spinning on each (at most `most`), each ending with the test's process
// however it ends, and after the bound at the latest.
class BusyProcessors {
 public:
  explicit BusyProcessors(int most, int boundSeconds = 600);
  ~BusyProcessors();
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;

  std::size_t Count() const { return spinners_.size(); }

 private:
  std::vector<pid_t> spinners_;
};

}  // namespace vellamora::test
