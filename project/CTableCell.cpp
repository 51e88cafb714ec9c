#include "project/CTableCell.h"

#include "foundation/MemoryManager.h"

// The cell owns both texts: the value tests suffice, and no system call is
// made per cell when a large table goes.
CTableCell::~CTableCell() {
  if (IsValidOwnedPointer(aux)) delete[] aux;
  aux = nullptr;
  if (IsValidOwnedPointer(text)) delete[] text;
  text = nullptr;
}
