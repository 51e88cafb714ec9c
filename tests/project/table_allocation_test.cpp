#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <thread>

#include "foundation/MemoryManager.h"
#include "project/CTable.h"
#include "project/ScopedAllocationKind.h"
#include "support/LockKindWait.h"

using vellamora::ScopedAllocationKind;

namespace {

template <class Work>
void OnWorker(Work work) {
  std::thread worker(work);
  worker.join();
}

wchar_t* NewPlainText(const wchar_t* text) {
  auto* buffer = new wchar_t[std::wcslen(text) + 1];
  std::wcscpy(buffer, text);
  return buffer;
}

}  // namespace

// Table operations run on the process heap's kind and hand the thread back
// its own kind afterwards, whichever kind it had.
TEST(TableAllocation, OperationsLeaveTheThreadsKindAsTheyFoundIt) {
  OnWorker([] {
    const std::int32_t before = CurrentAllocationKind();
    {
      CTable table;
      table.AddColumn(L"E-mail");
      table.AddRow(0);
      table.AddRow(1);
      table.SetCellText(0, 0, NewPlainText(L"a@example.org"));
      EXPECT_EQ(CurrentAllocationKind(), before);
    }
    EXPECT_EQ(CurrentAllocationKind(), before);
  });
}

// A table lives on the C run-time heap whatever the creating thread's kind.
TEST(TableAllocation, TablesComeFromTheCHeapWhateverTheThreadsKind) {
  for (std::int32_t threadKind : {1, 3, 4}) {
    SCOPED_TRACE(threadKind);
    OnWorker([threadKind] {
      ScopedAllocationKind kind(threadKind, nullptr);
      ASSERT_EQ(CurrentAllocationKind(), threadKind);
      std::unique_ptr<CTable> table(new CTable);
      EXPECT_EQ(AllocationKindOf(table.get()), 0);
      void* array = CTable::operator new[](3 * sizeof(CTable) + sizeof(std::size_t));
      EXPECT_EQ(AllocationKindOf(array), 0);
      CTable::operator delete[](array);
      auto* several = new CTable[3];
      several[2].AddColumn(L"x");
      delete[] several;
      // Created, used and deleted on another thread of another kind.
      CTable* moved = table.release();
      OnWorker([moved] {
        moved->AddColumn(L"A");
        delete moved;
      });
    });
  }
}

// The cells a table makes itself come from kind 1, as its rows do, even on a
// thread that allocates with kind 0.
TEST(TableAllocation, CellsTheTableMakesComeFromKindOne) {
  OnWorker([] {
    ScopedAllocationKind kind(0, nullptr);
    CTable table;
    table.ParseTableText("\"Name\";\"E-mail\"\r\n\"Ann\";\"ann@example.org\"\r\n", nullptr, 0, 0);
    ASSERT_EQ(table.GetRowCount(), 1);
    const CTableCell* loaded = table.GetCell(0, 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(AllocationKindOf(loaded), 1);
    EXPECT_EQ(AllocationKindOf(loaded->text), 1);

    table.SetCellText(0, 0, NewPlainText(L"Bob"));
    EXPECT_EQ(AllocationKindOf(table.GetCell(0, 0)), 1);

    CTable other;
    other.AddColumn(L"Name");
    table.MergeTable(&other, -1, true, -1);
    const CTableCell* named = table.GetCell(1, 0);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(std::wstring(named->text), L"Name");
    EXPECT_EQ(AllocationKindOf(named), 1);
    EXPECT_EQ(AllocationKindOf(named->text), 1);
    EXPECT_EQ(CurrentAllocationKind(), 0);
  });
}

// The row list grows under lock kind 5, as the program's containers do: its
// rows are copied into the grown storage while no other thread holds it.
TEST(TableAllocation, RowsGrowUnderTheContainerLock) {
  CTable table;
  table.AddColumn(L"E-mail");
  table.AddRow(0);
  table.SetCellText(0, 0, NewPlainText(L"first@example.org"));
  EXPECT_TRUE(vellamora::test::WaitsForLockKind5([&] {
    for (int row = 1; row < 40; ++row) table.AddRow(row);
  }));
  ASSERT_EQ(table.GetRowCount(), 40);
  EXPECT_EQ(std::wstring(table.GetCell(0, 0)->text), L"first@example.org");
}
