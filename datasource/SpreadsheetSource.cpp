#include "datasource/SpreadsheetSource.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "foundation/DateTimeText.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "foundation/TextBuffers.h"
#include "datasource/WorkbookDates.h"
#include "platform/Utf8.h"

namespace vellamora {

namespace {

constexpr wchar_t kCaption[] = L"Vellamora Database Error";

void ShowWorkbookError(const std::wstring& text) {
  GetNotifier().ShowMessage(text, kCaption, kBoxOk | kIconError);
}

bool IsXlsxPath(const std::wstring& path) {
  return EqualIgnoringAsciiCase(WideToUtf8(GetFileExtensionStr(path)), "xlsx");
}

std::wstring CellText(const XlsxCellValue& value, bool system1904) {
  if (value.date && (value.type == XlsxValueType::Integer || value.type == XlsxValueType::Float)) {
    std::wstring text = DateSerialText(
        value.type == XlsxValueType::Integer ? static_cast<double>(value.integer) : value.number, system1904);
    if (!text.empty()) return text;
  }
  switch (value.type) {
    case XlsxValueType::Boolean: return YesNoText(value.boolean);
    case XlsxValueType::Integer: return std::to_wstring(value.integer);
    case XlsxValueType::Float: return NumberText(value.number);
    case XlsxValueType::String: return value.text;
    default: return {};
  }
}

std::wstring CellText(const ExcelCell& cell, bool system1904) {
  // Dates show as dates, not as the day numbers the workbook keeps.
  if (cell.IsDate()) {
    const double serial = cell.Type() == 1 ? cell.GetInt() : cell.Type() == 2 ? cell.GetDouble() : cell.CachedNumber();
    std::wstring text = DateSerialText(serial, system1904);
    if (!text.empty()) return text;
  }
  switch (cell.Type()) {
    case 1: return cell.IsBoolean() ? std::wstring(YesNoText(cell.GetInt() != 0)) : std::to_wstring(cell.GetInt());
    case 2: return NumberText(cell.GetDouble());
    case 3:
    case 4: return cell.GetWideText();
    case 5:
      // A formula reads as the value it had when the workbook was saved, as in .xlsx.
      switch (cell.CachedKind()) {
        case ExcelCell::Cached::Number: return NumberText(cell.CachedNumber());
        case ExcelCell::Cached::Text: return cell.GetWideText();
        case ExcelCell::Cached::Boolean: return YesNoText(cell.CachedBoolean());
        default: return {};
      }
    default: return {};
  }
}

}  // namespace

std::wstring NumberText(double value) {
  if (!std::isfinite(value)) return {};
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return std::to_wstring(static_cast<long long>(value));
  char digits[64];
  const auto [end, code] = std::to_chars(digits, digits + sizeof digits, value);
  if (code != std::errc()) return {};
  return std::wstring(digits, end);
}

std::unique_ptr<SpreadsheetSource> SpreadsheetSource::Open(const std::wstring& path) {
  std::unique_ptr<SpreadsheetSource> source(new SpreadsheetSource());
  source->path_ = path;
  source->xlsx_ = IsXlsxPath(path);
  std::wstring error;
  if (source->xlsx_) {
    source->xlsxDocument_ = std::make_unique<XlsxDocument>();
    if (!source->xlsxDocument_->Open(std::filesystem::path(WideToUtf8(path)), error)) {
      ShowWorkbookError(L"The workbook cannot be read: " + path + L"\n" + error);
      return nullptr;
    }
  } else {
    source->xls_ = std::make_unique<ExcelWorkbook>();
    if (!source->xls_->Load(path, 1)) {
      ShowWorkbookError(source->xls_->LastError());
      return nullptr;
    }
  }
  source->ListTables();
  return source;
}

SpreadsheetSource::~SpreadsheetSource() { Close(); }

int SpreadsheetSource::ListTables() {
  tableNames_.clear();
  if (xlsxDocument_) {
    for (int i = 0; i < xlsxDocument_->SheetCount(); ++i) tableNames_.push_back(xlsxDocument_->SheetName(i));
  } else if (xls_) {
    for (int i = 0; i < xls_->SheetCount(); ++i) tableNames_.push_back(xls_->SheetName(i));
  }
  return 1;
}

SpreadsheetTable* SpreadsheetSource::OpenTable(const std::wstring& name) {
  auto table = std::make_unique<SpreadsheetTable>();
  table->name_ = name;
  table->xlsx_ = xlsx_;
  if (xlsxDocument_) {
    if (std::find(tableNames_.begin(), tableNames_.end(), name) == tableNames_.end()) return nullptr;
    std::wstring error;
    table->xlsxSheet_ = xlsxDocument_->Worksheet(name, error);
    if (!table->xlsxSheet_) {
      // A chart sheet is no table; a worksheet that cannot be read is worth saying so.
      if (error.find(L"is not a worksheet") == std::wstring::npos)
        ShowWorkbookError(L"The sheet " + name + L" cannot be read: " + path_ + L"\n" + error);
      return nullptr;
    }
    table->rowCount_ = table->xlsxSheet_->RowCount();
    table->system1904_ = xlsxDocument_->Uses1904Dates();
  } else if (xls_) {
    table->xlsSheet_ = xls_->FindSheet(name);
    table->system1904_ = xls_->Uses1904Dates();
    if (!table->xlsSheet_) return nullptr;
    table->rowCount_ = table->xlsSheet_->RowCount();
  } else {
    return nullptr;
  }
  openTables_.push_back(std::move(table));
  return openTables_.back().get();
}

int SpreadsheetSource::CloseTable(SpreadsheetTable* table) {
  auto found = std::find_if(openTables_.begin(), openTables_.end(), [&](const auto& held) { return held.get() == table; });
  if (found == openTables_.end()) return 0;
  openTables_.erase(found);
  return 1;
}

int SpreadsheetSource::Close() {
  openTables_.clear();
  if (xlsxDocument_) xlsxDocument_->Close();
  if (xls_) xls_->Close();
  xlsxDocument_.reset();
  xls_.reset();
  return 1;
}

int SpreadsheetTable::ReadColumnNames() {
  columnNames_.clear();
  columnCount_ = 0;
  MoveFirst();
  std::vector<std::wstring> names;
  ReadRow(names);
  columnNames_ = std::move(names);
  columnCount_ = static_cast<int>(columnNames_.size());
  return 1;
}

int SpreadsheetTable::ReadRow(std::vector<std::wstring>& texts) const {
  if (xlsx_) {
    if (!xlsxSheet_) return 0;
    const int columns = columnCount_ != 0 ? columnCount_ : xlsxSheet_->CellCount(currentRow_ + 1);
    for (int i = 0; i < columns; ++i) {
      if (currentRow_ >= rowCount_)
        texts.emplace_back();
      else
        texts.push_back(CellText(xlsxSheet_->Cell(currentRow_ + 1, i + 1), system1904_));
    }
    return 1;
  }
  if (!xlsSheet_) return 0;
  const int columns = xlsSheet_->ColumnCount();
  for (int i = 0; i < columns; ++i) texts.push_back(CellText(xlsSheet_->CellAt(currentRow_, i), system1904_));
  return 1;
}

int SpreadsheetTable::MoveFirst() {
  currentRow_ = 0;
  return 1;
}

int SpreadsheetTable::MoveNext() {
  if (currentRow_ >= rowCount_) return 0;
  ++currentRow_;
  return 1;
}

bool SpreadsheetTable::MoveTo(int row) {
  if (row < 0 || row >= rowCount_) return false;
  currentRow_ = row;
  return true;
}

}  // namespace vellamora
