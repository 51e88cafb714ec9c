#include "foundation/MemoryManager.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "foundation/CXLockManager.h"
#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"
#include "platform/HeapBackends.h"

// Referenced by a linker option of vellamora_core so that this file, and with
// it the replacement operator new and delete, is linked into every program
// and test even when nothing else names it.
extern "C" const char vellamora_allocator_anchor = 0;

namespace {

constexpr std::uint16_t kBlockMagic = 0x564D;
constexpr std::uint16_t kFreedMagic = 0xDEAD;
constexpr std::size_t kDefaultAlignment = 16;

// In front of every block. For kind 2 the record that accounts for the block
// sits at the start of the storage, before the header.
struct BlockHeader {
  std::uint16_t magic;
  std::uint16_t kind;
  std::uint32_t offset;  // from the start of the storage to the block
  std::uint64_t size;    // bytes asked for
};
static_assert(sizeof(BlockHeader) == kDefaultAlignment);

constexpr std::size_t kHeaderBytes = sizeof(BlockHeader);
constexpr std::size_t kQuotaHeaderBytes = 2 * kHeaderBytes;
constexpr int kAttempts = 3;

BlockHeader* HeaderOf(const void* block) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - kHeaderBytes);
}
char* StorageOf(const void* block, const BlockHeader& header) {
  return const_cast<char*>(static_cast<const char*>(block)) - header.offset;
}
PrivateHeapQuota*& QuotaRecordAt(char* storage) { return *reinterpret_cast<PrivateHeapQuota**>(storage); }

// Storage bytes behind a block, for the heaps that need the size to release it.
std::size_t StorageBytes(const BlockHeader& header) { return header.offset + header.size; }

// Pages of an over-aligned mapping past the block are returned at once, so
// that releasing the block's own span releases everything.
void TrimMappingTail(char* storage, std::size_t used, std::size_t total) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t keep = (used + page - 1) / page * page;
  const std::size_t mapped = (total + page - 1) / page * page;
  if (mapped > keep) vellamora::heap::RawFree(5, storage + keep, mapped - keep);
}

// Set while this thread reports a refusal, so that the report's own
// allocations do not come back to the exhausted quota.
constinit thread_local bool t_reportingRefusal = false;

constinit std::atomic<QuotaRefusalReporter> g_quotaRefusalReporter{nullptr};

class QuotaLock {
 public:
  explicit QuotaLock(PrivateHeapQuota& record) : record_(record) {
    while (record_.busy.exchange(true, std::memory_order_acquire)) sched_yield();
  }
  ~QuotaLock() { record_.busy.store(false, std::memory_order_release); }
  QuotaLock(const QuotaLock&) = delete;
  QuotaLock& operator=(const QuotaLock&) = delete;

 private:
  PrivateHeapQuota& record_;
};

struct Choice {
  std::int32_t kind;
  PrivateHeapQuota* record;
};

[[gnu::always_inline]] inline Choice ChooseKind(std::int32_t mode, std::int32_t kind) {
  void* data = nullptr;
  std::int32_t current = ProcessAllocationKind(&data);
  if (current == 2 && t_reportingRefusal) current = 0;
  const std::int32_t chosen = mode == 0 ? current : mode == 1 ? kind : 2;
  // Kind 2 is served by the record of the thread's entry when that entry is kind 2.
  PrivateHeapQuota* record = (chosen == 2 && current == 2) ? static_cast<PrivateHeapQuota*>(data) : nullptr;
  return {chosen, record};
}

bool FailsPointerValueTests(std::uintptr_t value) {
  if (value <= 0x12F) return true;
  // Debug fill patterns and the markers of freed or guard memory.
  static constexpr std::uint64_t kPatterns[] = {
      0xFEEEEEEEFEEEEEEEull, 0xCDCDCDCDCDCDCDCDull, 0xCCCCCCCCCCCCCCCCull, 0xFDFDFDFDFDFDFDFDull, 0xABABABABABABABABull,
      0xEDEDEDEDEDEDEDEDull, 0xBFBFBFBFBFBFBFBFull, 0xDDDDDDDDDDDDDDDDull, 0xFEEEFEEEFEEEFEEEull, 0xFFFFFFFF00000000ull,
      0x00000000FDFDFDFDull, 0x0000DDDDFDFDFDFDull, 0xDDDDDDDDFDFDFDFDull, 0x0111011101110111ull};
  for (std::uint64_t pattern : kPatterns)
    if (static_cast<std::uint64_t>(value) == pattern) return true;
  return false;
}

