#pragma once
// What the whole-table operations (export to text or to a workbook) need of a
// table cursor: its kind and name, its column names, and its rows in order.
// The workbook tables implement it, and so can the database cursor.
#include <string>
#include <vector>

namespace vellamora {

class TableCursor {
 public:
  virtual ~TableCursor() = default;
  // The data-source kind (3 for a workbook sheet).
  virtual int CursorKind() const = 0;
  virtual std::wstring CursorTableName() const = 0;
  virtual int ReadColumnNames() = 0;
  virtual const std::vector<std::wstring>& ColumnNames() const = 0;
  virtual int MoveFirst() = 0;
  virtual int MoveNext() = 0;
  virtual bool IsEOF() const = 0;
  virtual int ReadRow(std::vector<std::wstring>& texts) const = 0;
};

}  // namespace vellamora
