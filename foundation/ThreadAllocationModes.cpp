/*
 * Keeps a stack of allocation modes, each a kind with its data, for each thread that uses one, in
 * a table of slots. A push or a thread default claims a slot; entries beyond the slot's fixed ones
 * go to a block that grows. The top entry is also published in two atomics after each change. A
 * slot's busy flag guards its stack and claiming_ guards the handing out of slots; no function
 * here holds both at once. Claiming or freeing a slot moves a generation number, which tells
 * threads that their cached slot of the process-wide table may be out of date.
 */
#include "foundation/ThreadAllocationModes.h"

#include <sched.h>

#include "platform/CurrentThread.h"
#include "platform/HeapBackends.h"

namespace vellamora::detail {

// Constant-initialised, so the table is usable even by code that runs before dynamic
// initialisation.
constinit ThreadAllocationModes g_processModes;
constinit thread_local SlotCache t_slotCache = {nullptr, 0};

}  // namespace vellamora::detail

namespace {

using vellamora::detail::g_processModes;
using vellamora::detail::t_slotCache;

// A short spin on a flag; its holders never allocate and never block.
class SpinGuard {
 public:
  // The acquire here pairs with the release in the destructor, so a holder sees what the one
  // before wrote. The flag is not recursive: taking it twice in one thread would spin forever.
  explicit SpinGuard(std::atomic<bool>& flag) : flag_(flag) {
    while (flag_.exchange(true, std::memory_order_acquire)) sched_yield();
  }
  ~SpinGuard() { flag_.store(false, std::memory_order_release); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// Frees the slots a thread claimed once the thread ends, so that thread ids
// the kernel hands out again start clean and the slots do not run out.
struct ThreadSlotRelease {
  // Plain pointers, so a table must outlive the threads that remembered it.
  ThreadAllocationModes* tables[4] = {};
  ~ThreadSlotRelease() {
    const std::uint32_t self = vellamora::CurrentThreadId();
    for (ThreadAllocationModes* table : tables)
      if (table) table->ReleaseThread(self);
    // Drops the pointer to a slot that may have been given back just above.
    t_slotCache = {nullptr, 0};
  }
  void Remember(ThreadAllocationModes* table) {
    // Places fill from the front, so the first null one means the table is not yet remembered.
    for (ThreadAllocationModes*& place : tables) {
      if (place == table) return;
      if (!place) {
        place = table;
        return;
      }
    }
  }
};

void ReleaseWhenThreadEnds(ThreadAllocationModes* table) {
  // Built at a thread's first claim, which also arranges for its destructor to run when that
  // thread ends.
  thread_local ThreadSlotRelease release;
  release.Remember(table);
}

// The index must be below the depth, or be the place a push has just made room for. Index
// kStackDepth is deeper[0].
AllocationModeEntry& EntryAt(ThreadAllocationModes::Slot& slot, std::int32_t index) {
  if (index < ThreadAllocationModes::kStackDepth) return slot.entries[index];
  return slot.deeper[index - ThreadAllocationModes::kStackDepth];
}

// Room for one more entry beyond the fixed ones; false when the C heap has none.
bool MakeRoomForPush(ThreadAllocationModes::Slot& slot) {
  // The number of entries the block must hold after the push: 1 when the depth is exactly
  // kStackDepth.
  const std::int32_t needed = slot.depth + 1 - ThreadAllocationModes::kStackDepth;
  if (needed <= slot.deeperCapacity) return true;
  const std::int32_t capacity = slot.deeperCapacity == 0 ? ThreadAllocationModes::kStackDepth : 2 * slot.deeperCapacity;
  void* grown = vellamora::heap::RawReallocate(0, slot.deeper, sizeof(AllocationModeEntry) * slot.deeperCapacity,
                                               sizeof(AllocationModeEntry) * capacity);
  // The slot's pointer and capacity change on success only.
  if (!grown) return false;
  slot.deeper = static_cast<AllocationModeEntry*>(grown);
  slot.deeperCapacity = capacity;
  return true;
}

// The caller holds the busy flag. The data is stored before the kind, whose release store lets a
// reader that acquires this kind also see data at least as new.
void SetTop(ThreadAllocationModes::Slot& slot) {
  if (slot.depth == 0) {
    slot.topData.store(nullptr, std::memory_order_relaxed);
    slot.topKind.store(ThreadAllocationModes::kNoKind, std::memory_order_release);
    return;
  }
  const AllocationModeEntry& top = EntryAt(slot, slot.depth - 1);
  slot.topData.store(top.data, std::memory_order_relaxed);
  slot.topKind.store(top.kind, std::memory_order_release);
}

}  // namespace

ThreadAllocationModes::Slot* ThreadAllocationModes::RefreshSlotCache(std::uint32_t generation) const {
  // The thread's one cache entry serves the process-wide table; other tables are searched on each
  // call.
  if (this != &g_processModes) return FindSlot(vellamora::CurrentThreadId());
  // The generation was read before the search: a claim made meanwhile
  // changes it again and the next lookup searches once more.
  t_slotCache.slot = FindSlot(vellamora::CurrentThreadId());
  t_slotCache.generation = generation;
  return t_slotCache.slot;
}

void ThreadAllocationModes::SetDefaultKind(std::int32_t kind) { defaultKind_.store(kind, std::memory_order_relaxed); }

std::int32_t ThreadAllocationModes::GetDefaultKind() const {
  // A default set for the thread goes before the table's; kNoKind means it has none.
  if (const Slot* slot = SlotOfCallingThread()) {
    const std::int32_t own = slot->threadDefault.load(std::memory_order_relaxed);
    if (own != kNoKind) return own;
  }
  return defaultKind_.load(std::memory_order_relaxed);
}

void ThreadAllocationModes::SetThreadDefaultKind(std::int32_t kind, std::uint32_t threadId) {
  if (threadId == 0) threadId = vellamora::CurrentThreadId();
  Slot* slot = FindSlot(threadId);
  if (!slot) slot = ClaimSlot(threadId);
  if (!slot) return;
  std::int32_t none = kNoKind;
  // Stores the kind only while none is set, so the first default wins and later calls change
  // nothing until ReleaseThread resets it.
  slot->threadDefault.compare_exchange_strong(none, kind, std::memory_order_relaxed);
}

// Empties the stacks but leaves slots claimed, thread defaults set and grown blocks in place for
// later pushes.
void ThreadAllocationModes::Clear() {
  for (Slot& slot : slots_) {
    SpinGuard guard(slot.busy);
    slot.depth = 0;
    slot.overflow = 0;
    SetTop(slot);
  }
}


ThreadAllocationModes::Slot* ThreadAllocationModes::SlotToChange(std::uint32_t threadId) const {
  if (this == &g_processModes && threadId == vellamora::CurrentThreadId()) {
    Slot* slot = SlotOfCallingThread();
    // The owner is checked again, as the cached slot may no longer belong to this thread.
    if (slot && slot->threadId.load(std::memory_order_acquire) == threadId) return slot;
  }
  return FindSlot(threadId);
}

// True also when the entry could not be stored and was merely counted, so the caller owes a pop in
// that case too.
bool ThreadAllocationModes::Push(std::uint32_t threadId, std::int32_t kind, void* data) {
  if (threadId == 0) return false;
  Slot* slot = SlotToChange(threadId);
  if (!slot) slot = ClaimSlot(threadId);
  if (!slot) return false;
  SpinGuard guard(slot->busy);
  // Once a push could not be stored, later ones count too, so that the pops
  // that match them come first.
  if (slot->overflow > 0 || (slot->depth >= kStackDepth && !MakeRoomForPush(*slot))) {
    ++slot->overflow;
    return true;
  }
  EntryAt(*slot, slot->depth++) = {kind, data};
  SetTop(*slot);
  return true;
}

void ThreadAllocationModes::Pop(std::uint32_t threadId) {
  Slot* slot = SlotToChange(threadId);
  if (!slot) return;
  SpinGuard guard(slot->busy);
  // Counted pushes are the newest, so they are undone first: after two of them, two pops leave the
  // stored stack alone and the third takes its top.
  if (slot->overflow > 0) {
    --slot->overflow;
    return;
  }
  if (slot->depth == 0) return;
  --slot->depth;
  SetTop(*slot);
}

void ThreadAllocationModes::Remove(std::uint32_t threadId) {
  Slot* slot = FindSlot(threadId);
  if (!slot) return;
  {
    // The stack is emptied before the slot is freed, so the next owner starts with none. The scope
    // ends the guard before FreeSlot takes claiming_.
    SpinGuard guard(slot->busy);
    slot->depth = 0;
    slot->overflow = 0;
    SetTop(*slot);
  }
  // A thread with a default of its own keeps its slot for it.
  if (slot->threadDefault.load(std::memory_order_relaxed) == kNoKind) FreeSlot(slot);
}

std::optional<AllocationModeEntry> ThreadAllocationModes::Find(std::uint32_t threadId) const {
  if (threadId == 0 || !valid_.load(std::memory_order_relaxed)) return std::nullopt;
  Slot* slot = FindSlot(threadId);
  if (!slot) return std::nullopt;
  SpinGuard guard(slot->busy);
  if (slot->depth == 0) return std::nullopt;
  // Returns a copy made under the flag, since a later push may overwrite the entry or move the
  // block. Pushes that were only counted do not show here.
  return EntryAt(*slot, slot->depth - 1);
}

// Unlike Remove, this also drops the thread's default, so the slot is freed in any case.
void ThreadAllocationModes::ReleaseThread(std::uint32_t threadId) {
  if (Slot* slot = FindSlot(threadId)) {
    {
      SpinGuard guard(slot->busy);
      slot->depth = 0;
      slot->overflow = 0;
      SetTop(*slot);
    }
    slot->threadDefault.store(kNoKind, std::memory_order_relaxed);
    FreeSlot(slot);
  }
}

// Searches without a flag; the acquire pairs with the release store of a claim. Id 0 marks a free
// slot and would match one.
ThreadAllocationModes::Slot* ThreadAllocationModes::FindSlot(std::uint32_t threadId) const {
  for (Slot& slot : slots_)
    if (slot.threadId.load(std::memory_order_acquire) == threadId) return &slot;
  return nullptr;
}


ThreadAllocationModes::Slot* ThreadAllocationModes::ClaimSlot(std::uint32_t threadId) {
  Slot* claimed = nullptr;
  {
    SpinGuard guard(claiming_);
    // Searched again under the flag, as another thread may have claimed a slot for this id since
    // the caller looked; without this one id could own two. A full table leaves claimed null.
    claimed = FindSlot(threadId);
    if (!claimed) {
      for (Slot& slot : slots_) {
        if (slot.threadId.load(std::memory_order_relaxed) == 0) {
          slot.threadId.store(threadId, std::memory_order_release);
          claimed = &slot;
          // Makes cached results stale, including a cached null of the thread that now has a slot.
          generation_.fetch_add(1, std::memory_order_acq_rel);
          break;
        }
      }
    }
  }
  // Done after claiming_ is released, because setting up the thread_local object may allocate. The
  // hook runs at the calling thread's end, so it is set only for that thread's own slot.
  if (claimed && threadId == vellamora::CurrentThreadId()) ReleaseWhenThreadEnds(this);
  return claimed;
}

// The caller must have emptied the stack and the default: once the id is 0, another thread can
// claim the slot.
void ThreadAllocationModes::FreeSlot(Slot* slot) {
  SpinGuard guard(claiming_);
  slot->threadId.store(0, std::memory_order_release);
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

bool PushThreadAllocationMode(ThreadAllocationModes& table, std::uint32_t threadId, std::int32_t kind, void* data) {
  return table.Push(threadId, kind, data);
}

void PopThreadAllocationMode(ThreadAllocationModes& table, std::uint32_t threadId) { table.Pop(threadId); }

void RemoveThreadAllocationModes(ThreadAllocationModes& table, std::uint32_t threadId) { table.Remove(threadId); }

std::optional<AllocationModeEntry> FindThreadAllocationMode(const ThreadAllocationModes& table,
                                                            std::uint32_t threadId) {
  return table.Find(threadId);
}
