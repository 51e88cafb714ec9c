/*
 * Collects sheets and cells in memory and turns them into a BIFF8 workbook stream, which is saved
 * inside a compound file. Cells go to the sheet added last, so each sheet must be filled before
 * the next is added. All sheets share one pool of distinct texts, and a text cell holds only an
 * index into it. The stream is built at save time: workbook-wide records first, then the sheets,
 * whose positions are patched back into the records that announce them.
 */
#include "project/XlsWorkbookWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/CompoundFile.h"
#include "platform/FileSystem.h"

namespace vellamora {

namespace {

// The most data one BIFF8 record may hold, without its four header bytes. The string table is
// split to keep to it.
constexpr std::size_t kMaxRecordData = 8224;

// Where wchar_t has 32 bits, a character above U+FFFF becomes a surrogate pair: U+1F600 gives D83D
// DE00. Where it has 16 bits, the units pass through unchanged.
std::u16string ToUtf16(const std::wstring& text) {
  std::u16string units;
  units.reserve(text.size());
  for (wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code >= 0x10000 && code <= 0x10FFFF) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(code > 0x10FFFF ? u'\xFFFD' : static_cast<char16_t>(code));
    }
  }
  return units;
}

// Decides the storage of a whole text: one unit above 0xFF, such as the euro sign U+20AC, makes
// every character take two bytes.
bool FitsOneByte(const std::u16string& units) {
  return std::all_of(units.begin(), units.end(), [](char16_t c) { return c <= 0xFF; });
}

// Writes numbers low byte first by shifting, so the integer layout does not depend on the
// machine's byte order.
class Bytes {
 public:
  std::string data;
  void U8(std::uint32_t v) { data.push_back(static_cast<char>(v & 0xFF)); }
  void U16(std::uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
  }
  void Chars(const std::u16string& units, std::size_t from, std::size_t count, bool wide) {
    for (std::size_t i = from; i < from + count; ++i) wide ? U16(units[i]) : U8(units[i]);
  }
};

// The size field has 16 bits and nothing is split here, so the caller must keep the data within
// the record limit.
void Record(std::string& stream, std::uint16_t type, const std::string& data) {
  Bytes header;
  header.U16(type);
  header.U16(static_cast<std::uint32_t>(data.size()));
  stream += header.data;
  stream += data;
}

// The kind tells what the substream holds: 0x0005 for the workbook-wide part, 0x0010 for a sheet.
std::string Bof(std::uint16_t kind) {
  Bytes b;
  b.U16(0x0600);
  b.U16(kind);
  b.U16(0x0DBB);
  b.U16(0x07CC);
  b.U32(0);
  b.U32(0x00000006);
  return b.data;
}

// The length is a single byte counting UTF-16 units, not bytes; sheet names stay far below 255
// because AddSheet limits them.
std::string ShortName(const std::u16string& units) {
  Bytes b;
  const bool wide = !FitsOneByte(units);
  b.U8(static_cast<std::uint32_t>(units.size()));
  b.U8(wide ? 1 : 0);
  b.Chars(units, 0, units.size(), wide);
  return b.data;
}

}  // namespace

// The length is checked in UTF-16 units, so a character above U+FFFF counts as two. A refused name
// leaves the workbook as it was.
std::optional<ProjectError> XlsWorkbookWriter::AddSheet(const std::wstring& name) {
  const std::u16string units = ToUtf16(name);
  if (units.empty() || units.size() > kMaxSheetName) {
    return ProjectError{L"A sheet name must have 1 to 31 characters: " + name};
  }
  if (name.find_first_of(L"[]:*?/\\") != std::wstring::npos || name.front() == L'\'' || name.back() == L'\'') {
    return ProjectError{L"A sheet name may not hold [ ] : * ? / \\ or begin or end with an apostrophe: " + name};
  }
  for (const Sheet& sheet : sheets_) {
    if (sheet.name == name) {
      return ProjectError{L"The workbook has a sheet of that name already: " + name};
    }
  }
  sheets_.push_back({name, {}});
  return std::nullopt;
}

// Must pass before a cell is stored: it guarantees that sheets_.back() exists and that row and
// column survive the cast to 16 bits.
std::optional<ProjectError> XlsWorkbookWriter::CheckPlace(int row, int column) const {
  if (sheets_.empty()) {
    return ProjectError{L"No sheet has been started"};
  }
  if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) {
    return ProjectError{L"An .xls sheet holds at most 65536 rows and 256 columns; the table does not fit"};
  }
  return std::nullopt;
}

