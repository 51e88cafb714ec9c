#pragma once
// The guard of the inter-thread queue: two slots of {thread id, resource,
// busy}, slot 0 the interface thread's and slot 1 every other thread's. The
// queue uses resource 1. AcquireResourceGuard and the operations beside it
// (ThreadMessageQueue.h) work on the application's one guard.
#include <cstdint>
#include <mutex>

namespace vellamora {

struct ResourceGuard {
  struct Slot {
    std::uint32_t threadId = 0;
    std::uint32_t resource = 0;
    std::uint32_t busy = 0;
  };
  static constexpr int kInterfaceSlot = 0;
  static constexpr int kOtherThreadsSlot = 1;

  Slot slots[2];
  // Makes the test for a holder and the taking of a slot one step.
  std::mutex mutex;
};

}  // namespace vellamora
