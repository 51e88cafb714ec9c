/*
 * Keeps a process-wide, mutex-guarded list of the cleanup actions whose owners are alive, and runs
 * them when a test must end the whole program with exit code 1.
 */
#include "support/TestProgramEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vellamora::test {

namespace {

std::mutex& ActionsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<const std::function<void()>*>& Actions() {
  static std::vector<const std::function<void()>*> actions;
  return actions;
}

}  // namespace

AtTestProgramEnd::AtTestProgramEnd(std::function<void()> action) : action_(std::move(action)) {
  const std::lock_guard<std::mutex> hold(ActionsLock());
  Actions().push_back(&action_);
}

AtTestProgramEnd::~AtTestProgramEnd() {
  const std::lock_guard<std::mutex> hold(ActionsLock());
  std::erase(Actions(), &action_);
}

void EndTestProgram(const std::string& message) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "(no test)";
  std::fprintf(stderr, "\nFailure\n%s\n[  FAILED  ] %s\n", message.c_str(), name.c_str());
  std::fflush(nullptr);
  {
    // Held to the end: an action's owner going meanwhile waits for it.
    ActionsLock().lock();
    // Newest first, as destructors would run. An action must not create or destroy an
    // AtTestProgramEnd, as the lock is not recursive.
    for (auto action = Actions().rbegin(); action != Actions().rend(); ++action) (**action)();
  }
  std::fflush(nullptr);
  // _Exit runs no destructors or exit handlers, so the streams are flushed before it.
  std::_Exit(1);
}

}  // namespace vellamora::test