// Every block of this manager starts on a 16-byte boundary in user space,
// which no debug fill pattern or small value does: the cheap test for
// pointers handed back to be freed.
bool CouldBeOurBlock(const void* block) {
  const auto value = reinterpret_cast<std::uintptr_t>(block);
  return value > 0x12F && (value & (kDefaultAlignment - 1)) == 0 && value < 0x0000800000000000ull;
}

void ReportQuotaRefusal(std::int32_t quotaMessage) {
  const QuotaRefusalReporter reporter = g_quotaRefusalReporter.load(std::memory_order_acquire);
  if (!reporter) return;
  t_reportingRefusal = true;
  try {
    const wchar_t* text = quotaMessage == 1 ? L"Операция требует больше памяти, чем ей отведено. Она прервана."
                                            : L"Исчерпан лимит памяти. Закройте лишние окна и повторите действие.";
    reporter(QuotaRefusal{quotaMessage, text});
  } catch (...) {
    // The report is a courtesy; the caller learns of the refusal from the null result.
  }
  t_reportingRefusal = false;
}

// Admits `bytes` more to the record's quota, or reports the refusal and refuses.
bool AdmitToQuota(PrivateHeapQuota& record, std::uint64_t bytes) {
  std::int32_t quotaMessage = 0;
  {
    QuotaLock lock(record);
    if (!record.heap && record.createOnFirstUse && record.quota > 0) record.heap = &record;
    if (!record.heap) return false;
    // The request itself counts: a block never takes the heap past its quota.
    if (record.bytesInUse <= record.quota && bytes <= record.quota - record.bytesInUse) {
      record.bytesInUse += bytes;
      return true;
    }
    quotaMessage = record.quotaMessage;
  }
  ReportQuotaRefusal(quotaMessage);
  return false;
}

void ReturnToQuota(PrivateHeapQuota& record, std::uint64_t bytes) {
  QuotaLock lock(record);
  record.bytesInUse -= bytes < record.bytesInUse ? bytes : record.bytesInUse;
}

bool AddOverflows(std::size_t a, std::size_t b, std::size_t& sum) { return __builtin_add_overflow(a, b, &sum); }

