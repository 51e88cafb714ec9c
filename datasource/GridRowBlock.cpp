/*
 * Allocates, resizes and frees a grid's row block through a chain of allocators. The level reached
 * is shared by the grids, while each owner records the size and holder of its own block, so a
 * block may still sit at an earlier level than the current one. Resizing moves such a block over,
 * and releasing goes by the recorded holder.
 */
#include "datasource/GridRowBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/TextBuffers.h"

namespace vellamora {
namespace {

std::int32_t fallbackLevel = 0;
std::function<bool(std::int32_t)> injectedFailure;
// Huge-page attempts before the level counts as failed.
constexpr int kLargePageAttempts = 3;

// An empty function injects no failure.
bool Fails(std::int32_t level) { return injectedFailure && injectedFailure(level); }

void* MapBlock(std::size_t bytes, int extraFlags) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The holder and size must be those the block was obtained with: munmap needs the length, free
// does not.
void Release(std::int32_t holder, void* block, std::size_t bytes) {
  if (!block) return;
  if (holder == kGridHeapPrivate || holder == kGridHeapLargePage)
    munmap(block, bytes);
  else
    std::free(block);
}

// A fresh zeroed block from level, or null.
void* Fresh(std::int32_t level, std::size_t bytes) {
  switch (level) {
    case kGridHeapRuntime:
    case kGridHeapProcess: return std::calloc(1, bytes);
    case kGridHeapPrivate: return MapBlock(bytes, 0);
    case kGridHeapLargePage:
      for (int i = 0; i < kLargePageAttempts; ++i)
        if (void* p = MapBlock(bytes, MAP_HUGETLB)) return p;
      return nullptr;
    // The local and global levels end here, so the chain steps past them.
    default: return nullptr;
  }
}

}  // namespace

std::int32_t GridFallbackLevel() { return fallbackLevel; }
void SetGridAllocationFailure(std::function<bool(std::int32_t)> fails) { injectedFailure = std::move(fails); }
bool GridAllocationFails(std::int32_t level) { return Fails(level); }
void ResetGridFallbackLevel() { fallbackLevel = 0; }

void* FirstGridRows(GridRowBlockOwner& owner, std::size_t size) {
  void* block = Fails(kGridHeapRuntime) || size == 0 ? nullptr : std::calloc(1, size);
  if (!block) return nullptr;
  owner.holder = kGridHeapRuntime;
  owner.bytes = size;
  return block;
}

void ReleaseGridRows(GridRowBlockOwner& owner, void* block) {
  Release(owner.holder, block, owner.bytes);
  owner.bytes = 0;
  owner.holder = kGridHeapRuntime;
}

void* ReallocGridRows(GridRowBlockOwner& owner, void* block, std::size_t newSize) {
  if (newSize == 0) {
    ReleaseGridRows(owner, block);
    return nullptr;
  }
  // Without a block the recorded size is ignored, so nothing is copied and the whole block counts
  // as new.
  const std::size_t oldSize = block ? owner.bytes : 0;
  do {
    const std::int32_t level = fallbackLevel;
    void* result = nullptr;
    if (!Fails(level)) {
      if (block && owner.holder == level && level == kGridHeapRuntime) {
        result = std::realloc(block, newSize);
        // realloc leaves added bytes undefined: growing 100 to 160 clears bytes 100 to 159.
        if (result && newSize > oldSize) std::memset(static_cast<char*>(result) + oldSize, 0, newSize - oldSize);
      } else if (block && owner.holder == level && level == kGridHeapPrivate) {
        result = mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
        if (result == MAP_FAILED) result = nullptr;
      } else if ((result = Fresh(level, newSize))) {
        if (block) std::memcpy(result, block, std::min(oldSize, newSize));
        // Freed only once the copy exists, and through the old holder, which is overwritten below.
        Release(owner.holder, block, oldSize);
      }
    }
    if (result) {
      owner.holder = level;
      owner.bytes = newSize;
      return result;
    }
    // Later calls, for other grids too, start from this level.
    ++fallbackLevel;
  } while (fallbackLevel < kGridHeapExhausted);
  ReportBadAllocSize(newSize);
  return nullptr;
}

}  // namespace vellamora
