#include "project/CTableCell.h"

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
  cell->textInBlock_ = true;
  return cell;
}

// The cell owns both texts: the value tests suffice, and no system call is
// made per cell when a large table goes.
CTableCell::~CTableCell() {
  if (IsValidOwnedPointer(aux)) delete[] aux;
  aux = nullptr;
  if (!textInBlock_ && IsValidOwnedPointer(text)) delete[] text;
  text = nullptr;
}
