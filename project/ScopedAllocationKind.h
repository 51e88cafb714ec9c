#pragma once
// Makes the calling thread allocate with a given kind for a scope, with an
// entry datum (a table pushes kind 1 with itself).
#include <cstdint>

#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"

namespace vellamora {

class ScopedAllocationKind {
 public:
  ScopedAllocationKind(std::int32_t kind, void* data)
      : pushed_(PushThreadAllocationMode(ProcessAllocationModes(), CurrentThreadId(), kind, data)) {}
  ~ScopedAllocationKind() {
    if (pushed_) PopThreadAllocationMode(ProcessAllocationModes(), CurrentThreadId());
  }
  ScopedAllocationKind(const ScopedAllocationKind&) = delete;
  ScopedAllocationKind& operator=(const ScopedAllocationKind&) = delete;

 private:
  bool pushed_;
};

}  // namespace vellamora
