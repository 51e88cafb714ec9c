#pragma once
// A reallocation that moves on to the next allocator when one fails: the C
// heap first, then anonymous virtual memory. The stage is process-wide and
// only climbs. Each block remembers its allocator and size, so it is always
// copied by the smaller of its old and new sizes and released by the
// allocator that made it.
#include <cstddef>

// Grows or shrinks a block made here (null makes a new one), keeping its
// first min(old, new) bytes. On failure of every stage from the current one
// up, the allocation-failure handler is told the size, null is returned and
// the old block is left as it was. 0 bytes gives a block with no usable bytes.
void* EscalatingReallocate(void* block, std::size_t bytes);
// Releases a block made by EscalatingReallocate; null does nothing.
void EscalatingFree(void* block);
// The stage new blocks come from: 0 the C heap, 1 virtual memory.
int EscalatingStage();
// The allocator a block lives in (0 or 1) and its usable size.
int EscalatingBlockStage(const void* block);
std::size_t EscalatingBlockSize(const void* block);
