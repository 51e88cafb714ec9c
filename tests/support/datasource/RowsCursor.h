#pragma once
// A cursor of a database kind over fixed rows, for the header line that only
// database kinds write and for tables written out.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "datasource/TableExport.h"

namespace vellamora::test {

using Rows = std::vector<std::vector<std::wstring>>;

class RowsCursor : public TableCursor {
 public:
  RowsCursor(std::vector<std::wstring> names, Rows rows) : names_(std::move(names)), rows_(std::move(rows)) {}
  int CursorKind() const override { return 1; }
  std::wstring CursorTableName() const override { return L"People"; }
  int ReadColumnNames() override { return 1; }
  const std::vector<std::wstring>& ColumnNames() const override { return names_; }
  int MoveFirst() override { return row_ = 0, 1; }
  int MoveNext() override { return row_ < rows_.size() ? (++row_, 1) : 0; }
  bool IsEOF() const override { return row_ >= rows_.size(); }
  int ReadRow(std::vector<std::wstring>& texts) const override {
    texts.insert(texts.end(), rows_[row_].begin(), rows_[row_].end());
    return 1;
  }

 private:
  std::vector<std::wstring> names_;
  Rows rows_;
  std::size_t row_ = 0;
};

}  // namespace vellamora::test
