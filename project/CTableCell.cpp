#include "project/CTableCell.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "foundation/MemoryManager.h"

void* CTableCell::operator new(std::size_t bytes) { return ::operator new(bytes); }
void CTableCell::operator delete(void* block) noexcept { ::operator delete(block); }

CTableCell* CTableCell::Copy(std::wstring_view text) {
  void* block = ::operator new(sizeof(CTableCell) + (text.size() + 2) * sizeof(wchar_t));
  auto* characters = reinterpret_cast<wchar_t*>(static_cast<char*>(block) + sizeof(CTableCell));
  if (!text.empty()) std::wmemcpy(characters, text.data(), text.size());
  characters[text.size()] = characters[text.size() + 1] = 0;
  auto* cell = ::new (block) CTableCell(nullptr, characters);
  cell->place_ = kTextInBlock;
  return cell;
}

void CTableCell::operator delete(CTableCell* cell, std::destroying_delete_t) noexcept {
  const std::uint32_t offset = cell->place_ & ~kTextInBlock;
  cell->~CTableCell();
  if (offset == 0) {
    ::operator delete(cell);
    return;
  }
  CTableCellBlocks::Release(reinterpret_cast<CTableCellBlocks::Block*>(reinterpret_cast<char*>(cell) - offset));
}

// The cell owns both texts: the value tests suffice, and no system call is
// made per cell when a large table goes.
CTableCell::~CTableCell() {
  if (IsValidOwnedPointer(aux)) delete[] aux;
  aux = nullptr;
  if (!(place_ & kTextInBlock) && IsValidOwnedPointer(text)) delete[] text;
  text = nullptr;
}

namespace {

// Records and texts start at multiples of this in a block.
constexpr std::size_t kCellAlignment = alignof(CTableCell);

constexpr std::size_t AlignedUp(std::size_t bytes) { return (bytes + kCellAlignment - 1) & ~(kCellAlignment - 1); }

}  // namespace

CTableCellBlocks::~CTableCellBlocks() {
  if (current_) Release(current_);
}

void CTableCellBlocks::Release(Block* block) noexcept {
  if (block->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  block->~Block();
  ::operator delete(block);
}

CTableCell* CTableCellBlocks::Copy(std::wstring_view text) {
  constexpr std::size_t kStart = AlignedUp(sizeof(Block));
  // The text's size is checked before it is added to: no size wraps around.
  if (text.size() > kLargestBlock / sizeof(wchar_t)) return CTableCell::Copy(text);
  const std::size_t bytes = AlignedUp(sizeof(CTableCell) + (text.size() + 2) * sizeof(wchar_t));
  if (kStart + bytes > kLargestBlock / 4) return CTableCell::Copy(text);
  if (!current_ || used_ + bytes > size_) {
    // Each block twice the one before, up to the largest, and large enough for the cell.
    std::size_t size = current_ ? std::min(size_ * 2, kLargestBlock) : kFirstBlock;
    while (size < kStart + bytes) size *= 2;
    auto* block = ::new (::operator new(size)) Block{{1}};
    if (current_) Release(current_);
    current_ = block;
    size_ = size;
    used_ = kStart;
  }
  char* place = reinterpret_cast<char*>(current_) + used_;
  auto* characters = reinterpret_cast<wchar_t*>(place + sizeof(CTableCell));
  if (!text.empty()) std::wmemcpy(characters, text.data(), text.size());
  characters[text.size()] = characters[text.size() + 1] = 0;
  auto* cell = ::new (place) CTableCell(nullptr, characters);
  cell->place_ = static_cast<std::uint32_t>(used_) | CTableCell::kTextInBlock;
  current_->holders.fetch_add(1, std::memory_order_relaxed);
  used_ += bytes;
  return cell;
}
