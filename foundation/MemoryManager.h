#pragma once
// The program's memory manager. The global operator new and delete of the
// whole process (the program's own code, the C++ library, the window toolkit)
// go through it: each request is served by the calling thread's allocation
// kind (ThreadAllocationModes), and each block carries a small header with
// the kind that made it, so it is always released by that kind, whichever
// thread frees it.
//
// Kinds: 0 C heap; 1 zeroed C heap; 2 zeroed C heap accounted to the
// PrivateHeapQuota record of the thread's entry, with its quota; 3 and 4 C
// heap; 5 private read/write page mappings (never executable).
//
// Modes: 0 the calling thread's current kind; 1 the kind given; any other
// mode kind 2.
#include <atomic>
#include <cstddef>
#include <cstdint>

// The record behind kind 2. Whoever pushes kind 2 supplies it (as the entry's
// data) and keeps it alive as long as any block it served is alive.
struct PrivateHeapQuota {
  // Non-null once the accounting heap is live; a null heap serves nothing.
  void* heap = nullptr;
  // Makes the heap at the first allocation when the quota is above 0.
  bool createOnFirstUse = true;
  std::uint64_t quota = 0;
  std::uint64_t bytesInUse = 0;
  // Chooses the wording of the refusal when the quota would be exceeded (0 or 1).
  std::int32_t quotaMessage = 0;
  std::uint64_t liveBlocks = 0;
  std::int32_t allocationsMade = 0;
  std::int32_t freesMade = 0;
  std::uint64_t bytesEverAllocated = 0;
  // Guards the counters against threads allocating and freeing at once.
  std::atomic<bool> busy{false};
};

// A request that kind 2 refused because it would take its heap past the
// quota: the record's choice of wording (its quotaMessage) and the text that
// tells the user.
struct QuotaRefusal {
  std::int32_t quotaMessage = 0;
  const wchar_t* text = nullptr;
};
// Told of each refusal at the moment it happens, on the refused thread, whose
// allocations come from the C heap meanwhile. The program's windows install
// the one that shows the user the box; null (the start) tells no one.
using QuotaRefusalReporter = void (*)(const QuotaRefusal& refusal);
void InstallQuotaRefusalReporter(QuotaRefusalReporter reporter);
QuotaRefusalReporter GetQuotaRefusalReporter();

// A block of at least `bytes` from the chosen kind, or null.
void* XAllocate(std::uint64_t bytes, std::int32_t mode, std::int32_t kind);
// Resizes a block within the kind that made it; null (the block untouched) on
// failure. A null block is allocated: with kind 2 when privateHeap is
// nonzero, else with the calling thread's current kind.
void* XReallocate(void* block, std::uint64_t bytes, std::int32_t privateHeap);
// Releases a block by the kind that made it, whatever mode and kind are
// passed; a null block or one this manager did not make is left alone.
// Always true.
bool XFree(void* block, std::int32_t mode, std::int32_t kind);

// The kind that made a block of this manager, -1 for anything else.
std::int32_t AllocationKindOf(const void* block);
// The kind that mode 0 would use on the calling thread now.
std::int32_t CurrentAllocationKind();

// Counters of the global new and delete. Updated without a lock, so under
// concurrency they are close, not exact.
struct AllocationCounters {
  std::int64_t allocations = 0;
  std::int64_t frees = 0;
  std::int64_t liveBlocks = 0;
  std::int64_t bytesRequested = 0;
};
void AllocationStatistics(bool isAllocation, std::uint64_t bytes);
AllocationCounters GetAllocationStatistics();

// Reads the pointer stored at the address and gives false for null, the
// debug fill patterns, values up to 0x12F and addresses that cannot be read;
// a null address holds no pointer and gives false as well.
bool IsValidPointerAt(const void* const* address);
template <class T>
bool IsValidPointer(T* const* address) {
  if (address == nullptr) return false;
  const void* pointer = *address;
  return IsValidPointerAt(&pointer);
}
// The value tests of IsValidPointer alone, without asking the system: for a
// pointer this program allocated and holds itself, which is readable when
// it passes them (a table's cells, dropped a million at a time).
bool IsValidOwnedPointer(const void* pointer);

// Throws std::bad_alloc when the pointer fails IsValidPointer: the helper
// library's answer to a bad argument.
void RequireValidPointer(const void* pointer);

// True when the process cannot read the byte at the address. Probed without
// signals: the kernel refuses to copy from an unreadable address.
bool IsUnreadableAddress(const void* address);

// Working sets and token privileges do not exist on this platform: there is
// nothing to widen or enable, and both say so by returning false.
bool ExpandWorkingSet();
bool EnableTokenPrivilege(void* token, const wchar_t* privilegeName, std::int32_t enable);

// Total physical memory in bytes and the page size.
void GetTotalPhysicalMemory(std::uint64_t& bytes);
void GetSystemPageSize(std::uint32_t& bytes);

// Lock kind 5 of the lock manager, when there is one.
void EnterAllocationLock();
void LeaveAllocationLock();