std::optional<ProjectError> XlsWorkbookWriter::SetText(int row, int column, const std::wstring& text) {
  if (auto failure = CheckPlace(row, column)) return failure;
  std::u16string units = ToUtf16(text);
  if (units.size() > kMaxTextUnits) {
    return ProjectError{L"A cell of an .xls sheet holds at most 32767 characters; row " + std::to_wstring(row + 1) +
                        L", column " + std::to_wstring(column + 1) + L" holds more"};
  }
  // The index offered is the one the text would get if new; a known text keeps its old one.
  // Writing "a", "b", "a" yields indexes 0, 1, 0, two pooled texts and three uses. The map copies
  // the key, so the units can still be moved into the pool afterwards.
  auto [found, added] = textIndex_.try_emplace(units, static_cast<std::uint32_t>(texts_.size()));
  if (added) texts_.push_back(std::move(units));
  ++textUses_;
  sheets_.back().cells.push_back(
      {static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column), true, found->second, 0});
  return std::nullopt;
}

std::optional<ProjectError> XlsWorkbookWriter::SetNumber(int row, int column, double value) {
  if (auto failure = CheckPlace(row, column)) return failure;
  sheets_.back().cells.push_back(
      {static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column), false, 0, value});
  return std::nullopt;
}

std::string XlsWorkbookWriter::BuildStream() const {
  std::string stream;
  Record(stream, 0x0809, Bof(0x0005));
  {
    Bytes b;
    b.U16(1200);  // texts are Unicode
    Record(stream, 0x0042, b.data);
  }
  {
    Bytes b;
    for (std::uint32_t v : {0u, 0u, 0x3000u, 0x2000u, 0x0038u, 0u, 0u, 1u, 0x0258u}) b.U16(v);
    Record(stream, 0x003D, b.data);
  }
  // Excel expects four fonts before the fifth index it skips, and fifteen style formats before the cells' one.
  for (int i = 0; i < 5; ++i) {
    Bytes b;
    for (std::uint32_t v : {200u, 0u, 0x7FFFu, 400u, 0u}) b.U16(v);
    for (int k = 0; k < 4; ++k) b.U8(0);
    b.data += ShortName(u"Arial");
    Record(stream, 0x0031, b.data);
  }
  for (int i = 0; i < 16; ++i) {
    Bytes b;
    b.U16(0);
    b.U16(0);
    // The first fifteen formats are style formats; the last, index 15, is the cell format that
    // every cell refers to.
    b.U16(i < 15 ? 0xFFF5 : 0x0001);
    b.U8(0x20);
    b.U8(0);
    b.U8(0);
    b.U8(i < 15 ? 0xF4 : 0x00);
    b.U32(0);
    b.U32(0);
    b.U16(0x20C0);
    Record(stream, 0x00E0, b.data);
  }
  {
    Bytes b;
    b.U16(0x8000);
    b.U8(0);
    b.U8(0xFF);
    Record(stream, 0x0293, b.data);
  }
  std::vector<std::size_t> boundPositions;
  for (const Sheet& sheet : sheets_) {
    // Skips the four header bytes of the record about to be written, so this is where the sheet's
    // position field will stand.
    boundPositions.push_back(stream.size() + 4);
    Bytes b;
    b.U32(0);  // the sheet's position, filled in below
    b.U8(0);
    b.U8(0);
    b.data += ShortName(ToUtf16(sheet.name));
    Record(stream, 0x0085, b.data);
  }

  // The string table, split over CONTINUE records; a string that does not fit
  // goes on in the next record, whose first byte repeats its compression.
  const std::uint32_t bucketSize = std::max<std::uint32_t>(8, static_cast<std::uint32_t>(texts_.size() / 128 + 1));
  // Stream position and in-record offset of every bucketSize-th text. The bucket size grows with
  // the pool to keep at most 128 entries: 2000 texts give buckets of 16 and 125 entries.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;
  {
    std::string current;
    std::uint16_t currentType = 0x00FC;
    // Only the first record has the string table's type; each one after it is a CONTINUE record.
    auto flush = [&] {
      Record(stream, currentType, current);
      current.clear();
      currentType = 0x003C;
    };
    Bytes head;
    head.U32(textUses_);
    head.U32(static_cast<std::uint32_t>(texts_.size()));
    current = head.data;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const std::u16string& units = texts_[i];
      const bool wide = !FitsOneByte(units);
      const std::size_t unit = wide ? 2 : 1;
      // A text's three header bytes and its first character must share a record. With 8220 bytes
      // used, a one-byte text still fits exactly, while a two-byte one needs 8225 and starts a new
      // record, without a repeated compression byte.
      if (current.size() + 3 + (units.empty() ? 0 : unit) > kMaxRecordData) flush();
      // Taken after the possible flush, since that moves the text to another record. The 4 stands
      // for the header of the pending record, not yet in the stream.
      if (i % bucketSize == 0)
        buckets.emplace_back(static_cast<std::uint32_t>(stream.size() + 4 + current.size()),
                             static_cast<std::uint16_t>(4 + current.size()));
      Bytes b;
      b.U16(static_cast<std::uint32_t>(units.size()));
      b.U8(wide ? 1 : 0);
      current += b.data;
      std::size_t done = 0;
      while (done < units.size()) {
        if (current.size() + unit > kMaxRecordData) {
          flush();
          current.push_back(static_cast<char>(wide ? 1 : 0));
        }
        // Rounds down so that no two-byte character is cut: after the compression byte 8223 bytes
        // remain, room for 4111 wide characters, and one byte stays unused.
        const std::size_t room = (kMaxRecordData - current.size()) / unit;
        const std::size_t take = std::min(room, units.size() - done);
        Bytes chars;
        chars.Chars(units, done, take, wide);
        current += chars.data;
        done += take;
      }
    }
    // Writes the last part, or the two counts alone when the workbook has no texts.
    flush();
  }
  {
    // With at most 128 entries of eight bytes this stays near 1 KB and needs no splitting.
    Bytes b;
    b.U16(bucketSize);
    for (const auto& [position, offset] : buckets) {
      b.U32(position);
      b.U16(offset);
      b.U16(0);
    }
    Record(stream, 0x00FF, b.data);
  }
  Record(stream, 0x000A, {});

  for (std::size_t s = 0; s < sheets_.size(); ++s) {
    // The sheet's first record starts here; its offset replaces the zero written earlier, low byte
    // first.
    const std::uint32_t position = static_cast<std::uint32_t>(stream.size());
    for (int k = 0; k < 4; ++k) stream[boundPositions[s] + k] = static_cast<char>((position >> (8 * k)) & 0xFF);
    std::vector<Cell> cells = sheets_[s].cells;
    // A place written twice keeps the later value.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
    // The stable sort leaves equal places in the order they were set, so the last of each run is
    // the latest value and the only one kept.
    std::vector<Cell> kept;
    kept.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (i + 1 == cells.size() || cells[i + 1].row != cells[i].row || cells[i + 1].column != cells[i].column)
        kept.push_back(cells[i]);
    Record(stream, 0x0809, Bof(0x0010));
    {
      // The bounds are one past the last used row and column; a sheet without cells gives 0 and 0.
      std::uint32_t rows = 0, columns = 0;
      for (const Cell& cell : kept) {
        rows = std::max<std::uint32_t>(rows, cell.row + 1u);
        columns = std::max<std::uint32_t>(columns, cell.column + 1u);
      }
      Bytes b;
      b.U32(0);
      b.U32(rows);
      b.U16(0);
      b.U16(columns);
      b.U16(0);
      Record(stream, 0x0200, b.data);
    }
    {
      Bytes b;
      // Only the first sheet gets the extra 0x0600 bits, which mark it as selected and shown.
      for (std::uint32_t v : {s == 0 ? 0x06B6u : 0x00B6u, 0u, 0u, 64u, 0u, 0u, 0u, 0u, 0u}) b.U16(v);
      Record(stream, 0x023E, b.data);
    }
    for (const Cell& cell : kept) {
      Bytes b;
      b.U16(cell.row);
      b.U16(cell.column);
      b.U16(15);
      if (cell.isText) {
        b.U32(cell.text);
        Record(stream, 0x00FD, b.data);
      } else {
        b.F64(cell.number);
        Record(stream, 0x0203, b.data);
      }
    }
    Record(stream, 0x000A, {});
  }
  // Excel keeps a workbook stream out of the small-stream area.
  if (stream.size() < 4096) stream.resize(4096, '\0');
  return stream;
}

// The whole file is built in memory first, so a failure to build it leaves the target path
// untouched.
std::optional<ProjectError> XlsWorkbookWriter::Save(const std::filesystem::path& path) const {
  std::string file, detail;
  if (!BuildCompoundFile({{"Workbook", BuildStream()}}, file, detail)) {
    return ProjectError{L"The workbook cannot be made: " + std::wstring(detail.begin(), detail.end())};
  }
  switch (ReplaceFileContent(path, file.data(), file.size())) {
    case ReplaceResult::Written: return std::nullopt;
    case ReplaceResult::NotOpened: return ProjectError{L"The workbook file cannot be created"};
    case ReplaceResult::NotWritten: return ProjectError{L"The workbook file cannot be written"};
  }
  // Reached only for a result outside the cases above, and still reported as a failure.
  return ProjectError{};
}

}  // namespace vellamora
