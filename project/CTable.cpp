/*
 * Keeps a table as a list of column names and a list of rows of shared cell references, and turns
 * it into table-file text, an .xls workbook or back. A single routine, AppendTableText, produces
 * the lines; a sink either appends them to a string or counts their bytes, so the predicted size
 * and the written text follow the same path. Reading goes the other way through ParseTableText,
 * which takes the first line as column names and the later ones as rows. Public operations that
 * allocate switch the thread's allocation kind first, and the private helpers rely on that having
 * been done.
 */
#include "project/CTable.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

#include "foundation/AnsiText.h"
#include "foundation/CodePages.h"
#include "foundation/Files.h"
#include "foundation/ProgramTexts.h"
#include "project/ProjectFailureReports.h"
#include "foundation/TextBuffers.h"
#include "foundation/UserTextFiles.h"
#include "platform/CodePageConversion.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "project/ScopedAllocationKind.h"
#include "project/TableTextFormat.h"
#include "project/XlsWorkbookWriter.h"

using vellamora::ScopedAllocationKind;

namespace {

// Each ScopedAllocationKind below is opened with this kind, so rows and cells come from one heap
// whichever thread fills the table.
constexpr AllocationKind kTableKind = kProcessHeapKind;

// The text in the code page, into a buffer the caller reuses: the ANSI code
// page (0) by its own quick path.
void ToCodePageInto(std::wstring_view text, std::int32_t codePage, std::string& out) {
  if (codePage == 0) return vellamora::WideToAnsiInto(text, out);
  out.clear();
  if (text.empty()) return;
  // The view need not end in a zero while the converter takes a C string, hence the copy. A failed
  // conversion leaves the output empty, not holding the previous value of the reused buffer.
  const std::wstring whole(text);
  std::unique_ptr<char[]> bytes(WideToMultiByteAlloc(whole.c_str(), 0, codePage));
  if (bytes) out = bytes.get();
}

wchar_t* ToWideBuffer(const std::string& text, std::int32_t codePage = 0) {
  return MultiByteToWideAlloc(text.c_str(), 0, codePage);
}

// Takes over the new[] buffer from ToWideBuffer and frees it; a null buffer becomes an empty
// string.
std::wstring ToWide(const std::string& text, std::int32_t codePage = 0) {
  std::unique_ptr<wchar_t[]> wide(ToWideBuffer(text, codePage));
  return wide ? std::wstring(wide.get()) : std::wstring();
}

// The extension of the last component of the path, without the point.
std::string LastExtension(const char* path) {
  std::string_view text(path);
  // The folders are cut off first, so a point in a folder name does not count: "a.xls/list" has no
  // extension, "a.b.xls" has "xls".
  const std::size_t slash = text.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  const std::size_t point = name.rfind('.');
  return point == std::string_view::npos ? std::string() : std::string(name.substr(point + 1));
}

}  // namespace

void* CTable::operator new(std::size_t bytes) { return XAllocateObject(bytes); }
void CTable::operator delete(void* block) noexcept { CXAllocator::FreeObject(block); }
void* CTable::operator new[](std::size_t bytes) { return XAllocateObject(bytes); }
void CTable::operator delete[](void* block) noexcept { CXAllocator::FreeObject(block); }

// Checks no bounds and sets no allocation kind: the caller has to pass 0 .. row count and to have
// opened the kind scope. The slots start as null references.
void CTable::InsertRow(std::size_t position) {
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position), Row(columns_.size()));
}

void CTable::AddRow(int position) {
  ScopedAllocationKind kind(kTableKind, this);
  if (position == -1) position = GetRowCount();
  // A position equal to the row count is valid and appends: with 3 rows, -1 and 3 do the same,
  // while 4 and -2 do nothing.
  if (position < 0 || position > GetRowCount()) return;
  InsertRow(static_cast<std::size_t>(position));
}

void CTable::SetCell(int row, int column, CTableCell* cell) {
  ScopedAllocationKind kind(kTableKind, this);
  StoreCell(row, column, cell);
}

void CTable::StoreCell(int row, int column, CTableCell* cell) {
  // Held before the bounds are looked at: a new cell outside the table goes
  // at once, one another table holds stays with it.
  CTableCellRef held(cell);
  if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount()) return;
  // The move drops the slot's reference to its previous cell, which goes if no other table holds
  // it.
  rows_[row][column] = std::move(held);
}

