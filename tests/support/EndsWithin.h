#pragma once
// Runs a test body on its own thread and fails the test when it has not ended
// within the bound, instead of hanging until the test runner gives up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace vellamora::test {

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

inline void EndsWithin(std::chrono::seconds bound, std::function<void()> body) {
  if (StartDetached(std::move(body)).wait_for(bound) != std::future_status::ready)
    ADD_FAILURE() << "still running after " << bound.count() << " s";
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
      return;
    }
    seen = now;
  }
}

}  // namespace vellamora::test
