#pragma once
// Bounds for test bodies that could hang: each fails the test with its own
// message when the bound passes, instead of hanging until the test runner
// gives up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/TestProgramEnd.h"

namespace vellamora::test {

// A body left running is stopped with the process: the process ends without
// running its static destructors, which the body may still be using, and
// with the status of a failed run.
inline void EndWithoutDestructorsOnExit() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    std::atexit([] {
      std::fflush(nullptr);
      std::_Exit(1);
    });
  });
}

// Starts `body` on a thread of its own; the future is ready once it has ended.
// Detached so that a stuck body cannot block the test itself: it is left
// behind with everything it made on its own stack, and the process goes on.
inline std::future<void> StartDetached(std::function<void()> body) {
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  std::thread([body = std::move(body), ended] {
    body();
    ended->set_value();
  }).detach();
  return done;
}

// True when the body ended within the bound. The body must own what it works
// on (capture by value): the test goes on without it once the bound has passed.
inline bool EndsWithin(std::chrono::seconds bound, std::function<void()> body) {
  if (StartDetached(std::move(body)).wait_for(bound) == std::future_status::ready) return true;
  ADD_FAILURE() << "still running after " << bound.count() << " s";
  EndWithoutDestructorsOnExit();
  return false;
}

// As EndsWithin, for a body whose length grows with the machine's load (many
// threads handing a lock round, say): it fails only once `progress` has stood
// still for the whole bound, so a busy machine makes the wait longer and a
// body stuck for good still ends the test. `progress` outlives the body.
inline void EndsWhileMoving(std::chrono::seconds bound, const std::atomic<long>& progress, std::function<void()> body) {
  const std::future<void> done = StartDetached(std::move(body));
  for (long seen = progress.load(); done.wait_for(bound) != std::future_status::ready;) {
    const long now = progress.load();
    if (now == seen) {
      ADD_FAILURE() << "no progress for " << bound.count() << " s";
      EndWithoutDestructorsOnExit();
      return;
    }
    seen = now;
  }
}

// For the part of a test that works on the test's own objects, where a body
// on a thread of its own would outlive them: while the deadline lives, the
// test program is ended as a failure with the message once the bound passes.
class Deadline {
 public:
  Deadline(std::chrono::seconds bound, std::string what)
      : watcher_([this, bound, what = std::move(what)] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!met_.wait_for(hold, bound, [this] { return ended_; }))
            EndTestProgram(what + ": still running after " + std::to_string(bound.count()) + " s");
        }) {}
  ~Deadline() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ended_ = true;
    }
    met_.notify_all();
    watcher_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable met_;
  bool ended_ = false;
  std::thread watcher_;
};

}  // namespace vellamora::test