void CTable::SetCellText(int row, int column, wchar_t* text) {
  ScopedAllocationKind kind(kTableKind, this);
  // The new cell owns the text from here on, so an index outside the table releases the text along
  // with the cell.
  StoreCell(row, column, new CTableCell(nullptr, text));
}

void CTable::CopyCellText(int row, int column, std::wstring_view text) {
  ScopedAllocationKind kind(kTableKind, this);
  // Looked at before the copy, although StoreCell checks again: Copy uses up room in the current
  // block, and that room is not given back when a cell is dropped.
  if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount()) return;
  StoreCell(row, column, cellBlocks_.Copy(text));
}

void CTable::DeleteRow(int row) {
  if (row < 0 || row >= GetRowCount()) return;
  rows_.erase(rows_.begin() + row);
}

void CTable::AddColumn(std::wstring name) {
  columns_.push_back(std::move(name));
  // Keeps every row as wide as the list of names; StoreCell checks a column against the names
  // alone and then indexes the row with it.
  for (Row& row : rows_) row.resize(columns_.size());
}

CTableCell* CTable::GetCell(int row, int column) const {
  // Measured against the row's own width, not the column count: after DeleteAllColumns the rows
  // still have their cells, and these stay readable.
  if (row < 0 || row >= GetRowCount() || column < 0 || column >= static_cast<int>(rows_[row].size())) return nullptr;
  return rows_[row][column].get();
}

std::wstring CTable::GetColumnName(int column) const {
  if (column < 0 || column >= GetColumnCount()) return {};
  return columns_[column];
}

int CTable::GetRowCount() const { return static_cast<int>(rows_.size()); }

int CTable::GetColumnCount() const { return static_cast<int>(columns_.size()); }

void CTable::DeleteAllRows() {
  ScopedAllocationKind kind(kTableKind, this);
  rows_.clear();
}

// Leaves the rows as they are. Until columns are added again StoreCell refuses every column, and
// the first AddColumn cuts each row down to one slot.
void CTable::DeleteAllColumns() { columns_.clear(); }

void CTable::Clear() {
  DeleteAllColumns();
  DeleteAllRows();
}

// The cell blocks stay with their tables. That is sound because each cell holds its block by
// count, so a swapped cell keeps its memory even if the table that made it goes first.
void CTable::SwapContents(CTable& other) noexcept {
  columns_.swap(other.columns_);
  rows_.swap(other.rows_);
}

// Where the table file's text goes: appended to a text, or only counted, with
// the first bytes that tell whether a reader would take it for marked UTF-8.
class CTable::TextSink {
 public:
  explicit TextSink(std::string* text) : text_(text) {}
  bool Writes() const { return text_ != nullptr; }
  // Needs a sink that writes: it uses the text without a null test, so callers ask Writes() first.
  void Reserve(std::size_t bytes) { text_->reserve(text_->size() + bytes); }
  void Value(std::string_view value) {
    if (text_) return vellamora::table_text::AppendValue(*text_, value);
    // When counting, a value is really formatted just while the first bytes are still being
    // gathered; after that its written length is enough, and no text is built.
    if (head_.size() < vellamora::kUtf8Mark.size()) {
      std::string written;
      vellamora::table_text::AppendValue(written, value);
      Head(written);
    }
    bytes_ += vellamora::table_text::WrittenValueBytes(value);
  }
  void Add(std::string_view text) {
    if (text_) {
      *text_ += text;
      return;
    }
    Head(text);
    bytes_ += text.size();
  }
  std::uint64_t Bytes() const { return bytes_; }
  // Meaningful for a counting sink: a writing one returns before it gathers the first bytes.
  bool StartsWithMark() const { return head_ == vellamora::kUtf8Mark; }

 private:
  void Head(std::string_view written) {
    // Takes no more than is still lacking, so the head can be compared with the mark as a whole.
    if (head_.size() < vellamora::kUtf8Mark.size())
      head_.append(written.substr(0, vellamora::kUtf8Mark.size() - head_.size()));
  }

  std::string* text_;
  std::uint64_t bytes_ = 0;
  std::string head_;
};

