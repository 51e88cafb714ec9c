#pragma once
// Real servers shared by the tests of one ctest run: a test takes a set of
// servers of its kind that no other test holds, made as good as new by the
// set's script ("reset"), and gives it back at its end for the next test;
// only when none is free is a new set started. Sets live in the folder
// ctest names in VELLAMORA_SERVER_POOL and are stopped when the run ends
// (tests/peers/server-pool.sh). A test run alone starts servers of its own.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ScopedEnvironment.h"

namespace vellamora::test {

class AtTestProgramEnd;

class ServerLease {
 public:
  // The pool of this run; empty when the test runs outside ctest.
  static std::filesystem::path Pool();

  // Takes a free set of the kind from the pool: its servers made as new by
  // the script's reset, or else started by the script's start (followed by
  // the set's folder and `start`), and their KEY=VALUE lines kept. Throws
  // std::runtime_error when they cannot be started.
  ServerLease(const std::filesystem::path& pool, const std::string& kind, const char* script,
              const std::vector<std::string>& start, int startMilliseconds);
  ~ServerLease();  // gives the set back, running
  ServerLease(const ServerLease&) = delete;
  ServerLease& operator=(const ServerLease&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  const std::map<std::string, std::string>& Values() const { return values_; }

 private:
  int lock_ = -1;
  std::filesystem::path root_;
  std::map<std::string, std::string> values_;
};

// The folder, opened so that the servers' own users (PostgreSQL's, the mail
// daemons') can pass through it to theirs below; returned for chaining.
const std::filesystem::path& PassableFolder(const std::filesystem::path& folder);

// The servers a peer script runs (tests/peers/*.sh: start, stop and reset
// ROOT), for one test: under ctest leased from the run's pool; run alone,
// started now under root and stopped by the destructor, or before a bound
// ends the test program. Throws std::runtime_error with the script's output
// when they do not start, or when the script did not print readyKey.
class PeerServers {
 public:
  // kind names the pool's sets of the script (with start's further arguments among them).
  PeerServers(const std::filesystem::path& root, const std::string& kind, const char* script,
              const std::vector<std::string>& start, const std::string& readyKey);
  ~PeerServers();
  PeerServers(const PeerServers&) = delete;
  PeerServers& operator=(const PeerServers&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // A value the start script printed; throws when it printed none of that key.
  const std::string& Value(const std::string& key) const;

 private:
  std::unique_ptr<ServerLease> lease_;
  std::unique_ptr<AtTestProgramEnd> stopAtEnd_;
  const char* script_;
  std::filesystem::path root_;
  std::map<std::string, std::string> values_;
};

// A pool of one test's own in the folder, for the tests of the pool itself:
// it is the pool while the object lives, and its servers stop with it.
class PrivateServerPool {
 public:
  explicit PrivateServerPool(const std::filesystem::path& folder);
  ~PrivateServerPool();
  PrivateServerPool(const PrivateServerPool&) = delete;
  PrivateServerPool& operator=(const PrivateServerPool&) = delete;

 private:
  std::filesystem::path folder_;
  ScopedEnvironment pool_;
};

}  // namespace vellamora::test
