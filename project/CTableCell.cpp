#include "project/CTableCell.h"

#include "foundation/MemoryManager.h"

CTableCell::~CTableCell() {
  if (IsValidPointer(aux)) delete[] aux;
  aux = nullptr;
  if (IsValidPointer(text)) delete[] text;
  text = nullptr;
}
