#include "foundation/ThreadMessageQueue.h"

#include "foundation/ApplicationThreads.h"
#include "foundation/CpuFriendlyWaiter.h"
#include "platform/CurrentThread.h"

using vellamora::ApplicationThreads;
using vellamora::GetApplicationThreads;

namespace {

constexpr std::uint32_t kQueueResource = 1;

std::uint32_t BusyForOthers(const ApplicationThreads& threads, std::uint32_t threadId, std::uint32_t resource) {
  for (const auto& slot : threads.guard.slots)
    if (slot.resource == resource && slot.threadId != threadId && slot.busy != 0) return slot.busy;
  return 0;
}

// Holds the queue's guard for one queue operation.
class QueueGuard {
 public:
  QueueGuard() : self_(vellamora::CurrentThreadId()) { AcquireResourceGuard(self_, kQueueResource, 1); }
  ~QueueGuard() { ReleaseResourceGuard(self_, kQueueResource); }
  QueueGuard(const QueueGuard&) = delete;
  QueueGuard& operator=(const QueueGuard&) = delete;

 private:
  std::uint32_t self_;
};

}  // namespace

int AcquireResourceGuard(std::uint32_t threadId, std::uint32_t resource, std::uint32_t busy) {
  ApplicationThreads& threads = GetApplicationThreads();
  for (;;) {
    {
      std::lock_guard lock(threads.guard.mutex);
      if (BusyForOthers(threads, threadId, resource) == 0) {
        const int own = threadId == threads.InterfaceThreadId() ? vellamora::ResourceGuard::kInterfaceSlot
                                                                : vellamora::ResourceGuard::kOtherThreadsSlot;
        threads.guard.slots[own] = {threadId, resource, busy};
        return 1;
      }
    }
    CpuFriendlyWait(1);
  }
}

std::uint32_t ResourceGuardBusy(std::uint32_t threadId, std::uint32_t resource) {
  ApplicationThreads& threads = GetApplicationThreads();
  std::lock_guard lock(threads.guard.mutex);
  return BusyForOthers(threads, threadId, resource);
}

int ReleaseResourceGuard(std::uint32_t threadId, std::uint32_t resource) {
  ApplicationThreads& threads = GetApplicationThreads();
  std::lock_guard lock(threads.guard.mutex);
  for (auto& slot : threads.guard.slots) {
    if (slot.threadId == threadId && slot.resource == resource) {
      slot.busy = 0;
      return 1;
    }
  }
  return 0;
}

int ClearResourceGuardSlot(std::int32_t slot) {
  ApplicationThreads& threads = GetApplicationThreads();
  std::lock_guard lock(threads.guard.mutex);
  if (slot >= 0 && slot < 2) threads.guard.slots[slot].busy = 0;
  return 1;
}

int PostThreadMessageEntry(void* thread, std::int32_t number, void* payload) {
  QueueGuard guard;
  GetApplicationThreads().Queue().push_back({thread, number, payload});
  return 1;
}

int TakeThreadMessageEntry(std::int32_t number, void** payload) {
  QueueGuard guard;
  auto& queue = GetApplicationThreads().Queue();
  void* const self = vellamora::CurrentThreadPseudoHandle();
  for (std::size_t index = 0; index < queue.size(); ++index) {
    if (queue[index].thread == self && queue[index].number == number) {
      if (payload) *payload = queue[index].payload;
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
      return static_cast<int>(index);
    }
    // No yield inside the walk: the guard is held, and a thread that waits
    // for it spins, so the processor given to it is wasted. Under load the
    // walker came back only a whole round later, and a thread polling for an
    // answer held the guard nearly all the time (a send job waited minutes
    // for its mailer text while the interface thread spun to serve it).
  }
  return -1;
}

int RemoveThreadMessageEntry(void* thread, std::int32_t number) {
  // The emptiness test is made under the guard too: posters change the size.
  QueueGuard guard;
  auto& queue = GetApplicationThreads().Queue();
  if (queue.empty()) return -1;
  for (auto entry = queue.begin(); entry != queue.end(); ++entry) {
    if (entry->thread == thread && entry->number == number) {
      queue.erase(entry);
      break;
    }
  }
  return 1;
}

int RemoveThreadMessageAt(std::int32_t index) {
  QueueGuard guard;
  auto& queue = GetApplicationThreads().Queue();
  if (queue.empty() || index < 0 || static_cast<std::size_t>(index) >= queue.size()) return -1;
  queue.erase(queue.begin() + index);
  return 1;
}
