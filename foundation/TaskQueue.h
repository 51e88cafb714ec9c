#pragma once
// The record of a queue of tasks: the ids waiting and the ids done, how many
// went in and came out, a ring of the ids most recently taken and a work buffer.
#include <cstdint>
#include <vector>

#include "foundation/IdRing.h"

struct TaskQueue {
  // A queue whose ring keeps up to `recentCapacity` ids; everything else empty.
  explicit TaskQueue(std::uint32_t recentCapacity = 0);

  std::vector<std::uint32_t> waiting;
  std::vector<std::uint32_t> done;
  std::uint64_t queuedCount = 0;
  std::uint64_t doneCount = 0;
  IdRing recent;
  std::vector<std::uint8_t> buffer;
};
