#include <gtest/gtest.h>

#include <thread>

#include "foundation/MemoryManager.h"
#include "project/CTable.h"

// Table operations run on the process heap's kind and hand the thread back
// its own kind afterwards, whichever kind it had.
TEST(TableAllocation, OperationsLeaveTheThreadsKindAsTheyFoundIt) {
  std::thread worker([] {
    const std::int32_t before = CurrentAllocationKind();
    {
      CTable table;
      table.AddColumn(L"E-mail");
      table.AddRow(0);
      table.AddRow(1);
      EXPECT_EQ(CurrentAllocationKind(), before);
    }
    EXPECT_EQ(CurrentAllocationKind(), before);
  });
  worker.join();
}
