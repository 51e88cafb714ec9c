/*
 * Sets up a fresh queue record, handing the capacity to its ring.
 */
#include "foundation/TaskQueue.h"

TaskQueue::TaskQueue(std::uint32_t recentCapacity) { recent.Init(recentCapacity); }