void* AllocateBlock(Choice choice, std::uint64_t bytes, std::size_t alignment) {
  if (choice.kind < 0 || choice.kind > 5) return nullptr;
  if (choice.kind == 2 && !choice.record) return nullptr;
  const std::size_t header = choice.kind == 2 ? kQuotaHeaderBytes : kHeaderBytes;
  const std::size_t slack = alignment > kDefaultAlignment ? alignment : 0;
  std::size_t total = 0;
  if (bytes > SIZE_MAX || AddOverflows(static_cast<std::size_t>(bytes), header + slack, total)) return nullptr;

  if (choice.kind == 2 && !AdmitToQuota(*choice.record, bytes)) return nullptr;

  char* storage = nullptr;
  for (int attempt = 0; attempt < kAttempts && !storage; ++attempt) {
    storage = static_cast<char*>(vellamora::heap::RawAllocate(choice.kind, total));
    if (!storage && (choice.kind == 1 || choice.kind == 2 || choice.kind == 5)) ExpandWorkingSet();
  }
  if (!storage) {
    if (choice.kind == 2) ReturnToQuota(*choice.record, bytes);
    return nullptr;
  }

  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(storage) + header;
  if (slack) start = (start + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
  char* block = reinterpret_cast<char*>(start);
  *HeaderOf(block) = {kBlockMagic, static_cast<std::uint16_t>(choice.kind), static_cast<std::uint32_t>(block - storage),
                      bytes};
  if (choice.kind == 5 && slack) TrimMappingTail(storage, StorageBytes(*HeaderOf(block)), total);
  if (choice.kind == 2) {
    PrivateHeapQuota& record = *choice.record;
    QuotaRecordAt(storage) = &record;
    QuotaLock lock(record);
    record.bytesEverAllocated += bytes;
    ++record.liveBlocks;
    ++record.allocationsMade;
  }
  // A fresh block is readable by construction; only its value is tested.
  if (!CouldBeOurBlock(block)) {
    XFree(block, 1, choice.kind);
    return nullptr;
  }
  return block;
}

// Per-thread stripes keep the counters from bouncing one cache line between
// every allocating thread.
struct alignas(64) CounterStripe {
  std::atomic<std::int64_t> allocations{0};
  std::atomic<std::int64_t> frees{0};
  std::atomic<std::int64_t> bytes{0};
};
constexpr unsigned kStripes = 64;
constinit CounterStripe g_stripes[kStripes];
constinit thread_local CounterStripe* t_stripe = nullptr;

[[gnu::noinline]] CounterStripe& ClaimStripe() {
  t_stripe = &g_stripes[vellamora::CurrentThreadId() % kStripes];
  return *t_stripe;
}

[[gnu::always_inline]] inline CounterStripe& StripeOfThisThread() {
  CounterStripe* stripe = t_stripe;
  return stripe ? *stripe : ClaimStripe();
}

void Bump(std::atomic<std::int64_t>& counter, std::int64_t by) {
  counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

[[gnu::always_inline]] inline void CountAllocation(std::uint64_t bytes) {
  CounterStripe& stripe = StripeOfThisThread();
  Bump(stripe.allocations, 1);
  Bump(stripe.bytes, static_cast<std::int64_t>(bytes));
}

[[gnu::always_inline]] inline void CountFree() { Bump(StripeOfThisThread().frees, 1); }

// Zeroed storage up to this size is taken with malloc and cleared here: the C
// heap keeps recently freed small blocks per thread for malloc, and calloc
// never draws on them, so a thread of kind 1 would take its heap's slow path
// for every small block. Larger storage comes from calloc, which knows when
// fresh pages are already zero.
constexpr std::size_t kClearedHere = 1024;

// The common case, a plain block from the C heap, without the general path's
// detours.
[[gnu::always_inline]] inline void* AllocateFromCHeap(std::int32_t kind, std::size_t bytes) {
  std::size_t total = 0;
  if (AddOverflows(bytes, kHeaderBytes, total)) return nullptr;
  char* storage;
  if (kind != 1) [[likely]] {
    storage = static_cast<char*>(std::malloc(total));
  } else if (total <= kClearedHere) {
    storage = static_cast<char*>(std::malloc(total));
    if (storage) std::memset(storage + kHeaderBytes, 0, bytes);
  } else {
    storage = static_cast<char*>(std::calloc(1, total));
  }
  if (!storage) return nullptr;
  char* block = storage + kHeaderBytes;
  *HeaderOf(block) = {kBlockMagic, static_cast<std::uint16_t>(kind), kHeaderBytes, bytes};
  return block;
}

// Kinds 0, 1, 3 and 4, as one test of a bit.
bool IsCHeapKind(std::int32_t kind) { return static_cast<std::uint32_t>(kind) < 5 && ((0b11011u >> kind) & 1u) != 0; }

// Every request, and the retries through the new handler.
[[gnu::noinline]] void* NewBlock(std::size_t bytes, std::size_t alignment, bool mayThrow) {
  for (;;) {
    const Choice choice = ChooseKind(0, 0);
    void* block = alignment <= kDefaultAlignment && IsCHeapKind(choice.kind) ? AllocateFromCHeap(choice.kind, bytes)
                                                                             : AllocateBlock(choice, bytes, alignment);
    if (block) {
      CountAllocation(bytes);
      return block;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      if (mayThrow) throw std::bad_alloc();
      return nullptr;
    }
    if (mayThrow) {
      handler();
    } else {
      try {
        handler();
      } catch (...) {
        return nullptr;
      }
    }
  }
}

// The common request, inlined into operator new: one try at the C heap for
// a thread whose kind draws on it; anything else takes the general path.
[[gnu::always_inline]] inline void* NewPlainBlock(std::size_t bytes, bool mayThrow) {
  const std::int32_t kind = ChooseKind(0, 0).kind;
  if (IsCHeapKind(kind)) [[likely]] {
    if (void* block = AllocateFromCHeap(kind, bytes)) [[likely]] {
      CountAllocation(bytes);
      return block;
    }
  }
  return NewBlock(bytes, kDefaultAlignment, mayThrow);
}

[[gnu::always_inline]] inline void DeleteBlock(void* block) {
  if (!block) return;
  BlockHeader* header = CouldBeOurBlock(block) ? HeaderOf(block) : nullptr;
  if (header && header->magic == kBlockMagic && IsCHeapKind(header->kind) && header->offset == kHeaderBytes)
      [[likely]] {
    header->magic = kFreedMagic;
    std::free(StorageOf(block, *header));
  } else {
    XFree(block, 0, 0);
  }
  CountFree();
}

// A pipe whose write end the kernel fills from the probed address; EFAULT
// means the address cannot be read. Non-blocking both ways so that a probe
// never waits.
int g_probePipe[2] = {-1, -1};
std::once_flag g_probePipeOnce;

bool ProbeReadableThroughPipe(const void* address) {
  std::call_once(g_probePipeOnce, [] {
    if (::pipe2(g_probePipe, O_CLOEXEC | O_NONBLOCK) != 0) g_probePipe[0] = g_probePipe[1] = -1;
  });
  if (g_probePipe[1] < 0) return true;  // no way to probe: trust the value tests
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Raw system calls: a sanitizer's wrapper would inspect the bytes itself.
    const long written = ::syscall(SYS_write, g_probePipe[1], address, 1);
    if (written == 1) {
      char byte;
      ::syscall(SYS_read, g_probePipe[0], &byte, 1);
      return true;
    }
    if (errno == EFAULT) return false;
    if (errno != EAGAIN) return true;
    char drain[256];
    while (::syscall(SYS_read, g_probePipe[0], drain, sizeof drain) > 0) {
    }
  }
  return true;
}

// This process's id for the one-call probe; a child of fork asks again.
std::atomic<pid_t> g_probePid{0};
std::atomic<bool> g_processReadRefused{false};
std::once_flag g_probeForkOnce;

bool ProbeReadable(const void* address) {
  // One system call: the kernel copies the byte from this process to itself,
  // or answers EFAULT. Where a sandbox refuses that call, the pipe probe serves.
  if (!g_processReadRefused.load(std::memory_order_relaxed)) {
    std::call_once(g_probeForkOnce, [] { ::pthread_atfork(nullptr, nullptr, [] { g_probePid.store(0); }); });
    pid_t pid = g_probePid.load(std::memory_order_relaxed);
    if (pid == 0) {
      pid = static_cast<pid_t>(::syscall(SYS_getpid));
      g_probePid.store(pid, std::memory_order_relaxed);
    }
    char byte;
    iovec local{&byte, 1};
    iovec remote{const_cast<void*>(address), 1};
    const long copied = ::syscall(SYS_process_vm_readv, pid, &local, 1ul, &remote, 1ul, 0ul);
    if (copied == 1) return true;
    if (errno == EFAULT) return false;
    g_processReadRefused.store(true, std::memory_order_relaxed);
  }
  return ProbeReadableThroughPipe(address);
}

}  // namespace