std::string CTable::FormatTableText(std::int32_t codePage) const {
  std::string text = codePage == vellamora::kUtf8CodePage ? std::string(vellamora::kUtf8Mark) : std::string();
  TextSink sink(&text);
  AppendTableText(sink, codePage, false);
  return text;
}

std::string CTable::FormatProjectTableText() const {
  std::string ansi;
  TextSink sink(&ansi);
  // On false the string holds the lines up to the first value that did not survive; it is
  // discarded and the table is formatted afresh in UTF-8.
  const bool whole = AppendTableText(sink, 0, true);
  return vellamora::CodePageOrMarkedUtf8(whole ? std::optional(std::move(ansi)) : std::nullopt,
                                         [this](std::string& text) {
                                           TextSink utf8(&text);
                                           AppendTableText(utf8, vellamora::kUtf8CodePage, false);
                                         });
}

std::uint64_t CTable::ProjectTableTextBytes() const {
  // The code page FormatProjectTableText chooses, as CodePageOrMarkedUtf8 does.
  TextSink ansi(nullptr);
  // ParseProjectTableText takes a text beginning with the mark's bytes for UTF-8, so an ANSI text
  // that happens to begin so cannot be kept as ANSI and is counted in its UTF-8 form.
  if (AppendTableText(ansi, 0, true) && !ansi.StartsWithMark()) return ansi.Bytes();
  TextSink utf8(nullptr);
  AppendTableText(utf8, vellamora::kUtf8CodePage, false);
  // The sink was given the lines alone, so the mark's bytes are added here.
  return vellamora::kUtf8Mark.size() + utf8.Bytes();
}

bool CTable::AppendTableText(TextSink& out, std::int32_t codePage, bool wholeOnly) const {
  if (out.Writes()) {
    // Room for a byte a character, the quotes, the separators and the line ends
    // from the start: a large table's text is not copied over and over as it grows.
    std::size_t estimate = 2;
    // Columns "Name" and "Mail" with one row "Ann", "a@b" give 2 + 7 + 7 for the names and 2 + 6 +
    // 3 + 3 for the row, 30 in all. Characters that take several bytes can exceed the estimate;
    // the string then simply grows.
    for (const std::wstring& name : columns_) estimate += name.size() + 3;
    for (const Row& row : rows_) {
      estimate += 2 + 3 * columns_.size();
      for (const CTableCellRef& cell : row)
        if (cell && cell.get()->text) estimate += std::wcslen(cell.get()->text);
    }
    out.Reserve(estimate);
  }
  std::string value;
  std::wstring back;
  // The value in the code page, or false when asked for whole values only and one is not.
  const auto convert = [&](std::wstring_view wide) {
    ToCodePageInto(wide, codePage, value);
    // Pure ASCII texts skip the trip back, which spares most of the work for plain tables. The
    // test for c >= 0 matters where wchar_t is signed.
    if (!wholeOnly || std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c >= 0 && c < 0x80; })) return true;
    vellamora::CodePageToWide(value, ResolveCodePage(codePage), back);
    // A character the code page lacks comes back as a different one or not at all, so comparing
    // with the original finds any loss.
    return back == wide;
  };
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (c > 0) out.Add(";");
    if (!convert(columns_[c])) return false;
    out.Value(value);
  }
  out.Add("\r\n");
  for (const Row& row : rows_) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (c > 0) out.Add(";");
      // A missing slot, a null reference and a null text are all written as an empty value, so
      // each line has exactly one value per column.
      const CTableCell* cell = c < row.size() ? row[c].get() : nullptr;
      if (!convert(cell && cell->text ? std::wstring_view(cell->text) : std::wstring_view())) return false;
      out.Value(value);
    }
    out.Add("\r\n");
  }
  return true;
}

int CTable::SaveTable(const char* path, std::int32_t codePage) {
  ScopedAllocationKind kind(kTableKind, this);
  if (path == nullptr) return 0;
  if (SavesAsWorkbook(path)) return ExportTableToExcel(path);
  const std::string text = FormatTableText(codePage);
  return ::WriteWholeFile(path, text.data(), static_cast<std::uint32_t>(text.size()));
}

bool CTable::SavesAsWorkbook(const char* path) {
  // A null path counts as no workbook, which sends WriteTable down the table-file branch, where
  // the empty target ends as kNotOpened.
  return path != nullptr && vellamora::EqualIgnoringAsciiCase(LastExtension(path), "xls");
}

