#pragma once
// Runs a test body on its own thread and fails the test when it has not ended
// within the bound, instead of hanging until the test runner gives up.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace vellamora::test {

inline void EndsWithin(std::chrono::seconds bound, std::function<void()> body) {
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  // Detached so that a stuck body cannot block the test itself: it is left
  // behind with everything it made on its own stack, and the process goes on.
  std::thread([body = std::move(body), ended] {
    body();
    ended->set_value();
  }).detach();
  if (done.wait_for(bound) != std::future_status::ready)
    ADD_FAILURE() << "still running after " << bound.count() << " s";
}

}  // namespace vellamora::test