void InstallQuotaRefusalReporter(QuotaRefusalReporter reporter) {
  g_quotaRefusalReporter.store(reporter, std::memory_order_release);
}

QuotaRefusalReporter GetQuotaRefusalReporter() { return g_quotaRefusalReporter.load(std::memory_order_acquire); }

void* XAllocate(std::uint64_t bytes, std::int32_t mode, std::int32_t kind) {
  return AllocateBlock(ChooseKind(mode, kind), bytes, kDefaultAlignment);
}

void* XReallocate(void* block, std::uint64_t bytes, std::int32_t privateHeap) {
  if (!block) return XAllocate(bytes, privateHeap ? 2 : 0, 0);
  if (!CouldBeOurBlock(block)) return nullptr;
  BlockHeader header = *HeaderOf(block);
  if (header.magic != kBlockMagic) return nullptr;
  const std::int32_t kind = header.kind;
  const std::size_t standardOffset = kind == 2 ? kQuotaHeaderBytes : kHeaderBytes;
  char* storage = StorageOf(block, header);
  PrivateHeapQuota* record = kind == 2 ? QuotaRecordAt(storage) : nullptr;

  if (header.offset != standardOffset) {
    // An over-aligned block moves to a plain block of its own kind.
    void* moved = AllocateBlock({kind, record}, bytes, kDefaultAlignment);
    if (!moved) return nullptr;
    std::memcpy(moved, block, bytes < header.size ? bytes : header.size);
    XFree(block, 1, kind);
    return moved;
  }

  std::size_t total = 0;
  if (bytes > SIZE_MAX || AddOverflows(static_cast<std::size_t>(bytes), standardOffset, total)) return nullptr;
  const bool grows = bytes > header.size;
  if (kind == 2 && grows && !AdmitToQuota(*record, bytes - header.size)) return nullptr;

  char* resized = nullptr;
  for (int attempt = 0; attempt < kAttempts && !resized; ++attempt)
    resized = static_cast<char*>(vellamora::heap::RawReallocate(kind, storage, StorageBytes(header), total));
  if (!resized) {
    if (kind == 2 && grows) ReturnToQuota(*record, bytes - header.size);
    return nullptr;
  }
  char* moved = resized + standardOffset;
  HeaderOf(moved)->size = bytes;
  if (kind == 2) {
    if (!grows) ReturnToQuota(*record, header.size - bytes);
    QuotaLock lock(*record);
    if (grows) record->bytesEverAllocated += bytes - header.size;
  }
  return moved;
}

