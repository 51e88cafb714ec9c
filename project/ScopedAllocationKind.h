#pragma once
// Makes the calling thread allocate with a given kind for a scope, with an
// entry datum (a table pushes kind 1 with itself).
//
// SEAM: does nothing yet. Once the per-thread allocation table is on main, the
// constructor calls PushThreadAllocationMode(ProcessAllocationModes(),
// CurrentThreadId(), kind, data) and the destructor PopThreadAllocationMode.
#include <cstdint>

namespace vellamora {

class ScopedAllocationKind {
 public:
  ScopedAllocationKind(std::int32_t kind, void* data) {}
  ~ScopedAllocationKind() = default;
  ScopedAllocationKind(const ScopedAllocationKind&) = delete;
  ScopedAllocationKind& operator=(const ScopedAllocationKind&) = delete;
};

}  // namespace vellamora
