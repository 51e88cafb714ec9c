#pragma once
// One cell of a table: an owned auxiliary block (null in all normal use) and
// an owned new[] wide text. Tables hold their cells through shared ownership,
// so a cell merged into two tables lives until neither holds it.
//
// The count of holders lives in the cell itself: a cell costs one block of
// its own beside its text, and a table's slot is one pointer (CTableCellRef).
// A cell made by Copy keeps its text in its own block, after the record: one
// block per cell. A table read from a source has millions of them: a
// CTableCellBlocks makes them, record and text together, one after another
// in large shared blocks instead (see below).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

class CTableCell {
 public:
  // The empty cell: both pointers null.
  CTableCell() = default;
  // Takes over both blocks (new[] allocations) as they are.
  CTableCell(unsigned char* aux, wchar_t* text) : aux(aux), text(text) {}
  ~CTableCell();
  // A cell with no aux block and a copy of the text (two zero units after it),
  // in one block with the cell.
  static CTableCell* Copy(std::wstring_view text);
  static void* operator new(std::size_t bytes);
  static void operator delete(void* block) noexcept;
  // Deleting a cell frees its block, or lets go of its part of a shared one.
  static void operator delete(CTableCell* cell, std::destroying_delete_t) noexcept;
  CTableCell(const CTableCell&) = delete;
  CTableCell& operator=(const CTableCell&) = delete;

  unsigned char* aux = nullptr;
  wchar_t* text = nullptr;

 private:
  friend class CTableCellRef;
  friend class CTableCellBlocks;
  static constexpr std::uint32_t kTextInBlock = 1;
  // How many table slots hold the cell; 0 while no table has taken it.
  std::atomic<std::uint32_t> holders_{0};
  // kTextInBlock: the text lives in the cell's own block and goes with it.
  // The other bits: how far into a shared block the cell lies (0: the cell
  // has a block of its own).
  std::uint32_t place_ = 0;
};

// Makes cells, each a record with a copy of its text, one after another in
// shared blocks that grow with use, up to kLargestBlock bytes. A block counts
// the cells in it that are alive, and the maker while it still makes cells
// in it; it is freed when the count falls to nothing, whichever table or
// thread lets go of its last cell. A cell too large for a block gets one of
// its own (CTableCell::Copy). A block holding even one live cell lives on:
// the blocks never hold more than the cells made in them.
class CTableCellBlocks {
 public:
  static constexpr std::size_t kFirstBlock = 1024;
  static constexpr std::size_t kLargestBlock = 64 * 1024;

  CTableCellBlocks() = default;
  ~CTableCellBlocks();
  CTableCellBlocks(const CTableCellBlocks&) = delete;
  CTableCellBlocks& operator=(const CTableCellBlocks&) = delete;

  // A cell as CTableCell::Copy makes it (no aux block, two zero units after
  // the text), in the current block.
  CTableCell* Copy(std::wstring_view text);

 private:
  struct Block {
    std::atomic<std::uint32_t> holders;
  };
  friend class CTableCell;
  static void Release(Block* block) noexcept;

  Block* current_ = nullptr;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
};

// A table's slot: holds its cell, and releases it when the last slot holding
// it lets go (replaced, its row deleted, its table destroyed).
class CTableCellRef {
 public:
  CTableCellRef() noexcept = default;
  // Holds the cell: a cell a table already holds is shared, a new one is
  // taken over.
  explicit CTableCellRef(CTableCell* cell) noexcept : cell_(cell) { Hold(); }
  CTableCellRef(const CTableCellRef& other) noexcept : cell_(other.cell_) { Hold(); }
  CTableCellRef(CTableCellRef&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
  CTableCellRef& operator=(const CTableCellRef& other) noexcept {
    if (cell_ != other.cell_) {
      CTableCellRef copy(other);
      Swap(copy);
    }
    return *this;
  }
  CTableCellRef& operator=(CTableCellRef&& other) noexcept {
    if (this != &other) {
      Release();
      cell_ = other.cell_;
      other.cell_ = nullptr;
    }
    return *this;
  }
  ~CTableCellRef() { Release(); }

  CTableCell* get() const noexcept { return cell_; }
  explicit operator bool() const noexcept { return cell_ != nullptr; }

 private:
  void Hold() noexcept {
    if (cell_) cell_->holders_.fetch_add(1, std::memory_order_relaxed);
  }
  void Release() noexcept {
    if (cell_ && cell_->holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete cell_;
    cell_ = nullptr;
  }
  void Swap(CTableCellRef& other) noexcept {
    CTableCell* mine = cell_;
    cell_ = other.cell_;
    other.cell_ = mine;
  }

  CTableCell* cell_ = nullptr;
};
