#pragma once
// The heaps behind the allocation kinds. Every kind draws raw storage from
// the C heap or from anonymous mappings; the memory manager puts its block
// header in front and remembers which kind made each block.
#include <cstddef>

namespace vellamora::heap {

// Raw storage of at least `bytes` for a kind: 0, 3 and 4 plain C heap; 1 and
// 2 zeroed C heap; 5 a private read/write mapping (never executable).
// Null on failure or for a kind outside 0..5.
void* RawAllocate(int kind, std::size_t bytes);

// Resizes storage made by RawAllocate with the same kind; the contents up to
// the smaller size stay. Kinds 1 and 2 zero what the block gains. Null on
// failure, in which case the old storage is untouched.
void* RawReallocate(int kind, void* storage, std::size_t oldBytes, std::size_t newBytes);

// Releases storage made by RawAllocate with the same kind and size.
void RawFree(int kind, void* storage, std::size_t bytes);

}  // namespace vellamora::heap
