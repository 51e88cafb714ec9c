/*
 * Hands out memory blocks with a header in front of each and reallocates them through a stage
 * counter shared by all threads. EscalatingReallocate tries the current stage, raises the counter
 * when that fails and tries again, so one failed heap request also moves later requests of other
 * threads to mmap. The header's size and stage let a block be copied and released correctly after
 * the counter has moved on.
 */
#include "foundation/EscalatingReallocate.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/TextBuffers.h"

namespace {

constexpr int kHeapStage = 0;
constexpr int kVirtualStage = 1;
constexpr int kStageCount = 2;
// Virtual memory may be short for a moment while other threads release it.
constexpr int kVirtualTries = 3;

// The alignment rounds the header's size up to a multiple of max_align_t's, so the payload right
// behind it is aligned for any ordinary type, as a malloc block is.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  std::size_t size;
  std::size_t mappedLength;  // the whole mapping, for the virtual stage
  int stage;
};

std::atomic<int> g_stage{kHeapStage};

BlockHeader* HeaderOf(const void* block) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(BlockHeader));
}

void* Payload(BlockHeader* header) { return reinterpret_cast<char*>(header) + sizeof(BlockHeader); }

BlockHeader* AllocateIn(int stage, std::size_t total) {
  if (stage == kHeapStage) return static_cast<BlockHeader*>(std::malloc(total));
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (total > SIZE_MAX - page) return nullptr;
  // Rounds up to whole pages: with 4096-byte pages a total of 5000 becomes 9095 / 4096 * 4096 =
  // 8192. The check above keeps the sum from wrapping.
  const std::size_t length = (total + page - 1) / page * page;
  for (int attempt = 0; attempt < kVirtualTries; ++attempt) {
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
      auto* header = static_cast<BlockHeader*>(mapped);
      header->mappedLength = length;
      return header;
    }
    if (errno != ENOMEM && errno != EAGAIN) break;
  }
  return nullptr;
}

void Release(BlockHeader* header) {
  if (header->stage == kVirtualStage)
    munmap(header, header->mappedLength);
  else
    std::free(header);
}

}  // namespace

void* EscalatingReallocate(void* block, std::size_t bytes) {
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) {
    ReportBadAllocSize(bytes);
    return nullptr;
  }
  const std::size_t total = sizeof(BlockHeader) + bytes;
  BlockHeader* old = block ? HeaderOf(block) : nullptr;
  for (int stage = g_stage.load();; stage = g_stage.load()) {
    BlockHeader* fresh = nullptr;
    if (old && old->stage == kHeapStage && stage == kHeapStage) {
      // The heap grows or shrinks in place where it can and copies for itself.
      fresh = static_cast<BlockHeader*>(std::realloc(old, total));
      if (fresh) {
        // realloc has carried the header along with the payload, so the stage is still right and
        // only the size changes. Had it failed, the old block would be untouched and ready for the
        // copy below.
        fresh->size = bytes;
        return Payload(fresh);
      }
    } else {
      fresh = AllocateIn(stage, total);
      if (fresh) {
        fresh->size = bytes;
        fresh->stage = stage;
        if (old) {
          std::memcpy(Payload(fresh), Payload(old), std::min(old->size, bytes));
          Release(old);
        }
        return Payload(fresh);
      }
    }
    // The last stage failing says nothing of later, smaller requests: stay on it.
    if (stage + 1 >= kStageCount) break;
    // Climb one stage, unless another thread already did.
    int expected = stage;
    // When another thread has climbed first the exchange does nothing, and the loop reloads the
    // stage; a plain add could step past the last one.
    g_stage.compare_exchange_strong(expected, stage + 1);
  }
  ReportBadAllocSize(bytes);
  return nullptr;
}

void EscalatingFree(void* block) {
  if (block) Release(HeaderOf(block));
}

int EscalatingStage() { return g_stage.load(); }

int EscalatingBlockStage(const void* block) { return HeaderOf(block)->stage; }

std::size_t EscalatingBlockSize(const void* block) { return HeaderOf(block)->size; }
