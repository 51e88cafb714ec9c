#pragma once
// One cell of a table: an owned auxiliary block (null in all normal use) and
// an owned new[] wide text. Tables hold their cells through shared ownership,
// so a cell merged into two tables lives until neither holds it.
#include <memory>

class CTableCell : public std::enable_shared_from_this<CTableCell> {
 public:
  // The empty cell: both pointers null.
  CTableCell() = default;
  // Takes over both blocks (new[] allocations) as they are.
  CTableCell(unsigned char* aux, wchar_t* text) : aux(aux), text(text) {}
  ~CTableCell();
  CTableCell(const CTableCell&) = delete;
  CTableCell& operator=(const CTableCell&) = delete;

  unsigned char* aux = nullptr;
  wchar_t* text = nullptr;
};