std::optional<CTable::WriteFailure> CTable::WriteTable(const char* path, std::int32_t codePage) {
  ScopedAllocationKind kind(kTableKind, this);
  const std::filesystem::path target = vellamora::OsPathFromAnsi(path != nullptr ? path : "");
  std::optional<WriteFailure> failure;
  if (SavesAsWorkbook(path)) {
    if (const std::optional<vellamora::ProjectError> error = WriteWorkbook(path))
      failure = WriteFailure{WriteFailure::Kind::kNotWritten, error->message};
  } else {
    const std::string text = FormatTableText(codePage);
    switch (target.empty() ? vellamora::ReplaceResult::NotOpened
                           : vellamora::ReplaceFileContent(target, text.data(), text.size())) {
      case vellamora::ReplaceResult::Written: break;
      case vellamora::ReplaceResult::NotOpened: failure = WriteFailure{WriteFailure::Kind::kNotOpened, {}}; break;
      case vellamora::ReplaceResult::NotWritten: failure = WriteFailure{WriteFailure::Kind::kNotWritten, {}}; break;
    }
  }
  // A folder that is not there is the reason, whatever the writer met first.
  std::error_code error;
  // A bare file name has no parent path; "." stands in for it, as the empty path would fail the
  // folder test and turn every failure into kNoFolder.
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  if (failure && !std::filesystem::is_directory(folder, error))
    failure = WriteFailure{WriteFailure::Kind::kNoFolder, {}};
  return failure;
}

int CTable::ExportTableToExcel(const char* path) {
  ScopedAllocationKind kind(kTableKind, this);
  if (const std::optional<vellamora::ProjectError> failure = WriteWorkbook(path)) {
    vellamora::ReportProjectFailure({vellamora::GetProgramText(vellamora::ProgramText::kTableNotWrittenToWorkbook,
                                                               {ToWide(path), failure->message})});
    return 0;
  }
  return 1;
}

std::optional<vellamora::ProjectError> CTable::WriteWorkbook(const char* path) {
  // One sheet, Page1: the column names in its first row, then a row per table
  // row, every value as text. Nothing is changed when the table does not fit.
  vellamora::XlsWorkbookWriter writer;
  std::optional<vellamora::ProjectError> failure = writer.AddSheet(L"Page1");
  // Every loop tests the failure first, so the first refusal ends the filling and Save is not
  // reached.
  for (std::size_t c = 0; !failure && c < columns_.size(); ++c)
    failure = writer.SetText(0, static_cast<int>(c), columns_[c]);
  for (std::size_t r = 0; !failure && r < rows_.size(); ++r) {
    for (std::size_t c = 0; !failure && c < rows_[r].size(); ++c) {
      const CTableCell* cell = rows_[r][c].get();
      // Empty texts are left out of the sheet. Table row r goes to sheet row r + 1, below the
      // names.
      if (cell != nullptr && cell->text != nullptr && *cell->text != L'\0')
        failure = writer.SetText(static_cast<int>(r + 1), static_cast<int>(c), cell->text);
    }
  }
  if (!failure) failure = writer.Save(vellamora::OsPathFromAnsi(path));
  return failure;
}

void CTable::MergeTable(CTable* other, int position, bool namesAsRow, int mode) {
  ScopedAllocationKind kind(kTableKind, this);
  if (mode != -1 || other == nullptr || other == this) return;
  // Any position outside the table appends, unlike AddRow, which ignores all such positions but
  // -1.
  if (position < 0 || position > GetRowCount()) position = GetRowCount();
  // The new rows are made aside and go in with one insertion: inserting them
  // one by one would move every row after the position once per new row.
  std::vector<Row> incoming;
  incoming.reserve(other->rows_.size() + 1);
  // Done before the rows are built, since their width is taken from the columns; no leading row is
  // added in this case.
  if (namesAsRow && columns_.empty()) {
    for (const std::wstring& name : other->columns_) AddColumn(name);
  } else {
    Row first(columns_.size());
    if (namesAsRow) {
      for (std::size_t c = 0; c < first.size() && c < other->columns_.size(); ++c) {
        const std::wstring& name = other->columns_[c];
        first[c] = CTableCellRef(
            new CTableCell(nullptr, DuplicateTextW(name.c_str(), static_cast<std::int32_t>(name.size()))));
      }
    }
    incoming.push_back(std::move(first));
  }
  for (const Row& source : other->rows_) {
    Row row(columns_.size());
    // Columns are matched by place, not by name: a source row of 3 cells loses its third in a
    // table of 2 columns and leaves two null slots in one of 5. The cell itself is shared, so a
    // change made through one table shows in the other.
    for (std::size_t c = 0; c < source.size() && c < row.size(); ++c) row[c] = source[c];
    incoming.push_back(std::move(row));
  }
  // The rows are moved in, so their cell references are handed over without being copied.
  rows_.insert(rows_.begin() + position, std::make_move_iterator(incoming.begin()),
               std::make_move_iterator(incoming.end()));
}