bool XFree(void* block, std::int32_t, std::int32_t) {
  if (!CouldBeOurBlock(block)) return true;
  BlockHeader* header = HeaderOf(block);
  if (header->magic != kBlockMagic || header->kind > 5) return true;
  const int kind = header->kind;
  char* storage = StorageOf(block, *header);
  const std::size_t storageBytes = StorageBytes(*header);
  const std::uint64_t size = header->size;
  header->magic = kFreedMagic;
  if (kind == 2) {
    PrivateHeapQuota& record = *QuotaRecordAt(storage);
    QuotaLock lock(record);
    record.bytesInUse -= size < record.bytesInUse ? size : record.bytesInUse;
    if (record.liveBlocks > 0) --record.liveBlocks;
    ++record.freesMade;
  }
  vellamora::heap::RawFree(kind, storage, storageBytes);
  return true;
}

std::int32_t AllocationKindOf(const void* block) {
  if (!CouldBeOurBlock(block)) return -1;
  const BlockHeader* header = HeaderOf(block);
  return header->magic == kBlockMagic ? header->kind : -1;
}

std::int32_t CurrentAllocationKind() { return ChooseKind(0, 0).kind; }

void AllocationStatistics(bool isAllocation, std::uint64_t bytes) {
  if (isAllocation)
    CountAllocation(bytes);
  else
    CountFree();
}

AllocationCounters GetAllocationStatistics() {
  AllocationCounters counters;
  for (const CounterStripe& stripe : g_stripes) {
    counters.allocations += stripe.allocations.load(std::memory_order_relaxed);
    counters.frees += stripe.frees.load(std::memory_order_relaxed);
    counters.bytesRequested += stripe.bytes.load(std::memory_order_relaxed);
  }
  counters.liveBlocks = counters.allocations - counters.frees;
  return counters;
}

bool IsValidPointerAt(const void* const* address) {
  if (address == nullptr) return false;
  const void* pointer = *address;
  if (FailsPointerValueTests(reinterpret_cast<std::uintptr_t>(pointer))) return false;
  return ProbeReadable(pointer);
}

bool IsValidOwnedPointer(const void* pointer) {
  return !FailsPointerValueTests(reinterpret_cast<std::uintptr_t>(pointer));
}

void RequireValidPointer(const void* pointer) {
  if (!IsValidPointer(&pointer)) throw std::bad_alloc();
}

bool IsUnreadableAddress(const void* address) { return !ProbeReadable(address); }

bool ExpandWorkingSet() { return false; }

bool EnableTokenPrivilege(void*, const wchar_t*, std::int32_t) { return false; }

void GetTotalPhysicalMemory(std::uint64_t& bytes) {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  bytes = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

void GetSystemPageSize(std::uint32_t& bytes) {
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  bytes = pageSize > 0 ? static_cast<std::uint32_t>(pageSize) : 4096;
}

void EnterAllocationLock() {
  if (CXLockManager* manager = GetLockManager()) manager->Lock(5);
}

void LeaveAllocationLock() {
  if (CXLockManager* manager = GetLockManager()) manager->Unlock(5);
}

// The replaceable global allocation functions, every form of them.

void* operator new(std::size_t bytes) { return NewPlainBlock(bytes, true); }
void* operator new[](std::size_t bytes) { return NewPlainBlock(bytes, true); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return NewPlainBlock(bytes, false); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return NewPlainBlock(bytes, false); }
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  return NewBlock(bytes, static_cast<std::size_t>(alignment), true);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  return NewBlock(bytes, static_cast<std::size_t>(alignment), true);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewBlock(bytes, static_cast<std::size_t>(alignment), false);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewBlock(bytes, static_cast<std::size_t>(alignment), false);
}

void operator delete(void* block) noexcept { DeleteBlock(block); }
void operator delete[](void* block) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::size_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { DeleteBlock(block); }
