#pragma once
// A bounded wait for a condition another thread or the system makes true.
#include <chrono>
#include <functional>
#include <thread>

namespace vellamora::test {

// True as soon as the condition holds; false when it still does not after the bound.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace vellamora::test
