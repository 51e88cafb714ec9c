#pragma once
// The record of a pool of workers: the workers and the ones waiting for work,
// a ring of ids for each, counters and the last sum of the workers' loads.
#include <cstdint>

#include "foundation/IdRing.h"
#include "foundation/RecordList.h"

struct WorkerPool {
  // Both rings keep up to `idCapacity` ids; the lists start empty.
  explicit WorkerPool(std::uint32_t idCapacity = 0);

  RecordList workers;
  RecordList waiting;
  IdRing workerIds;
  IdRing waitingIds;
  std::uint32_t started = 0;
  std::uint32_t finished = 0;
  std::uint64_t loadSum = 0;
};

// Adds up the load of every worker, keeps it in the pool and returns it. The
// sum is 64-bit, so many loads near the 32-bit limit do not wrap.
std::uint64_t SumRecordLoads(WorkerPool& pool);
