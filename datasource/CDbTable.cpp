#include "datasource/CDbTable.h"

#include <algorithm>
#include <climits>

#include "datasource/CDbConnection.h"
#include "datasource/DbErrorReports.h"
#include "foundation/AnsiText.h"
#include "foundation/DateTimeText.h"
#include "datasource/SpreadsheetSource.h"

using vellamora::OdbcFailure;
using vellamora::OdbcStatement;

namespace {

std::uint8_t IntegerBits(SQLSMALLINT type) {
  switch (type) {
    case SQL_TINYINT: return 8;
    case SQL_SMALLINT: return 16;
    case SQL_INTEGER: return 32;
    default: return 64;
  }
}

// The text a value is bound as when it is written into a row.
std::optional<std::wstring> ValueText(const DbValue& value) {
  switch (value.type) {
    case kValueBoolean: return value.boolean ? L"1" : L"0";
    case kValueByte: return std::to_wstring(value.byte);
    case kValueShort: return std::to_wstring(value.shortValue);
    case kValueInt32: return std::to_wstring(value.int32);
    case kValueInt64: return std::to_wstring(value.int64);
    case kValueUInt64: return std::to_wstring(value.uint64);
    case kValueDouble: {
      wchar_t buffer[64];
      std::swprintf(buffer, 64, L"%.17g", value.doubleValue);
      return buffer;
    }
    case kValueText:
    case kValueLongText: return value.text;
    case kValueDate:
    case kValueTime:
    case kValueDateTime: {
      // The engines read the ISO form; the value is the local date and time.
      std::time_t seconds = static_cast<std::time_t>(value.date);
      std::tm local{};
      localtime_r(&seconds, &local);
      wchar_t buffer[32];
      std::swprintf(buffer, 32, L"%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
      return buffer;
    }
    case kValueBinary: return value.binary ? std::optional<std::wstring>(value.binary->Text()) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

CDbTable::CDbTable(CDbConnection* owner, std::wstring name)
    : connection(owner), tableName(std::move(name)), kind(owner ? owner->kind : 0) {}

CDbTable::~CDbTable() = default;

std::wstring CDbTable::QuotedTable() const { return connection->QuoteIdentifier(tableName); }

void CDbTable::Open() {
  const std::wstring table = QuotedTable();
  {
    OdbcStatement count(*connection->odbc);
    count.ExecuteDirect(L"SELECT COUNT(*) FROM " + table);
    std::wstring text;
    if (count.Fetch() && count.GetText(1, text)) {
      const long long rows = std::wcstoll(text.c_str(), nullptr, 10);
      rowCount = static_cast<std::int32_t>(std::min<long long>(rows, INT32_MAX));
    }
  }
  statement_ = std::make_unique<OdbcStatement>(*connection->odbc);
  statement_->ExecuteDirect(L"SELECT * FROM " + table);
  const SQLSMALLINT columns = statement_->ColumnCount();
  resultColumns_.clear();
  for (SQLUSMALLINT number = 1; number <= columns; ++number) {
    OdbcStatement::Column column = statement_->Describe(number);
    resultColumns_.push_back({column.name, column.type, column.isUnsigned});
  }
  cells_.assign(resultColumns_.size(), DbCell{});
  record_ = 0;
  FetchCurrent();
}

void CDbTable::FetchCurrent() {
  atEnd_ = !statement_->Fetch();
  if (atEnd_) return;
  for (std::size_t column = 0; column < resultColumns_.size(); ++column) ReadCell(column);
}

void CDbTable::ReadCell(std::size_t column) {
  DbCell& cell = cells_[column];
  const ResultColumn& described = resultColumns_[column];
  const auto number = static_cast<SQLUSMALLINT>(column + 1);
  SQLHSTMT handle = statement_->Get();
  SQLLEN indicator = 0;
  switch (described.type) {
    case SQL_BIT: {
      SQLINTEGER value = 0;
      statement_->Check(SQLGetData(handle, number, SQL_C_SLONG, &value, 0, &indicator));
      cell.kind = DbCell::kBit;
      cell.signedValue = value;
      break;
    }
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      cell.bits = IntegerBits(described.type);
      if (described.isUnsigned) {
        SQLUBIGINT value = 0;
        statement_->Check(SQLGetData(handle, number, SQL_C_UBIGINT, &value, 0, &indicator));
        cell.kind = DbCell::kUnsigned;
        cell.unsignedValue = value;
      } else {
        SQLBIGINT value = 0;
        statement_->Check(SQLGetData(handle, number, SQL_C_SBIGINT, &value, 0, &indicator));
        cell.kind = DbCell::kSigned;
        cell.signedValue = value;
      }
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      double value = 0;
      statement_->Check(SQLGetData(handle, number, SQL_C_DOUBLE, &value, 0, &indicator));
      cell.kind = DbCell::kDouble;
      cell.doubleValue = value;
      break;
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT value{};
      statement_->Check(SQLGetData(handle, number, SQL_C_TYPE_TIMESTAMP, &value, sizeof value, &indicator));
      cell.kind = DbCell::kDateTime;
      cell.dateTime = {value.year, value.month, value.day, value.hour, value.minute, value.second};
      break;
    }
    case SQL_TYPE_TIME:
    case SQL_TIME: {
      SQL_TIME_STRUCT value{};
      statement_->Check(SQLGetData(handle, number, SQL_C_TYPE_TIME, &value, sizeof value, &indicator));
      // A time of day alone is a date of day 0, 30 December 1899.
      cell.kind = DbCell::kDateTime;
      cell.dateTime = {1899, 12, 30, value.hour, value.minute, value.second};
      break;
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
      cell.kind = DbCell::kBytes;
      cell.bytes.clear();
      if (bytes_.size() < 8192) bytes_.resize(8192);
      for (;;) {
        SQLRETURN code = statement_->Check(
            SQLGetData(handle, number, SQL_C_BINARY, bytes_.data(), static_cast<SQLLEN>(bytes_.size()), &indicator));
        if (code == SQL_NO_DATA || indicator == SQL_NULL_DATA) break;
        const std::size_t got = indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(bytes_.size())
                                    ? bytes_.size()
                                    : static_cast<std::size_t>(indicator);
        cell.bytes.insert(cell.bytes.end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(got));
        if (code == SQL_SUCCESS) break;
      }
      break;
    }
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      cell.kind = statement_->GetText(number, cell.text) ? DbCell::kDecimal : DbCell::kNull;
      return;
    default:
      cell.kind = statement_->GetText(number, cell.text) ? DbCell::kText : DbCell::kNull;
      return;
  }
  if (indicator == SQL_NULL_DATA) cell.kind = DbCell::kNull;
}

std::int32_t CDbTable::ReadColumnNames() {
  if (sheet) {
    sheet->ReadColumnNames();
    // Reading the names moved the sheet to its first row: back to where the cursor stands.
    if (!sheet->MoveTo(currentRow)) {
      while (sheet->MoveNext()) {
      }
    }
    columnNames = sheet->ColumnNames();
    columnCount = static_cast<std::int32_t>(columnNames.size());
    return 1;
  }
  if (createdSheet) {
    columnNames = sheetRows.front();
    columnCount = static_cast<std::int32_t>(columnNames.size());
    return 1;
  }
  columnNames.clear();
  for (const auto& column : resultColumns_) columnNames.push_back(column.name);
  columnCount = static_cast<std::int32_t>(columnNames.size());
  return 1;
}

std::int32_t CDbTable::ReadRow(std::vector<std::wstring>& texts) {
  if (sheet) return sheet->ReadRow(texts);
  if (createdSheet) {
    if (currentRow < rowCount) {
      const auto& row = sheetRows[static_cast<std::size_t>(currentRow)];
      texts.insert(texts.end(), row.begin(), row.end());
    }
    return 1;
  }
  if (!statement_ || atEnd_) return 1;
  // Cells were read with the record; the names pick them in the table's order.
  for (std::size_t i = 0; i < columnNames.size(); ++i) {
    if (i >= cells_.size()) return 0;
    texts.push_back(DbCellText(cells_[i]));
  }
  return 1;
}

bool CDbTable::Reposition(std::int32_t index) {
  statement_->CloseCursor();
  statement_->ExecuteDirect(L"SELECT * FROM " + QuotedTable());
  record_ = 0;
  FetchCurrent();
  while (!atEnd_ && record_ < index) {
    FetchCurrent();
    ++record_;
  }
  return !atEnd_;
}

std::int32_t CDbTable::MoveFirst() {
  if (sheet || createdSheet) {
    if (sheet) sheet->MoveFirst();
    currentRow = 0;
    return 1;
  }
  if (!statement_) return 0;
  try {
    // Freshly opened on the first record: no need to run the SELECT again.
    if (record_ != 0 && !Reposition(0)) return 0;
    if (atEnd_) return 0;
  } catch (const OdbcFailure&) {
    return 0;
  }
  currentRow = 0;
  return 1;
}

std::int32_t CDbTable::MoveNext() {
  if (sheet || createdSheet) {
    if (sheet) sheet->MoveNext();
    if (currentRow >= rowCount) return 0;
    ++currentRow;
    return 1;
  }
  if (statement_ && !atEnd_) {
    try {
      FetchCurrent();
      ++record_;
    } catch (const OdbcFailure&) {
      // A failed move is not reported; IsEOF tells the caller where it stands.
    }
  }
  if (currentRow >= rowCount) return 0;
  ++currentRow;
  return 1;
}

std::int32_t CDbTable::MovePrevious() {
  if (sheet || createdSheet) {
    if (currentRow <= 0) return 0;
    --currentRow;
    if (sheet) sheet->MoveTo(currentRow);
    return 1;
  }
  if (statement_ && record_ > 0) {
    try {
      Reposition(record_ - 1);
    } catch (const OdbcFailure&) {
    }
  }
  if (currentRow <= 0) return 0;
  --currentRow;
  return 1;
}

bool CDbTable::IsEOF() const {
  if (sheet || createdSheet) return currentRow >= rowCount;
  return !statement_ || atEnd_;
}

bool CDbTable::MoveTo(std::int32_t index) {
  if (index >= rowCount || index < 0) return false;
  if (sheet && !sheet->MoveTo(index)) return false;
  if (statement_) {
    try {
      if (!Reposition(index)) return false;
    } catch (const OdbcFailure& error) {
      ShowDatabaseError(error, L"");
      return false;
    }
  }
  currentRow = index;
  return true;
}

std::string CDbTable::ColumnLetters(std::int32_t index) {
  std::string letters;
  for (std::int64_t n = static_cast<std::int64_t>(index) + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters;
}

std::optional<DbValue> CDbTable::GetCellValue(std::int32_t index) {
  if (sheet || createdSheet) {
    std::vector<std::wstring> texts;
    if (currentRow >= rowCount || index < 0) return std::nullopt;
    ReadRow(texts);
    if (static_cast<std::size_t>(index) >= texts.size()) return std::nullopt;
    DbValue value;
    value.type = kValueText;
    value.text = texts[static_cast<std::size_t>(index)];
    return value;
  }
  if (!statement_ || atEnd_ || cells_.empty() || columnNames.size() < cells_.size()) return std::nullopt;
  if (index < 0 || static_cast<std::size_t>(index) >= cells_.size()) return std::nullopt;
  return DbCellValue(cells_[static_cast<std::size_t>(index)]);
}

bool CDbTable::SetCellValue(std::int32_t index, const DbValue& value) {
  // A sheet read from a workbook is only read; one created here takes values.
  if (sheet) return false;
  if (createdSheet) {
    if (currentRow <= 0 || currentRow >= rowCount || index < 0 || index >= static_cast<std::int32_t>(sheetRows.front().size()))
      return false;
    sheetRows[static_cast<std::size_t>(currentRow)][static_cast<std::size_t>(index)] =
        value.type == kValueText || value.type == kValueLongText ? value.text.value_or(L"")
                                                                 : ValueText(value).value_or(L"");
    return true;
  }
  if (!addingNew_ && currentRow >= rowCount) return false;
  if (columnNames.empty()) ReadColumnNames();
  if (index < 0 || index >= columnCount) return false;
  pending_[index] = value;
  return true;
}

bool CDbTable::AddNew() {
  if (createdSheet) {
    sheetRows.emplace_back(sheetRows.front().size());
    rowCount = static_cast<std::int32_t>(sheetRows.size());
    currentRow = rowCount - 1;
    return true;
  }
  if (!statement_) return false;
  pending_.clear();
  addingNew_ = true;
  ++rowCount;
  return true;
}

bool CDbTable::Update() {
  if (createdSheet) return true;  // the values are in the rows already
  if (!statement_ || pending_.empty()) {
    addingNew_ = false;
    return statement_ != nullptr;
  }
  std::vector<std::wstring> names;
  std::vector<std::optional<std::wstring>> values;
  for (const auto& [index, value] : pending_) {
    names.push_back(columnNames[static_cast<std::size_t>(index)]);
    values.push_back(ValueText(value));
  }
  bool stored;
  if (addingNew_) {
    stored = connection->InsertRow(tableName, names, values);
  } else {
    // The row is found by the values it was read with.
    std::wstring statement = L"UPDATE " + QuotedTable() + L" SET ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      statement += (i ? L", " : L"") + connection->QuoteIdentifier(names[i]) + L" = ?";
    }
    std::wstring where;
    std::vector<std::optional<std::wstring>> keys;
    for (std::size_t i = 0; i < cells_.size() && i < columnNames.size(); ++i) {
      const DbCell& cell = cells_[i];
      // Floating and binary values do not compare reliably as texts.
      if (cell.kind == DbCell::kDouble || cell.kind == DbCell::kBytes) continue;
      where += where.empty() ? L" WHERE " : L" AND ";
      if (cell.kind == DbCell::kNull) {
        where += connection->QuoteIdentifier(columnNames[i]) + L" IS NULL";
        continue;
      }
      where += connection->QuoteIdentifier(columnNames[i]) + L" = ?";
      if (cell.kind == DbCell::kDateTime) {
        wchar_t buffer[32];
        const DbDateTime& d = cell.dateTime;
        std::swprintf(buffer, 32, L"%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
        keys.push_back(std::wstring(buffer));
      } else if (cell.kind == DbCell::kBit) {
        keys.push_back(cell.signedValue ? L"1" : L"0");
      } else {
        keys.push_back(DbCellText(cell));
      }
    }
    values.insert(values.end(), keys.begin(), keys.end());
    stored = connection->RunBound(statement + where, values);
  }
  pending_.clear();
  addingNew_ = false;
  return stored;
}

bool CDbTable::DeleteRow(std::int32_t index) {
  if (createdSheet) {
    if (index <= 0 || index >= rowCount) return false;
    sheetRows.erase(sheetRows.begin() + index);
    rowCount = static_cast<std::int32_t>(sheetRows.size());
    if (currentRow >= rowCount) currentRow = rowCount - 1;
    return true;
  }
  if (!statement_ || !MoveTo(index) || atEnd_) return false;
  std::wstring where;
  std::vector<std::optional<std::wstring>> keys;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const DbCell& cell = cells_[i];
    if (cell.kind == DbCell::kDouble || cell.kind == DbCell::kBytes || cell.kind == DbCell::kDateTime) continue;
    where += where.empty() ? L" WHERE " : L" AND ";
    const std::wstring name = connection->QuoteIdentifier(resultColumns_[i].name);
    if (cell.kind == DbCell::kNull) {
      where += name + L" IS NULL";
    } else {
      where += name + L" = ?";
      keys.push_back(cell.kind == DbCell::kBit ? (cell.signedValue ? L"1" : L"0") : DbCellText(cell));
    }
  }
  if (!connection->RunBound(L"DELETE FROM " + QuotedTable() + where, keys)) return false;
  --rowCount;
  if (currentRow > 0 && currentRow >= rowCount) --currentRow;
  try {
    Reposition(currentRow);
  } catch (const OdbcFailure&) {
  }
  return true;
}

bool CDbTable::ClearRows() {
  if (createdSheet) {
    sheetRows.resize(1);
    rowCount = 1;
    currentRow = 0;
    return true;
  }
  if (!connection || !connection->odbc) return false;
  try {
    vellamora::OdbcStatement statement(*connection->odbc);
    statement.ExecuteDirect(L"TRUNCATE TABLE " + QuotedTable());
  } catch (const OdbcFailure&) {
    return false;
  }
  return true;
}

bool CDbTable::Close() {
  if (sheet && connection && connection->workbook) connection->workbook->CloseTable(sheet);
  sheet = nullptr;
  statement_.reset();
  atEnd_ = true;
  columnCount = 0;
  return true;
}
