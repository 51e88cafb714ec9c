/*
 * Runs a test's servers through bash peer scripts, either leased from a pool that several test
 * processes share or started for one test alone. A lease is an exclusive flock on a numbered lock
 * file beside the set's folder, so sets are shared out through the file system alone. The script's
 * KEY=VALUE output is kept as a map from which tests read ports and the like. For a leased set it
 * is also saved in the set's folder, where its presence tells the next holder that a reset is
 * worth trying before a fresh start.
 */
#include "support/peers/ServerPool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/ChildProcess.h"
#include "support/TestProgramEnd.h"

namespace vellamora::test {

namespace {
constexpr int kResetMilliseconds = 60000;
constexpr int kPoolStopMilliseconds = 60000;
// A loaded machine takes minutes to start a set of servers.
constexpr int kStartMilliseconds = 300000;
constexpr int kPeerStopMilliseconds = 60000;

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

const std::filesystem::path& PassableFolder(const std::filesystem::path& folder) {
  ::chmod(folder.c_str(), 0711);
  return folder;
}

// An unset variable, an empty one and one that names no existing folder all give an empty path,
// which callers take as "no pool".
std::filesystem::path ServerLease::Pool() {
  const char* pool = std::getenv("VELLAMORA_SERVER_POOL");
  if (!pool || !*pool || !std::filesystem::is_directory(pool)) return {};
  return pool;
}

ServerLease::ServerLease(const std::filesystem::path& pool, const std::string& kind, const char* script,
                         const std::vector<std::string>& start, int startMilliseconds) {
  // The first set of the kind no test holds; a new one when all are held.
  for (int number = 0; lock_ < 0;) {
    // Numbers are tried upwards from 0: with "mail-0" and "mail-1" held, the test locks
    // "mail-2.lock" and its set lives in "mail-2".
    const auto lockFile = pool / (kind + "-" + std::to_string(number) + ".lock");
    // Close-on-exec matters: a server that inherited the descriptor would keep the flock after the
    // test had closed its own.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open the server pool's lock " + lockFile.string());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // another test holds it
      ::close(fd);
      ++number;
      continue;
    }
    // A lock the pool's closing removed while it was being taken locks nothing: the set is taken anew.
    struct stat held {
    }, named{};
    // The inode of the open file must still be the one the name leads to. Otherwise the loop tries
    // the same number again, and the open creates a new lock file.
    if (::fstat(fd, &held) == 0 && ::stat(lockFile.c_str(), &named) == 0 && held.st_ino == named.st_ino) {
      lock_ = fd;
      root_ = pool / (kind + "-" + std::to_string(number));
    } else {
      ::close(fd);
    }
  }
  const auto valuesFile = root_ / "values";
  const std::string peer = PeerScript(script).string();
  if (std::filesystem::exists(valuesFile) &&
      RunProcess({"bash", peer, "reset", root_.string()}, kResetMilliseconds).exitCode == 0) {
    values_ = ReadKeyValueLines(ReadText(valuesFile));
    return;
  }
  // Never started, or not as it should be: a new set in place of the old.
  RunProcess({"bash", peer, "stop", root_.string()}, kPoolStopMilliseconds);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  std::vector<std::string> arguments = {"bash", peer, "start", root_.string()};
  arguments.insert(arguments.end(), start.begin(), start.end());
  ProcessResult started = RunProcess(arguments, startMilliseconds);
  values_ = ReadKeyValueLines(started.output);
  if (started.exitCode != 0) {
    // A constructor that throws gets no destructor call, so the servers are stopped and the lock
    // is released here.
    RunProcess({"bash", peer, "stop", root_.string()}, kPoolStopMilliseconds);
    ::close(lock_);
    throw std::runtime_error(std::string("the servers of ") + script + " did not start:\n" + started.output);
  }
  // Written last: a set without it is started again by the next test.
  std::ofstream(valuesFile, std::ios::binary) << started.output;
}

ServerLease::~ServerLease() {
  // Closing the descriptor drops the flock; no stop is run, so the next holder finds the servers
  // up.
  if (lock_ >= 0) ::close(lock_);
}

PeerServers::PeerServers(const std::filesystem::path& root, const std::string& kind, const char* script,
                         const std::vector<std::string>& start, const std::string& readyKey)
    : script_(script), root_(root) {
  if (const auto pool = ServerLease::Pool(); !pool.empty()) {
    lease_ = std::make_unique<ServerLease>(pool, kind, script, start, kStartMilliseconds);
    root_ = lease_->Root();
    values_ = lease_->Values();
    // Throwing here still gives the set back, since lease_ is already built and is destroyed with
    // the other members.
    if (!values_.count(readyKey))
      throw std::runtime_error(std::string("the servers of ") + script + " gave no " + readyKey);
    return;
  }
  const std::string peer = PeerScript(script).string();
  // Registered before the start, so that a program ending midway through it is covered too. The
  // script path and root are captured by value.
  stopAtEnd_ = std::make_unique<AtTestProgramEnd>([peer, root = root_] {
    RunProcess({"bash", peer, "stop", root.string()}, kPeerStopMilliseconds);
  });
  std::vector<std::string> arguments = {"bash", peer, "start", root_.string()};
  arguments.insert(arguments.end(), start.begin(), start.end());
  ProcessResult started = RunProcess(arguments, kStartMilliseconds);
  values_ = ReadKeyValueLines(started.output);
  if (started.exitCode != 0 || !values_.count(readyKey)) {
    RunProcess({"bash", peer, "stop", root_.string()}, kPeerStopMilliseconds);
    throw std::runtime_error(std::string("the servers of ") + script + " did not start:\n" + started.output);
  }
}

PeerServers::~PeerServers() {
  // A leased set stays running; destroying lease_ afterwards releases it.
  if (lease_) return;
  RunProcess({"bash", PeerScript(script_).string(), "stop", root_.string()}, kPeerStopMilliseconds);
}

const std::string& PeerServers::Value(const std::string& key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) throw std::runtime_error(std::string("the servers of ") + script_ + " gave no " + key);
  return found->second;
}

PrivateServerPool::PrivateServerPool(const std::filesystem::path& folder)
    : folder_(folder), pool_("VELLAMORA_SERVER_POOL", folder.string()) {
  // The daemons' own users pass through to the sets.
  std::filesystem::create_directories(folder_.parent_path());
  ::chmod(folder_.parent_path().c_str(), 0711);
  RunProcess({"bash", PeerScript("server-pool.sh").string(), "open", folder_.string()}, kPoolStopMilliseconds);
}

PrivateServerPool::~PrivateServerPool() {
  // Runs before pool_ is destroyed, so the environment still names this pool while it closes.
  RunProcess({"bash", PeerScript("server-pool.sh").string(), "close", folder_.string()}, kPoolStopMilliseconds);
}

}  // namespace vellamora::test
