/*
 * Reads a workbook, .xlsx or .xls, as tables and turns its cells into texts or typed values. Open
 * picks the reader by the file's extension and lists the sheets; OpenTable then hands out a cursor
 * that the source owns, and the cursor's current row decides what ReadRow and CellValue give. An
 * .xls table holds only a bare pointer to its sheet, so tables have to be released before the
 * workbook they came from.
 */
#include "datasource/SpreadsheetSource.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <new>

#include "foundation/DateTimeText.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
#include "datasource/DataSourceFailureReports.h"
#include "foundation/TextBuffers.h"
#include "datasource/WorkbookDates.h"
#include "platform/Utf8.h"

namespace vellamora {

namespace {

void ShowWorkbookError(const std::wstring& text) { ReportDataSourceFailure(DataSourceFailureKind::kDatabase, text); }

bool IsXlsxPath(const std::wstring& path) {
  // Any extension other than xlsx, a missing one included, sends the file to the .xls reader.
  return EqualIgnoringAsciiCase(WideToUtf8(GetFileExtensionStr(path)), "xlsx");
}

// A number as its cell's format shows it: a date, a time, a duration or a percentage, or the number.
std::wstring FormattedNumber(double number, std::uint8_t format, bool system1904) {
  if (format != 0) {
    // An empty result means the format gave no text for this number; the plain number is then
    // used, so the value is not lost.
    std::wstring text = FormattedNumberText(number, system1904, NumberFormatKind::Unpack(format));
    if (!text.empty()) return text;
  }
  return NumberText(number);
}

std::wstring CellText(const XlsxCellValue& value, bool system1904) {
  switch (value.type) {
    case XlsxValueType::Boolean: return TruthText(value.boolean);
    case XlsxValueType::Integer:
      // A whole number can still be a date or a percentage, so one with a format goes the same way
      // as a fraction. Without a format its digits are written directly, because a double would
      // round integers beyond 2^53.
      if (value.format != 0) return FormattedNumber(static_cast<double>(value.integer), value.format, system1904);
      return std::to_wstring(value.integer);
    case XlsxValueType::Float: return FormattedNumber(value.number, value.format, system1904);
    case XlsxValueType::String:
    case XlsxValueType::Error: return value.text;
    // Any other type gives an empty text, so the cell still fills its column.
    default: return {};
  }
}

std::wstring CellText(const ExcelCell& cell, bool system1904) {
  switch (cell.Type()) {
    case 0: return cell.ErrorText();
    case 1:
      // Type 1 holds truth values as well as whole numbers, so this test must come first, or a
      // truth value would come out as a number.
      if (cell.IsBoolean()) return TruthText(cell.GetInt() != 0);
      if (cell.IsFormatted()) return FormattedNumber(cell.GetInt(), cell.Format(), system1904);
      return std::to_wstring(cell.GetInt());
    case 2: return FormattedNumber(cell.GetDouble(), cell.Format(), system1904);
    case 3:
    case 4: return cell.GetWideText();
    case 5:
      // A formula reads as the value it had when the workbook was saved, as in .xlsx.
      switch (cell.CachedKind()) {
        case ExcelCell::Cached::Number: return FormattedNumber(cell.CachedNumber(), cell.Format(), system1904);
        case ExcelCell::Cached::Text: return cell.GetWideText();
        case ExcelCell::Cached::Boolean: return TruthText(cell.CachedBoolean());
        case ExcelCell::Cached::Error: return cell.ErrorText();
        default: return {};
      }
    default: return {};
  }
}

}  // namespace

// The try covers the whole function body: when the handler runs, the local source has already been
// destroyed, but the parameter path can still be named in the message.
std::unique_ptr<SpreadsheetSource> SpreadsheetSource::Open(const std::wstring& path) try {
  std::unique_ptr<SpreadsheetSource> source(new SpreadsheetSource());
  source->path_ = path;
  source->xlsx_ = IsXlsxPath(path);
  if (source->xlsx_) {
    source->xlsxDocument_ = std::make_unique<XlsxDocument>();
    if (const auto failure = source->xlsxDocument_->Open(std::filesystem::path(WideToUtf8(path)))) {
      ShowWorkbookError(L"The workbook cannot be read: " + path + L"\n" + failure->Message());
      return nullptr;
    }
  } else {
    source->xls_ = std::make_unique<ExcelWorkbook>();
    if (!source->xls_->Load(path, 1)) {
      ShowWorkbookError(source->xls_->LastError());
      return nullptr;
    }
  }
  // Needed before the source is handed out: OpenTable looks .xlsx names up in this list.
  source->ListTables();
  return source;
} catch (const std::bad_alloc&) {
  // What was read so far is let go with the source.
  ShowWorkbookError(GetProgramText(ProgramText::kNotEnoughMemoryToRead, {path}));
  return nullptr;
}

SpreadsheetSource::~SpreadsheetSource() { Close(); }

int SpreadsheetSource::ListTables() {
  // Cleared first, so that listing again replaces the names instead of doubling them. After Close
  // neither document exists and the list ends up empty.
  tableNames_.clear();
  if (xlsxDocument_) {
    for (int i = 0; i < xlsxDocument_->SheetCount(); ++i) tableNames_.push_back(xlsxDocument_->SheetName(i));
  } else if (xls_) {
    for (int i = 0; i < xls_->SheetCount(); ++i) tableNames_.push_back(xls_->SheetName(i));
  }
  return 1;
}

// The table is built apart and joins openTables_ only once complete, so a failure leaves the
// source as it was. Each call makes a new cursor, so one sheet can be open twice with separate
// positions.
SpreadsheetTable* SpreadsheetSource::OpenTable(const std::wstring& name) {
  auto table = std::make_unique<SpreadsheetTable>();
  table->name_ = name;
  table->xlsx_ = xlsx_;
  if (xlsxDocument_) {
    // An unknown name stops here and returns null without a message; only a listed sheet gets as
    // far as the messages below.
    if (std::find(tableNames_.begin(), tableNames_.end(), name) == tableNames_.end()) return nullptr;
    try {
      table->xlsxSheet_ = xlsxDocument_->Worksheet(name);
    } catch (const DataSourceError& failure) {
      // A chart sheet is no table (null, said nothing of); a worksheet that cannot be read is worth saying so.
      ShowWorkbookError(L"The sheet " + name + L" cannot be read: " + path_ + L"\n" + failure.Message());
      return nullptr;
    } catch (const std::bad_alloc&) {
      ShowWorkbookError(GetProgramText(ProgramText::kNotEnoughMemoryToRead, {name + L" (" + path_ + L")"}));
      return nullptr;
    }
    if (!table->xlsxSheet_) return nullptr;
    table->rowCount_ = table->xlsxSheet_->RowCount();
    // Every row is read as wide as the widest: values right of the header's last cell keep their columns.
    table->columnCount_ = std::max(table->xlsxSheet_->ColumnCount(), 1);
    table->system1904_ = xlsxDocument_->Uses1904Dates();
  } else if (xls_) {
    table->xlsSheet_ = xls_->FindSheet(name);
    table->system1904_ = xls_->Uses1904Dates();
    if (!table->xlsSheet_) return nullptr;
    table->rowCount_ = table->xlsSheet_->RowCount();
    table->columnCount_ = table->xlsSheet_->ColumnCount();
  } else {
    return nullptr;
  }
  // The vector holds pointers, so the address returned stays valid when later tables make the
  // vector grow.
  openTables_.push_back(std::move(table));
  return openTables_.back().get();
}

// The pointer is only compared, not followed, so null or a table closed earlier gives 0. After a 1
// the caller's pointer must not be used again.
int SpreadsheetSource::CloseTable(SpreadsheetTable* table) {
  auto found =
      std::find_if(openTables_.begin(), openTables_.end(), [&](const auto& held) { return held.get() == table; });
  if (found == openTables_.end()) return 0;
  openTables_.erase(found);
  return 1;
}

// Tables go first because .xls tables point into the workbook. Each later step tolerates a null
// pointer, so the destructor can run this again after an explicit Close. The path and the sheet
// names stay readable.
int SpreadsheetSource::Close() {
  openTables_.clear();
  if (xlsxDocument_) xlsxDocument_->Close();
  if (xls_) xls_->Close();
  xlsxDocument_.reset();
  xls_.reset();
  return 1;
}

std::uint64_t SpreadsheetTable::TextCharacters(std::uint64_t most) const {
  if (xlsxSheet_) return xlsxSheet_->TextCharacters(most);
  return xlsSheet_ ? xlsSheet_->TextCharacters(most) : 0;
}

// Leaves the cursor on the header row: a ReadRow right after it gives the names again, and a
// caller that wants data must move on first. ReadRow appends, hence the fresh vector.
int SpreadsheetTable::ReadColumnNames() {
  columnNames_.clear();
  MoveFirst();
  std::vector<std::wstring> names;
  ReadRow(names);
  columnNames_ = std::move(names);
  return 1;
}

int SpreadsheetTable::ReadRow(std::vector<std::wstring>& texts) const {
  if (xlsx_) {
    if (!xlsxSheet_) return 0;
    for (int i = 0; i < columnCount_; ++i) {
      // Sheet cells of .xlsx count from 1, so row 0, column 0 here is Cell(1, 1). The .xls branch
      // passes its indices unchanged.
      if (currentRow_ >= rowCount_)
        texts.emplace_back();
      else
        texts.push_back(CellText(xlsxSheet_->Cell(currentRow_ + 1, i + 1), system1904_));
    }
    return 1;
  }
  if (!xlsSheet_) return 0;
  for (int i = 0; i < columnCount_; ++i) texts.push_back(CellText(xlsSheet_->CellAt(currentRow_, i), system1904_));
  return 1;
}

DbValue SpreadsheetTable::CellValue(int column) const {
  DbValue value;
  value.type = kValueText;
  value.text = L"";
  // The value is already an empty text here, so this return and those for a missing sheet give the
  // same result as an empty cell.
  if (column < 0 || column >= columnCount_ || currentRow_ >= rowCount_) return value;
  if (xlsx_) {
    if (!xlsxSheet_) return value;
    // The number format is not applied: a cell shown as a date arrives here as its bare number,
    // while ReadRow gives the date's text.
    const XlsxCellValue cell = xlsxSheet_->Cell(currentRow_ + 1, column + 1);
    switch (cell.type) {
      case XlsxValueType::Boolean:
        value.type = kValueBoolean;
        value.boolean = cell.boolean;
        break;
      case XlsxValueType::Integer:
        value.type = kValueInt64;
        value.int64 = cell.integer;
        break;
      case XlsxValueType::Float:
        value.type = kValueDouble;
        value.doubleValue = cell.number;
        break;
      case XlsxValueType::String:
      case XlsxValueType::Error: value.text = cell.text; break;
      default: break;
    }
    return value;
  }
  if (!xlsSheet_) return value;
  const ExcelCell cell = xlsSheet_->CellAt(currentRow_, column);
  // A formula is typed by its saved result: truth values and numbers join the plain cells below,
  // while texts and errors fall through to CellText. A formula's number is a double even when it
  // is whole.
  const bool formula = cell.Type() == 5;
  if ((cell.Type() == 1 && cell.IsBoolean()) || (formula && cell.CachedKind() == ExcelCell::Cached::Boolean)) {
    value.type = kValueBoolean;
    value.boolean = formula ? cell.CachedBoolean() : cell.GetInt() != 0;
  } else if (cell.Type() == 1) {
    value.type = kValueInt32;
    value.int32 = cell.GetInt();
  } else if (cell.Type() == 2 || (formula && cell.CachedKind() == ExcelCell::Cached::Number)) {
    value.type = kValueDouble;
    value.doubleValue = formula ? cell.CachedNumber() : cell.GetDouble();
  } else {
    value.text = CellText(cell, system1904_);
  }
  return value;
}

int SpreadsheetTable::MoveFirst() {
  currentRow_ = 0;
  return 1;
}

// The step off the last row still returns 1. With 3 rows, moving from row 2 gives position 3 and
// 1, IsEOF becomes true, and only the next call returns 0; loops therefore test IsEOF.
int SpreadsheetTable::MoveNext() {
  if (currentRow_ >= rowCount_) return 0;
  ++currentRow_;
  return 1;
}

bool SpreadsheetTable::MoveTo(int row) {
  // A refused row leaves the position unchanged, and the end position itself cannot be reached
  // this way.
  if (row < 0 || row >= rowCount_) return false;
  currentRow_ = row;
  return true;
}

}  // namespace vellamora
