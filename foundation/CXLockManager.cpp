/*
 * Puts several locking schemes behind one pair of calls, Lock and Unlock, chosen by kind: two
 * re-entrant locks, a counting semaphore, an exclusive lock that favours low slots, and a queue
 * per slot. Init has to give a slot count first, since with 0 slots both calls return without
 * locking. The semaphore, exclusive and queue schemes are plain state under one mutex, which is
 * held only while that state is read or changed, not for as long as the caller owns the lock.
 * XLockGuard uses the manager published through SetLockManager.
 */
#include "foundation/CXLockManager.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/CurrentThread.h"

namespace {

constexpr int kQueuePlaces = 4;

// A lock its holder may take again, which ignores a release by any thread
// that does not hold it.
class OwnedRecursiveLock {
 public:
  // owner_ can equal self only if this same thread stored it, so a relaxed read is enough and only
  // the holder touches depth_. After two nested calls the mutex opens at the second Unlock. The id
  // must not be 0, which marks the lock as free.
  void Lock(std::uint32_t self) {
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  void Unlock(std::uint32_t self) {
    if (owner_.load(std::memory_order_relaxed) != self) return;
    if (--depth_ > 0) return;
    // Cleared before the mutex opens; the other way round this could wipe out the id the next
    // holder has just stored.
    owner_.store(0, std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::uint32_t> owner_{0};
  int depth_ = 0;
};

}  // namespace

struct CXLockManager::State {
  OwnedRecursiveLock mutexLock;     // kind 0
  OwnedRecursiveLock criticalLock;  // kind 5

  // Everything below is the slot bookkeeping of kinds 1 to 4, changed only
  // under this mutex.
  mutable std::mutex bookkeeping;
  std::condition_variable changed;  // semaphore units returned or a queue moved
  std::atomic<std::int32_t> slotCount{0};
  CXThreadList* threadList = nullptr;
  std::int32_t semaphoreUnits = 0;
  std::int32_t semaphoreMaximum = 0;
  std::uint32_t ownerThread = 0;
  std::int32_t holdCount = 0;
  // The holder's slot; the slot count stands for no slot.
  std::int32_t ownerSlot = 0;
  std::int32_t requesterCount = 0;
  // The vectors from here on have one entry per slot and change size together in Resize.
  std::vector<std::uint32_t> slotThread;
  std::vector<std::uint8_t> wanting;
  std::vector<std::uint32_t> requester;
  // Kind 3: per slot up to four queued threads, the first holding the lock
  // (`queueDepth` times over), the others waiting in turn.
  std::vector<std::int32_t> queueCount;
  std::vector<std::array<std::uint32_t, kQueuePlaces>> queue;
  std::vector<std::uint8_t> queueBusy;
  std::vector<std::int32_t> queueDepth;

  // The slot count means "not found". With slots {7, 0, 9}, id 9 gives 2 and id 5 gives 3; id 0
  // also gives 3, because 0 marks an empty slot and must not match one.
  std::int32_t SlotOf(std::uint32_t threadId) const {
    const std::int32_t count = static_cast<std::int32_t>(slotThread.size());
    if (threadId == 0) return count;
    for (std::int32_t slot = 0; slot < count; ++slot)
      if (slotThread[slot] == threadId) return slot;
    return count;
  }

  // Counted afresh, so a holder that asks again is not counted twice.
  void RecountRequesters() {
    requesterCount = 0;
    for (std::uint32_t id : requester)
      if (id != 0) ++requesterCount;
  }

  // Whether a slotted thread that comes before `slot` waits for kinds 2 and 4.
  bool EarlierSlotWaits(std::int32_t slot) const {
    // A thread without a slot passes the slot count, so every slotted thread that waits goes
    // before it.
    const std::int32_t count = static_cast<std::int32_t>(requester.size());
    for (std::int32_t other = 0; other < slot && other < count; ++other)
      if (requester[other] != 0) return true;
    return false;
  }

  // Existing entries keep their values and new ones start at 0. Shrinking drops the entries at the
  // end, including any requesters, hence the recount.
  void Resize(std::int32_t count) {
    const auto size = static_cast<std::size_t>(count);
    slotThread.resize(size, 0);
    wanting.resize(size, 0);
    requester.resize(size, 0);
    queueCount.resize(size, 0);
    queue.resize(size, std::array<std::uint32_t, kQueuePlaces>{});
    queueBusy.resize(size, 0);
    queueDepth.resize(size, 0);
    RecountRequesters();
  }

  void LockSemaphore() {
    std::unique_lock lock(bookkeeping);
    // The condition is shared with the queues of kind 3, so a wake-up may not concern the
    // semaphore and the count is tested again.
    changed.wait(lock, [this] { return semaphoreUnits > 0; });
    --semaphoreUnits;
  }

  void UnlockSemaphore() {
    std::lock_guard lock(bookkeeping);
    // A surplus release is dropped: with a maximum of 3 and 3 units free, the count stays 3.
    if (semaphoreUnits >= semaphoreMaximum) return;
    ++semaphoreUnits;
    changed.notify_all();
  }

  void LockExclusive(std::uint32_t self) {
    std::unique_lock lock(bookkeeping);
    const std::int32_t slot = SlotOf(self);
    const std::int32_t count = static_cast<std::int32_t>(slotThread.size());
    if (slot < count) {
      wanting[slot] = 1;
      // Entered before the wait, so that later slots see it and hold back. If slots 0 and 2 both
      // wait, slot 2 keeps yielding until slot 0 has taken and released the lock.
      requester[slot] = self;
      RecountRequesters();
    }
    // Must come before the loop, or a holder asking again would wait for itself.
    if (ownerThread == self) {
      ++holdCount;
      return;
    }
    // Free, and nobody with an earlier slot waits: ours. Otherwise give the
    // processor away and look again.
    while (ownerThread != 0 || EarlierSlotWaits(slot)) {
      // The mutex has to open here, or the holder could not get into UnlockExclusive.
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
    ownerThread = self;
    ownerSlot = slot;
    holdCount = 1;
  }

  void UnlockExclusive(std::uint32_t self) {
    std::lock_guard lock(bookkeeping);
    // The owner test comes first, so a thread that does not hold the lock never lowers the count.
    if (ownerThread != self || --holdCount > 0) return;
    const std::int32_t slot = SlotOf(self);
    if (slot < static_cast<std::int32_t>(slotThread.size())) {
      wanting[slot] = 0;
      // This lets later slots pass EarlierSlotWaits. No notification is needed, as the waiters
      // poll.
      requester[slot] = 0;
      RecountRequesters();
    }
    ownerSlot = static_cast<std::int32_t>(slotThread.size());
    ownerThread = 0;
  }

  void LockQueue(std::uint32_t self, std::uint32_t slotOwner) {
    std::unique_lock lock(bookkeeping);
    std::int32_t slot = SlotOf(slotOwner);
    // A thread id without a slot has no queue: the call returns without locking, and UnlockQueue
    // returns for it just the same.
    if (slot >= static_cast<std::int32_t>(slotThread.size())) return;
    if (queueCount[slot] > 0 && queue[slot][0] == self) {
      ++queueDepth[slot];
      return;
    }
    // A full queue admits the next thread only when a place comes free, so
    // the lock excludes however many threads ask.
    changed.wait(lock, [&] {
      // Looked up again at each wake-up, because the slots may have been resized or reassigned
      // while the wait had the mutex open.
      slot = SlotOf(slotOwner);
      return slot >= static_cast<std::int32_t>(slotThread.size()) || queueCount[slot] < kQueuePlaces;
    });
    if (slot >= static_cast<std::int32_t>(slotThread.size())) return;
    // The count doubles as the index of the next free place; the wait above keeps it at 3 or less.
    queue[slot][queueCount[slot]++] = self;
    queueBusy[slot] = 1;
    changed.wait(lock, [&] {
      slot = SlotOf(slotOwner);
      return slot >= static_cast<std::int32_t>(slotThread.size()) || queue[slot][0] == self;
    });
    if (slot < static_cast<std::int32_t>(slotThread.size())) queueDepth[slot] = 1;
  }

  void UnlockQueue(std::uint32_t self, std::uint32_t slotOwner) {
    std::lock_guard lock(bookkeeping);
    const std::int32_t slot = SlotOf(slotOwner);
    if (slot >= static_cast<std::int32_t>(slotThread.size())) return;
    if (queueCount[slot] < 1 || queue[slot][0] != self) return;
    if (--queueDepth[slot] > 0) return;
    auto& places = queue[slot];
    // Moves the waiters up: {A, B, C, 0} becomes {B, C, 0, 0}, and B's wait ends when it finds
    // itself in the first place.
    for (int place = 0; place + 1 < kQueuePlaces; ++place) places[place] = places[place + 1];
    places[kQueuePlaces - 1] = 0;
    if (--queueCount[slot] == 0) {
      queueBusy[slot] = 0;
      places[0] = 0;
    }
    // Wakes all, since both the next in line and threads waiting for a free place sleep on this
    // condition.
    changed.notify_all();
  }
};

CXLockManager::CXLockManager() : state_(new State) {}
CXLockManager::~CXLockManager() { delete state_; }

CXLockManager* CXLockManager::Init(std::int32_t slotCount, CXThreadList* threadList) {
  // A negative count becomes 0, which turns locking off; ResizeSlots ignores a negative count
  // instead.
  if (slotCount < 0) slotCount = 0;
  {
    std::lock_guard lock(state_->bookkeeping);
    state_->semaphoreUnits = slotCount;
    state_->semaphoreMaximum = slotCount;
    state_->threadList = threadList;
    state_->Resize(slotCount);
    state_->ownerSlot = slotCount;
  }
  // Stored last, with release, so a thread that reads the new count in Lock finds the tables
  // already set up.
  state_->slotCount.store(slotCount, std::memory_order_release);
  return this;
}

std::int32_t CXLockManager::SlotCount() const { return state_->slotCount.load(std::memory_order_acquire); }

std::int32_t CXLockManager::FindOwnSlot() const {
  std::lock_guard lock(state_->bookkeeping);
  return state_->SlotOf(vellamora::CurrentThreadId());
}

// Returns the slot on success and the slot count for one out of range. Thread id 0 empties the
// slot.
std::int32_t CXLockManager::SetSlotThread(std::int32_t slot, std::uint32_t threadId) {
  std::lock_guard lock(state_->bookkeeping);
  const auto count = static_cast<std::int32_t>(state_->slotThread.size());
  if (slot < 0 || slot >= count) return count;
  state_->slotThread[slot] = threadId;
  return slot;
}

std::uint32_t CXLockManager::GetSlotThread(std::int32_t slot) const {
  std::lock_guard lock(state_->bookkeeping);
  const auto count = static_cast<std::int32_t>(state_->slotThread.size());
  if (slot < 0 || slot >= count) return static_cast<std::uint32_t>(count);
  return state_->slotThread[slot];
}

void CXLockManager::ResizeSlots(std::int32_t slotCount) {
  if (slotCount < 0) return;
  {
    std::lock_guard lock(state_->bookkeeping);
    const auto oldCount = static_cast<std::int32_t>(state_->slotThread.size());
    state_->Resize(slotCount);
    // The mark for "no slot" moves with the size: going from 4 to 6 slots, an old 4 must become 6,
    // or it would name a real slot.
    if (state_->ownerSlot >= oldCount || state_->ownerSlot >= slotCount) state_->ownerSlot = slotCount;
    // Threads queued at a slot that is gone must wake to notice it and leave.
    state_->changed.notify_all();
  }
  state_->slotCount.store(slotCount, std::memory_order_release);
}

CXThreadList* CXLockManager::ThreadList() const {
  std::lock_guard lock(state_->bookkeeping);
  return state_->threadList;
}

std::uint32_t CXLockManager::OwnerThread() const {
  std::lock_guard lock(state_->bookkeeping);
  return state_->ownerThread;
}

std::int32_t CXLockManager::RequesterCount() const {
  std::lock_guard lock(state_->bookkeeping);
  return state_->requesterCount;
}

// threadId matters only for kind 3, where it picks whose slot's queue to join; 0 means the
// caller's own. Unknown kinds do nothing.
void CXLockManager::Lock(std::uint32_t kind, std::uint32_t threadId) {
  if (SlotCount() == 0) return;
  const std::uint32_t self = vellamora::CurrentThreadId();
  switch (kind) {
    case 0: state_->mutexLock.Lock(self); break;
    case 1: state_->LockSemaphore(); break;
    case 2:
    case 4: state_->LockExclusive(self); break;
    case 3: state_->LockQueue(self, threadId ? threadId : self); break;
    case 5: state_->criticalLock.Lock(self); break;
    default: break;
  }
}

// Needs the kind and threadId given to Lock. A semaphore unit has no holder, so any thread may
// return one; the other kinds ignore a thread that does not hold the lock.
void CXLockManager::Unlock(std::uint32_t kind, std::uint32_t threadId) {
  if (SlotCount() == 0) return;
  const std::uint32_t self = vellamora::CurrentThreadId();
  switch (kind) {
    case 0: state_->mutexLock.Unlock(self); break;
    case 1: state_->UnlockSemaphore(); break;
    case 2:
    case 4: state_->UnlockExclusive(self); break;
    case 3: state_->UnlockQueue(self, threadId ? threadId : self); break;
    case 5: state_->criticalLock.Unlock(self); break;
    default: break;
  }
}

namespace {
std::atomic<CXLockManager*> g_lockManager{nullptr};
}

// Pairs with the release store below, so a reader of the pointer also sees what was written to the
// manager before it was published.
CXLockManager* GetLockManager() { return g_lockManager.load(std::memory_order_acquire); }
void SetLockManager(CXLockManager* manager) { g_lockManager.store(manager, std::memory_order_release); }

// The manager is remembered, so the destructor unlocks the same one even if SetLockManager has
// changed it meanwhile. It must outlive the guard.
XLockGuard::XLockGuard(std::uint32_t kind) : manager_(GetLockManager()), kind_(kind) {
  if (manager_) manager_->Lock(kind_);
}

XLockGuard::~XLockGuard() {
  if (manager_) manager_->Unlock(kind_);
}
