// Reading a 100,000-row, 10-column workbook into a CTable, as .xlsx and as
// .xls (two sheets: a sheet holds at most 65,536 rows), beside openpyxl in
// read-only mode on the .xlsx and libfreexl on the .xls, in the same run.
// Prints rows per second and the ratios (goal: at least 10 times openpyxl,
// at least as fast as libfreexl). Each reader runs five times; the median counts.
#include <freexl.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datasource/SpreadsheetSource.h"
#include "platform/Utf8.h"
#include "project/CTable.h"
#include "project/XlsWorkbookWriter.h"

namespace {

int kRows = 100000;
constexpr int kRuns = 5;

std::string Python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }
std::string Tool() { return std::string(VELLAMORA_SOURCE_DIR) + "/tests/peers/workbooks.py"; }

std::string Run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pclose(pipe) != 0) output.clear();
  }
  return output;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A new[] copy with the two spare zeros a cell's text carries.
wchar_t* NewText(const std::wstring& text) {
  auto* copy = new wchar_t[text.size() + 2];
  std::wmemcpy(copy, text.data(), text.size());
  copy[text.size()] = copy[text.size() + 1] = L'\0';
  return copy;
}

// Every sheet into one table, as the program loads a recipient table: names from the first sheet's header.
int ReadIntoTable(const std::filesystem::path& path, CTable& table) {
  auto source = vellamora::SpreadsheetSource::Open(vellamora::Utf8ToWide(path.string()));
  if (!source) return 0;
  std::vector<std::wstring> texts;
  for (const std::wstring& name : source->TableNames()) {
    vellamora::SpreadsheetTable* sheet = source->OpenTable(name);
    if (!sheet) continue;
    sheet->ReadColumnNames();
    if (table.GetColumnCount() == 0)
      for (const std::wstring& column : sheet->ColumnNames()) table.AddColumn(column);
    for (sheet->MoveFirst(), sheet->MoveNext(); !sheet->IsEOF(); sheet->MoveNext()) {
      texts.clear();
      sheet->ReadRow(texts);
      table.AddRow(-1);
      const int row = table.GetRowCount() - 1;
      for (std::size_t c = 0; c < texts.size(); ++c)
        if (!texts[c].empty()) table.SetCellText(row, static_cast<int>(c), NewText(texts[c]));
    }
    source->CloseTable(sheet);
  }
  return table.GetRowCount();
}

int ReadWithFreexl(const std::filesystem::path& path) {
  const void* handle = nullptr;
  if (freexl_open(path.c_str(), &handle) != FREEXL_OK) return 0;
  unsigned int sheets = 0;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
  int rows = 0;
  for (unsigned short s = 0; s < sheets; ++s) {
    freexl_select_active_worksheet(handle, s);
    unsigned int count = 0;
    unsigned short columns = 0;
    freexl_worksheet_dimensions(handle, &count, &columns);
    for (unsigned int r = 1; r < count; ++r, ++rows) {
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue cell;
        freexl_get_cell_value(handle, r, c, &cell);
      }
    }
  }
  freexl_close(handle);
  return rows;
}

// The .xlsx's rows, as our reader gives them, written again as .xls: the same data.
bool WriteXls(const std::filesystem::path& xlsx, const std::filesystem::path& xls) {
  auto source = vellamora::SpreadsheetSource::Open(vellamora::Utf8ToWide(xlsx.string()));
  if (!source) return false;
  vellamora::SpreadsheetTable* sheet = source->OpenTable(L"Data");
  if (!sheet) return false;
  vellamora::XlsWorkbookWriter writer;
  std::vector<std::wstring> texts;
  int row = 0, sheetNumber = 0;
  sheet->ReadColumnNames();
  const std::vector<std::wstring> names = sheet->ColumnNames();
  // Each sheet starts with the header row, as every sheet of a source does.
  for (sheet->MoveFirst(), sheet->MoveNext(); !sheet->IsEOF(); sheet->MoveNext()) {
    if (row == 0 || row == vellamora::XlsWorkbookWriter::kMaxRows) {
      writer.AddSheet(L"Data" + std::to_wstring(++sheetNumber));
      for (std::size_t c = 0; c < names.size(); ++c) writer.SetText(0, static_cast<int>(c), names[c]);
      row = 1;
    }
    const bool header = false;
    texts.clear();
    sheet->ReadRow(texts);
    for (std::size_t c = 0; c < texts.size(); ++c) {
      if (texts[c].empty()) continue;
      if (!header && c >= 5)
        writer.SetNumber(row, static_cast<int>(c), std::stod(vellamora::WideToUtf8(texts[c])));
      else
        writer.SetText(row, static_cast<int>(c), texts[c]);
    }
    ++row;
  }
  return !writer.Save(xls);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) kRows = std::atoi(argv[1]);
  const auto folder = std::filesystem::temp_directory_path() / ("vellamora-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto xlsx = folder / "rows.xlsx";
  const auto xls = folder / "rows.xls";
  std::printf("making %d rows x 10 columns with openpyxl...\n", kRows);
  Run(Python() + " " + Tool() + " write-xlsx-rows " + xlsx.string() + " " + std::to_string(kRows));
  if (!std::filesystem::exists(xlsx) || !WriteXls(xlsx, xls)) {
    std::fprintf(stderr, "the workbooks could not be made (is python3-openpyxl installed?)\n");
    return 1;
  }
  std::vector<double> oursXlsx, oursXls, openpyxl, freexl;
  int rowsXlsx = 0, rowsXls = 0, rowsOpenpyxl = 0, rowsFreexl = 0;
  for (int run = 0; run < kRuns; ++run) {
    // The tables are released outside the timing: reading is what is measured.
    auto fromXlsx = std::make_unique<CTable>();
    auto fromXls = std::make_unique<CTable>();
    oursXlsx.push_back(Seconds([&] { rowsXlsx = ReadIntoTable(xlsx, *fromXlsx); }));
    oursXls.push_back(Seconds([&] { rowsXls = ReadIntoTable(xls, *fromXls); }));
    freexl.push_back(Seconds([&] { rowsFreexl = ReadWithFreexl(xls); }));
    const std::string timed = Run(Python() + " " + Tool() + " time-openpyxl " + xlsx.string());
    double seconds = 0;
    if (std::sscanf(timed.c_str(), "%lf %d", &seconds, &rowsOpenpyxl) == 2) openpyxl.push_back(seconds);
  }
  std::filesystem::remove_all(folder);
  const double ox = Median(oursXlsx), os = Median(oursXls), fx = Median(freexl);
  std::printf("\n%-28s %10s %14s\n", "reader", "rows", "rows/s");
  std::printf("%-28s %10d %14.0f\n", "ours .xlsx into CTable", rowsXlsx, rowsXlsx / ox);
  if (!openpyxl.empty())
    std::printf("%-28s %10d %14.0f\n", "openpyxl read-only .xlsx", rowsOpenpyxl - 1,
                (rowsOpenpyxl - 1) / Median(openpyxl));
  std::printf("%-28s %10d %14.0f\n", "ours .xls into CTable", rowsXls, rowsXls / os);
  std::printf("%-28s %10d %14.0f\n", "libfreexl .xls", rowsFreexl, rowsFreexl / fx);
  if (!openpyxl.empty()) std::printf("\nxlsx: ours / openpyxl = %.2f (goal >= 10)\n", Median(openpyxl) / ox);
  std::printf("xls:  ours / libfreexl = %.2f (goal >= 1)\n", fx / os);
  return 0;
}
