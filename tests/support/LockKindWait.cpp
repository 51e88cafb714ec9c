/*
 * Finds out whether work blocks on a lock by racing it against a thread that holds the lock, then
 * comparing when each ended. The worker starts only once the holder has the lock, and both threads
 * are joined before a manager made here is deleted.
 */
#include "support/LockKindWait.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/CXLockManager.h"

namespace vellamora::test {

bool WaitsForLockKind5(const std::function<void()>& work) {
  CXLockManager* made = nullptr;
  if (!GetLockManager()) {
    made = new CXLockManager;
    made->Init(3);
    SetLockManager(made);
  }
  std::atomic<bool> holding{false};
  std::atomic<bool> released{false};
  bool endedAfterRelease = false;
  std::thread holder([&] {
    XLockGuard hold(5);
    holding = true;
    // Long enough for work that does not wait to have ended meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Set while the lock is still held, so work that had to wait for the lock sees true when it
    // ends.
    released = true;
  });
  while (!holding) std::this_thread::yield();
  std::thread worker([&] {
    work();
    endedAfterRelease = released.load();
  });
  worker.join();
  holder.join();
  if (made) {
    SetLockManager(nullptr);
    delete made;
  }
  return endedAfterRelease;
}

}  // namespace vellamora::test
