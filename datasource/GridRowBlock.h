#pragma once
// The single block of row records of a grid, grown and shrunk through a chain
// of allocators: when one fails the next is tried, and the level reached stays
// for every later call of the process.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vellamora {

// Which allocator holds a grid's row block.
enum GridBlockHolder : std::int32_t {
  kGridHeapRuntime = 0,    // realloc
  kGridHeapProcess = 1,    // a fresh malloc block, moved into
  kGridHeapPrivate = 2,    // an anonymous mapping of the grid's own
  kGridHeapLocal = 3,      // no separate allocator on this platform
  kGridHeapGlobal = 4,     // no separate allocator on this platform
  kGridHeapLargePage = 5,  // a huge-page mapping
  kGridHeapExhausted = 6,
};

// What a grid keeps about its block: its size and the allocator holding it.
struct GridRowBlockOwner {
  std::size_t bytes = 0;
  std::int32_t holder = kGridHeapRuntime;
};

// Resizes block to newSize bytes, keeping the rows that fit; zero-fills what
// is new. Returns null when every level failed (the old block is untouched)
// and when newSize is 0 (the block is released).
void* ReallocGridRows(GridRowBlockOwner& owner, void* block, std::size_t newSize);
// A grid's first block, zeroed: always from the C run-time heap, whatever
// level the chain has reached; null when that heap has none (the level stays).
void* FirstGridRows(GridRowBlockOwner& owner, std::size_t size);
// Releases a block through its holder.
void ReleaseGridRows(GridRowBlockOwner& owner, void* block);

std::int32_t GridFallbackLevel();
// Tests: an allocator that answers true for a level yields no block there;
// asked with kGridRowArrays, a new row's own arrays cannot be had.
inline constexpr std::int32_t kGridRowArrays = -1;
void SetGridAllocationFailure(std::function<bool(std::int32_t level)> fails);
bool GridAllocationFails(std::int32_t level);
void ResetGridFallbackLevel();

}  // namespace vellamora
