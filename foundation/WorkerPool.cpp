/*
 * Gives both id rings the same capacity and sums the workers' loads, 0 for an empty pool.
 */
#include "foundation/WorkerPool.h"

WorkerPool::WorkerPool(std::uint32_t idCapacity) {
  workerIds.Init(idCapacity);
  waitingIds.Init(idCapacity);
}

std::uint64_t SumRecordLoads(WorkerPool& pool) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < pool.workers.Count(); ++i) sum += pool.workers.At(i)->load;
  pool.loadSum = sum;
  return sum;
}
