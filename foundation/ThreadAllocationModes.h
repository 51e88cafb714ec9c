#pragma once
// Which allocation kind serves each thread: per thread a stack of entries
// (the top one is the thread's current kind) and a default kind for every
// thread that has pushed nothing.
//
// The allocator asks this table on every allocation of every thread, so it
// holds everything in fixed arrays inside itself: a lookup never allocates,
// never takes a lock, and works before any static constructor has run. A
// stack deeper than the fixed entries goes on in storage of the C heap taken
// directly, never through operator new.
#include <atomic>
#include <cstdint>
#include <optional>

// The memory manager's allocation kinds (MemoryManager.h), by what each
// stands for; the values are the numbers the table stores and passes on.
enum AllocationKind : std::int32_t {
  kRunTimeHeapKind = 0,
  kProcessHeapKind = 1,
  kPrivateHeapKind = 2,
  kLocalMemoryKind = 3,
  kGlobalMemoryKind = 4,
  kVirtualMemoryKind = 5,
};

struct AllocationModeEntry {
  std::int32_t kind = 0;
  // For kind 2 the PrivateHeapQuota record that serves the thread; carried
  // unread for the other kinds.
  void* data = nullptr;
};

class ThreadAllocationModes {
 public:
  // Threads that may hold entries at the same time, and entries per thread
  // kept inside the table.
  static constexpr int kSlotCount = 256;
  static constexpr int kStackDepth = 32;
  static constexpr std::int32_t kNoKind = INT32_MIN;

  constexpr ThreadAllocationModes() = default;
  ThreadAllocationModes(const ThreadAllocationModes&) = delete;
  ThreadAllocationModes& operator=(const ThreadAllocationModes&) = delete;

  void SetDefaultKind(std::int32_t kind);
  // The calling thread's own default when it has one, else the default kind.
  std::int32_t GetDefaultKind() const;
  // Gives a thread (0: the calling thread) a default of its own; an existing
  // one stays.
  void SetThreadDefaultKind(std::int32_t kind, std::uint32_t threadId);
  // Empties every thread's stack.
  void Clear();

  // The calling thread's current kind (its top entry, else its default) and,
  // when it has an entry, that entry's data. The allocator's hot path.
  [[gnu::always_inline]] inline std::int32_t CurrentKind(void** data) const;

  // A push that succeeds is removed again by one pop, at any depth.
  bool Push(std::uint32_t threadId, std::int32_t kind, void* data);
  void Pop(std::uint32_t threadId);
  void Remove(std::uint32_t threadId);
  std::optional<AllocationModeEntry> Find(std::uint32_t threadId) const;

  // Frees the slots the calling thread holds; run when a thread ends.
  void ReleaseThread(std::uint32_t threadId);

  struct Slot {
    std::atomic<std::uint32_t> threadId{0};
    std::atomic<std::int32_t> topKind{kNoKind};
    std::atomic<void*> topData{nullptr};
    std::atomic<std::int32_t> threadDefault{kNoKind};
    std::atomic<bool> busy{false};  // guards the stack below
    std::int32_t depth = 0;
    // Pushes made when no storage could be had for their entries: they sit on
    // top of the stack, so pops spend them first. The kind stays the one below.
    std::int32_t overflow = 0;
    AllocationModeEntry entries[kStackDepth] = {};
    // Entries beyond kStackDepth; kept with the slot for the next thread.
    AllocationModeEntry* deeper = nullptr;
    std::int32_t deeperCapacity = 0;
  };

 private:
  Slot* FindSlot(std::uint32_t threadId) const;
  // FindSlot for a push or pop: the calling thread's own slot of the
  // process table comes from its remembered lookup, without a search.
  Slot* SlotToChange(std::uint32_t threadId) const;
  [[gnu::always_inline]] inline Slot* SlotOfCallingThread() const;
  // The process table's slot of the calling thread, searched afresh.
  Slot* RefreshSlotCache(std::uint32_t generation) const;
  Slot* ClaimSlot(std::uint32_t threadId);
  void FreeSlot(Slot* slot);

  std::atomic<std::int32_t> defaultKind_{0};
  std::atomic<bool> valid_{true};
  // Changes whenever a slot is claimed or freed, so threads know to look
  // their slot up again.
  std::atomic<std::uint32_t> generation_{1};
  std::atomic<bool> claiming_{false};
  mutable Slot slots_[kSlotCount];
};

namespace vellamora::detail {
// The process's table and, per thread, its slot there as last looked up: in
// the header so that the allocator's lookup is inlined into operator new.
extern constinit ThreadAllocationModes g_processModes;
struct SlotCache {
  ThreadAllocationModes::Slot* slot;
  std::uint32_t generation;  // of the table when the slot was looked up
};
extern constinit thread_local SlotCache t_slotCache;
}  // namespace vellamora::detail

// The process's table, consulted by the global operator new.
inline ThreadAllocationModes& ProcessAllocationModes() { return vellamora::detail::g_processModes; }
// ProcessAllocationModes().CurrentKind(data), in one call for the allocator.
[[gnu::always_inline]] inline std::int32_t ProcessAllocationKind(void** data) {
  return vellamora::detail::g_processModes.CurrentKind(data);
}

// The calling thread's slot in the process table, looked up again only when
// some thread claimed or freed a slot since.
inline ThreadAllocationModes::Slot* ThreadAllocationModes::SlotOfCallingThread() const {
  const std::uint32_t generation = generation_.load(std::memory_order_acquire);
  if (this != &vellamora::detail::g_processModes) [[unlikely]]
    return RefreshSlotCache(0);
  const vellamora::detail::SlotCache& cache = vellamora::detail::t_slotCache;
  if (cache.generation != generation) [[unlikely]]
    return RefreshSlotCache(generation);
  return cache.slot;
}

inline std::int32_t ThreadAllocationModes::CurrentKind(void** data) const {
  if (valid_.load(std::memory_order_relaxed)) [[likely]] {
    if (const Slot* slot = SlotOfCallingThread()) {
      const std::int32_t top = slot->topKind.load(std::memory_order_acquire);
      if (top != kNoKind) {
        if (data) *data = slot->topData.load(std::memory_order_relaxed);
        return top;
      }
      const std::int32_t own = slot->threadDefault.load(std::memory_order_relaxed);
      if (own != kNoKind) return own;
    }
  }
  return defaultKind_.load(std::memory_order_relaxed);
}

// Every caller passes its own thread id (vellamora::CurrentThreadId()).
// A push fails only for thread id 0 or when every slot is taken by other
// threads; a caller pops exactly when its push succeeded.
bool PushThreadAllocationMode(ThreadAllocationModes& table, std::uint32_t threadId, std::int32_t kind, void* data);
// Removes the top entry; nothing when the thread has none.
void PopThreadAllocationMode(ThreadAllocationModes& table, std::uint32_t threadId);
// Erases the thread's whole stack: it allocates with the default kind again.
void RemoveThreadAllocationModes(ThreadAllocationModes& table, std::uint32_t threadId);
// The thread's top entry; none for thread id 0 or an empty stack.
std::optional<AllocationModeEntry> FindThreadAllocationMode(const ThreadAllocationModes& table, std::uint32_t threadId);