void CTable::ParseTableText(std::string_view text, const char* separators, int firstLine, int lastLine,
                            std::int32_t codePage) {
  ScopedAllocationKind kind(kTableKind, this);
  namespace tt = vellamora::table_text;
  const tt::SeparatorStandIns split(text, separators != nullptr && *separators ? separators : ";",
                                    codePage == vellamora::kUtf8CodePage);
  const std::string_view separatorSet = split.Separators();
  // Restored comes last, once the field has been cut out and decoded, so that what it puts back is
  // not taken for a separator.
  const auto decoded = [&](std::string_view field) { return split.Restored(tt::DecodeField(field, separatorSet)); };
  const std::vector<std::string_view> lines = tt::SplitLines(split.Text());
  if (lines.empty()) return;
  for (std::string_view field : tt::SplitFields(lines[0], separatorSet)) AddColumn(ToWide(decoded(field), codePage));
  const std::size_t first = firstLine > 0 ? static_cast<std::size_t>(firstLine) : 1;
  const std::size_t last = lastLine > 0 ? static_cast<std::size_t>(lastLine) : lines.size() - 1;
  for (std::size_t k = first; k < lines.size() && k <= last; ++k) {
    const std::vector<std::string_view> fields = tt::SplitFields(lines[k], separatorSet);
    const int row = GetRowCount();
    InsertRow(rows_.size());
    for (int c = 0; c < GetColumnCount(); ++c) {
      // A line with too few fields gets cells made from an empty text for the rest; fields beyond
      // the last column are dropped.
      const std::string value = c < static_cast<int>(fields.size()) ? decoded(fields[c]) : std::string();
      SetCellText(row, c, ToWideBuffer(value, codePage));
    }
  }
}

void CTable::ParseProjectTableText(std::string_view bytes) {
  // Tested on the bytes as they came, because the mark is removed before parsing and the code page
  // has to be known by then. Fewer bytes than the mark compare unequal.
  const bool marked = bytes.substr(0, vellamora::kUtf8Mark.size()) == vellamora::kUtf8Mark;
  ParseTableText(vellamora::WithoutUtf8Mark(bytes), vellamora::table_text::kWrittenSeparator, 0, 0,
                 marked ? vellamora::kUtf8CodePage : 0);
}

int CTable::LoadTableFromText(const char* path, const char* separators, int firstLine, int lastLine) {
  ScopedAllocationKind kind(kTableKind, this);
  std::uint32_t size = 0;
  std::unique_ptr<char[]> bytes(::ReadWholeFileSized(path, &size));
  if (!bytes) return 0;
  std::string_view text(bytes.get(), size);
  if (vellamora::RefusedAsUserText(text)) {
    vellamora::ReportNotUserText(vellamora::AnsiToWideText(path));
    return 0;
  }
  const std::optional<std::string> unicode = vellamora::UnicodeTextAsUtf8(text);
  // The view now points into the converted string, which therefore has to live until parsing is
  // done.
  if (unicode) text = *unicode;
  const std::int32_t codePage = vellamora::UserTextCodePage(text);
  if (codePage == 0) {
    ParseTableText(text, separators, firstLine, lastLine);
    return 1;
  }
  // The separators are given in the ANSI code page, as the settings keep them.
  const std::string separatorSet = vellamora::WideToUtf8(vellamora::AnsiToWideText(separators ? separators : ""));
  // The separators have to be in the same encoding as the text they are looked for in. A null set
  // became an empty one above, which ParseTableText replaces with ";".
  ParseTableText(vellamora::WithoutUtf8Mark(text), separatorSet.c_str(), firstLine, lastLine, codePage);
  return 1;
}
