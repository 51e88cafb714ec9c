/*
 * Reads the binary workbook format of Excel 97 and later into sheets of cells that can be asked
 * for by row and column. Load takes the workbook stream out of the compound file and LoadStream
 * runs the parser over it: first the records common to the workbook, then each worksheet. Cells
 * keep only an index into the book's one list of texts, which CellAt resolves when a cell is asked
 * for. Damage is thrown as DataSourceError anywhere in the parser and caught in LoadStream, which
 * empties the book and keeps the message.
 */
#include "datasource/ExcelWorkbook.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "datasource/DataSourceError.h"
#include "datasource/WorkbookDates.h"
#include "platform/CompoundFile.h"
#include "platform/Utf8.h"

namespace {

// The record types the parser acts on or names; any other is stepped over by its length.
enum RecordType : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kArray = 0x0221,
  kTable = 0x0236,
  kRk = 0x027E,
  kShrFmla = 0x04BC,
  kBof = 0x0809,
  kFormat = 0x041E,
  kXf = 0x00E0,
  kDateMode = 0x0022,
};

// Columns A to IV, counted from 0 to 255.
constexpr int kMaxColumns = 256;

// Numbers are put together byte by byte, lowest first, so neither the machine's byte order nor the
// alignment matters: the bytes 09 08 give 0x0809.
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
double F64(const unsigned char* p) {
  std::uint64_t bits = 0;
  // Starts at the last byte because that one holds the sign and the upper exponent bits.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Text pieces that may continue over CONTINUE records: each piece is the
// data of one record, and character runs that cross into the next piece
// start it with a fresh compression flag.
class PieceReader {
 public:
  // The pieces are only pointers into the stream, which must outlive the reader.
  explicit PieceReader(std::vector<std::pair<const unsigned char*, std::size_t>> pieces) : pieces_(std::move(pieces)) {}

  bool AtEnd() {
    // Also steps over empty pieces, so after a false answer there is at least one byte to read at
    // the current place.
    while (piece_ < pieces_.size() && offset_ >= pieces_[piece_].second) {
      ++piece_;
      offset_ = 0;
    }
    return piece_ >= pieces_.size();
  }
  std::uint8_t Byte() {
    if (AtEnd()) throw vellamora::DataSourceError(L"a text runs past its records");
    return pieces_[piece_].first[offset_++];
  }
  std::uint16_t Word() {
    // Read in a statement of its own: within one expression the order of the two Byte calls would
    // be open. The two bytes may lie in different records.
    const std::uint8_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  std::uint32_t Long() {
    const std::uint32_t low = Word();
    return low | (static_cast<std::uint32_t>(Word()) << 16);
  }
  void Skip(std::uint64_t count) {
    while (count > 0) {
      if (AtEnd()) throw vellamora::DataSourceError(L"a text runs past its records");
      // Goes at most to the end of the current piece. No flag byte is taken at a border, because
      // only character runs have one there.
      const std::size_t step =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, pieces_[piece_].second - offset_));
      offset_ += step;
      count -= step;
    }
  }
  // An XLUnicodeRichExtendedString (or, without the rich and extended parts, a plain one).
  std::wstring String(std::uint32_t count, std::uint8_t flags, bool& wide) {
    std::uint16_t runs = 0;
    std::uint32_t extended = 0;
    // The counts of formatting runs and of extended bytes stand before the characters, the data
    // they count after them.
    if (flags & 0x08) runs = Word();
    if (flags & 0x04) extended = Long();
    bool high = flags & 0x01;
    wide = high;
    std::u16string units;
    // The count comes from the file, so no more than 65,536 units are set aside ahead; a longer
    // text grows as its characters are really found.
    units.reserve(std::min<std::uint32_t>(count, 1u << 16));
    while (units.size() < count) {
      // AtEnd must not be used in this loop: it would move to the next record without taking the
      // flag byte that starts it.
      if (piece_ >= pieces_.size()) throw vellamora::DataSourceError(L"a text runs past its records");
      if (offset_ >= pieces_[piece_].second) {
        // Characters that go on in the next record start it with their own flag.
        ++piece_;
        offset_ = 0;
        if (piece_ >= pieces_.size() || pieces_[piece_].second == 0)
          throw vellamora::DataSourceError(L"a text runs past its records");
        high = pieces_[piece_].first[offset_++] & 0x01;
        wide = wide || high;
        continue;
      }
      const std::size_t left = pieces_[piece_].second - offset_;
      const unsigned char* data = pieces_[piece_].first + offset_;
      // With 10 characters wanted in two-byte form and 12 bytes left, 6 are taken here and 4 come
      // from the next record. A single byte left over gives 0 and is refused below.
      const std::size_t take = std::min<std::size_t>(count - units.size(), high ? left / 2 : left);
      if (take == 0) throw vellamora::DataSourceError(L"a text splits a character between records");
      for (std::size_t i = 0; i < take; ++i) units.push_back(high ? static_cast<char16_t>(U16(data + 2 * i)) : data[i]);
      offset_ += high ? take * 2 : take;
    }
    // Four bytes per formatting run. Skipping both parts leaves the reader at the start of the
    // next string.
    Skip(4ull * runs);
    Skip(extended);
    return Decode(units);
  }

  // Joins surrogate pairs into one character, which relies on a wchar_t wide enough for it: D83D
  // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half without its partner becomes U+FFFD.
  static std::wstring Decode(const std::u16string& units) {
    std::wstring text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
      const char16_t unit = units[i];
      if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
        text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
        ++i;
      } else if (unit >= 0xD800 && unit < 0xE000) {
        text += L'\xFFFD';
      } else {
        text += static_cast<wchar_t>(unit);
      }
    }
    return text;
  }

 private:
  std::vector<std::pair<const unsigned char*, std::size_t>> pieces_;
  std::size_t piece_ = 0;
  std::size_t offset_ = 0;
};

}  // namespace

// Lives for one parse and fills the book's private members directly. It keeps a bare pointer to
// the stream's bytes, so the stream must stay unchanged until Parse is done.
class ExcelWorkbookParser {
 public:
  ExcelWorkbookParser(ExcelWorkbook& book, const std::string& stream)
      : book_(book), data_(reinterpret_cast<const unsigned char*>(stream.data())), size_(stream.size()) {}

  void Parse() {
    // The size is tested before the first two bytes are looked at.
    if (size_ < 4 || U16(data_) != kBof) throw vellamora::DataSourceError(L"the stream does not begin a workbook");
    const Record bof = At(0);
    if (bof.length < 4 || U16(bof.data) != 0x0600)
      throw vellamora::DataSourceError(L"the workbook is in an Excel format older than Excel 97, which is not read");
    struct Bound {
      std::uint32_t offset;
      std::uint8_t kind;
      std::wstring name;
    };
    // Sheets are only noted in this first pass. Their cells need the shared strings, formats and
    // cell formats, which are complete only at the EOF record of this part.
    std::vector<Bound> bounds;
    std::size_t position = 0;
    for (;;) {
      const Record record = At(position);
      position = record.next;
      if (record.type == kEof) break;
      if (record.type == kFilePass) throw vellamora::DataSourceError(L"the workbook is protected with a password");
      if (record.type == kBoundSheet) {
        if (record.length < 8) throw vellamora::DataSourceError(L"a sheet entry is too short");
        std::vector<std::pair<const unsigned char*, std::size_t>> piece{{record.data + 8, record.length - 8}};
        PieceReader reader(piece);
        bool wide = false;
        // Only the width bit of the flags is passed on, so String does not look for formatting or
        // extended counts, which a sheet name does not have.
        std::wstring name = reader.String(record.data[6], record.data[7] & 0x01, wide);
        bounds.push_back({U32(record.data), static_cast<std::uint8_t>(record.data[5]), std::move(name)});
      } else if (record.type == kSst) {
        // Continues after the table's CONTINUE records, which have been used up with it.
        position = ReadSharedStrings(record);
      } else if (record.type == kFormat && record.length >= 5) {
        std::vector<std::pair<const unsigned char*, std::size_t>> piece{{record.data + 5, record.length - 5}};
        PieceReader reader(piece);
        bool wide = false;
        // A format index given again replaces the earlier code.
        formats_[U16(record.data)] = reader.String(U16(record.data + 2), record.data[4] & 0x01, wide);
      } else if (record.type == kXf && record.length >= 4) {
        // A cell names its format by the position in this list, so the order of the records must
        // be kept.
        xfFormats_.push_back(U16(record.data + 2));
      } else if (record.type == kDateMode && record.length >= 2) {
        book_.system1904_ = U16(record.data) != 0;
      }
      if (position >= size_) throw vellamora::DataSourceError(L"the workbook's first part has no end");
    }
    // Each worksheet's records are its own: sheet entries that lead into one
    // another's records (one place named twice, or a sheet begun inside
    // another's record) would read the same cells once per entry, so a small
    // file could fill any memory. Read in the order of their places, a sheet
    // that begins before the one before it ended is refused before it is read.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < bounds.size(); ++i)
      if (bounds[i].kind == 0) order.push_back(i);  // charts, macro and module sheets hold no table
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return bounds[a].offset < bounds[b].offset; });
    // One slot per sheet entry: sheets are read in the order of their places but handed over in
    // the order of the entries. Slots of charts and modules stay empty.
    std::vector<std::unique_ptr<ExcelSheet>> read(bounds.size());
    std::size_t readEnd = 0;
    for (const std::size_t i : order) {
      // When the sheet before ended at 5000, one that begins at 5000 is accepted and one at 4999
      // is refused.
      if (bounds[i].offset < readEnd)
        throw vellamora::DataSourceError(L"two sheets of the workbook share their records");
      auto sheet = std::make_unique<ExcelSheet>();
      sheet->name_ = bounds[i].name;
      readEnd = ReadSheet(bounds[i].offset, *sheet);
      read[i] = std::move(sheet);
    }
    for (auto& sheet : read)
      if (sheet) book_.sheets_.push_back(std::move(sheet));
    // The sheets borrow the book's list of texts, so they can be used only as long as the book
    // holds it.
    for (auto& sheet : book_.sheets_) sheet->texts_ = &book_.texts_;
  }

 private:
  struct Record {
    std::uint16_t type = 0;
    std::size_t length = 0;
    const unsigned char* data = nullptr;
    std::size_t next = 0;
  };

  // The one place where a record's borders are checked: header and data lie inside the stream, or
  // it throws. The next position is at least 4 further on, so a walk over records cannot stand
  // still. Each reader still has to check that the data is long enough for its fields.
  Record At(std::size_t position) const {
    if (position + 4 > size_) throw vellamora::DataSourceError(L"the workbook ends inside a record");
    Record record;
    record.type = U16(data_ + position);
    record.length = U16(data_ + position + 2);
    if (position + 4 + record.length > size_)
      throw vellamora::DataSourceError(L"a record runs past the end of the stream");
    record.data = data_ + position + 4;
    record.next = position + 4 + record.length;
    return record;
  }

  std::uint32_t AddText(std::wstring text, bool wide) {
    // Both lists grow together, so one index serves for a text and for its width mark.
    book_.texts_.push_back(std::move(text));
    book_.wideTexts_.push_back(wide ? 1 : 0);
    return static_cast<std::uint32_t>(book_.texts_.size() - 1);
  }

  // The shared-string table and its CONTINUE records; gives the position after them.
  std::size_t ReadSharedStrings(const Record& sst) {
    // A text cell names a string of the one table: a second would leave its index meaning either.
    if (sharedRead_) throw vellamora::DataSourceError(L"the workbook holds a second string table");
    sharedRead_ = true;
    if (sst.length < 8) throw vellamora::DataSourceError(L"the string table is too short");
    std::vector<std::pair<const unsigned char*, std::size_t>> pieces{{sst.data + 8, sst.length - 8}};
    std::size_t position = sst.next;
    // CONTINUE records belong to the table as long as they follow without a gap; the four-byte
    // test keeps the look ahead inside the stream.
    while (position + 4 <= size_ && U16(data_ + position) == kContinue) {
      const Record more = At(position);
      pieces.emplace_back(more.data, more.length);
      position = more.next;
    }
    // The number of strings stored, not the number of cells that use them.
    const std::uint32_t count = U32(sst.data + 4);
    PieceReader reader(std::move(pieces));
    // Index 0 of the table is this place in the book's list, which also takes texts that belong to
    // single cells.
    sharedBase_ = static_cast<std::uint32_t>(book_.texts_.size());
    for (std::uint32_t i = 0; i < count; ++i) {
      // A count larger than the data ends here, and nothing was set aside for it beforehand.
      if (reader.AtEnd()) throw vellamora::DataSourceError(L"the string table holds fewer strings than it says");
      const std::uint16_t length = reader.Word();
      const std::uint8_t flags = reader.Byte();
      bool wide = false;
      std::wstring text = reader.String(length, flags, wide);
      AddText(std::move(text), wide);
      ++sharedCount_;
    }
    return position;
  }

  // How the cell format of that index shows numbers (packed).
  std::uint8_t FormatOfXf(std::uint16_t xf) const {
    // A cell format the workbook does not list gives 0, the same as no particular format.
    if (xf >= xfFormats_.size()) return 0;
    const std::uint16_t format = xfFormats_[xf];
    const auto code = formats_.find(format);
    // A format without a code in the file is judged by its number alone, with an empty code.
    return vellamora::ClassifyNumberFormat(
               format, code == formats_.end() ? std::wstring_view() : std::wstring_view(code->second))
        .Packed();
  }

  void Store(ExcelSheet& sheet, std::size_t row, std::size_t column, ExcelSheet::StoredCell cell, bool counts,
             std::uint16_t xf = 0xFFFF) {
    if (column >= static_cast<std::size_t>(kMaxColumns))
      throw vellamora::DataSourceError(L"a cell lies beyond column IV");
    // Only numbers and formula results get a display format. A boolean is also type 1 but has
    // detail set, so it is left out; 0xFFFF means that the caller gives no cell format.
    if (xf != 0xFFFF && (cell.type == 1 || cell.type == 2 || cell.type == 5) && !(cell.type == 1 && cell.detail))
      cell.format = FormatOfXf(xf);
    // Rows passed over on the way exist as empty ones.
    if (sheet.rows_.size() <= row) sheet.rows_.resize(row + 1);
    cell.column = static_cast<std::uint16_t>(column);
    sheet.rows_[row].push_back(cell);
    if (counts) {
      // A cell at row 4, column 2 makes the sheet at least 5 rows high and 3 columns wide.
      sheet.rowCount_ = std::max(sheet.rowCount_, static_cast<int>(row) + 1);
      sheet.columnCount_ = std::max(sheet.columnCount_, static_cast<int>(column) + 1);
    }
  }

  // Unpacks a number stored in 32 bits: bit 0 says it is to be divided by 100, bit 1 that the
  // upper 30 bits are an integer. 49203 holds 12300 with both bits set and gives the integer 123;
  // 49383 holds 12345 and gives the floating number 123.45.
  static ExcelSheet::StoredCell FromRk(std::uint32_t rk) {
    ExcelSheet::StoredCell cell;
    const bool hundredths = rk & 0x01;
    if (rk & 0x02) {
      // Shifted as a signed number to keep the sign: 0xFFFFFFFE gives -1.
      const std::int32_t whole = static_cast<std::int32_t>(rk) >> 2;
      if (!hundredths || whole % 100 == 0) {
        cell.type = 1;
        cell.integer = hundredths ? whole / 100 : whole;
      } else {
        cell.type = 2;
        cell.number = whole / 100.0;
      }
    } else {
      // The upper 30 bits are the top of a double whose other bits are zero: 0x3FF00000 gives 1.0,
      // and 0x3FF00001 gives 0.01.
      std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
      double value;
      std::memcpy(&value, &bits, sizeof value);
      cell.type = 2;
      cell.number = hundredths ? value / 100 : value;
    }
    return cell;
  }

  // Reads the sheet whose BOF record stands at the offset; gives the position after its EOF record.
  std::size_t ReadSheet(std::uint32_t offset, ExcelSheet& sheet) {
    const Record bof = At(offset);
    if (bof.type != kBof) throw vellamora::DataSourceError(L"a sheet entry points outside the sheets");
    std::size_t position = bof.next;
    int depth = 0;  // charts embedded in the sheet have substreams of their own
    for (;;) {
      const Record record = At(position);
      position = record.next;
      if (record.type == kBof) {
        // A BOF inside the sheet opens an embedded part, and its EOF only closes that part. The
        // sheet ends at the EOF met at depth 0, and cells of embedded parts are passed over.
        ++depth;
        continue;
      }
      if (record.type == kEof) {
        if (depth == 0) break;
        --depth;
        continue;
      }
      if (depth > 0) continue;
      const unsigned char* d = record.data;
      const std::size_t n = record.length;
      ExcelSheet::StoredCell cell;
      switch (record.type) {
        case kNumber:
          if (n < 14) throw vellamora::DataSourceError(L"a number record is too short");
          cell.type = 2;
          // Single-cell records share one beginning: row at 0, column at 2, cell format at 4, and
          // the content from 6 on.
          cell.number = F64(d + 6);
          Store(sheet, U16(d), U16(d + 2), cell, true, U16(d + 4));
          break;
        case kRk:
          if (n < 10) throw vellamora::DataSourceError(L"a number record is too short");
          Store(sheet, U16(d), U16(d + 2), FromRk(U32(d + 6)), true, U16(d + 4));
          break;
        case kMulRk: {
          if (n < 12) throw vellamora::DataSourceError(L"a number record is too short");
          // Row, first column and last column take 6 bytes, each cell 6 more for its format and
          // number: 24 bytes hold (24 - 6) / 6 = 3 cells in neighbouring columns.
          const std::size_t count = (n - 6) / 6;
          for (std::size_t i = 0; i < count; ++i)
            Store(sheet, U16(d), U16(d + 2) + i, FromRk(U32(d + 4 + 6 * i + 2)), true, U16(d + 4 + 6 * i));
          break;
        }
        case kLabelSst: {
          if (n < 10) throw vellamora::DataSourceError(L"a text record is too short");
          const std::uint32_t index = U32(d + 6);
          // Checked against the table's own count, not the whole list of texts, so a cell cannot
          // reach a text that belongs to another cell.
          if (index >= sharedCount_)
            throw vellamora::DataSourceError(L"a cell names a shared string the workbook does not hold");
          const std::uint32_t text = sharedBase_ + index;
          if (book_.texts_[text].empty()) {
            // An empty string is kept as an empty cell, yet it still counts towards the sheet's
            // size.
            cell.type = 0;
          } else {
            // Type 4 marks a text with two-byte characters in the file, type 3 one stored in
            // single bytes.
            cell.type = book_.wideTexts_[text] ? 4 : 3;
            cell.text = text;
          }
          Store(sheet, U16(d), U16(d + 2), cell, true);
          break;
        }
        case kLabel: {
          if (n < 9) throw vellamora::DataSourceError(L"a text record is too short");
          std::vector<std::pair<const unsigned char*, std::size_t>> piece{{d + 9, n - 9}};
          PieceReader reader(piece);
          bool wide = false;
          std::wstring text = reader.String(U16(d + 6), d[8] & 0x01, wide);
          if (!text.empty()) {
            cell.type = wide ? 4 : 3;
            cell.text = AddText(std::move(text), wide);
          }
          Store(sheet, U16(d), U16(d + 2), cell, true);
          break;
        }
        case kBoolErr:
          if (n < 8) throw vellamora::DataSourceError(L"a boolean record is too short");
          // Byte 7 tells an error code from a truth value, byte 6 holds either.
          if (d[7] == 0) {
            cell.type = 1;
            cell.detail = 1;
            cell.integer = d[6] ? 1 : 0;
          } else {
            cell.detail = 1;  // an error value, kept to be shown
            // CellAt shows an empty cell with detail set as an error and takes its code from here.
            cell.cachedBoolean = d[6];
          }
          Store(sheet, U16(d), U16(d + 2), cell, true);
          break;
        case kFormula: {
          if (n < 20) throw vellamora::DataSourceError(L"a formula record is too short");
          cell.type = 5;
          // The last two bytes of the result tell its kind: 0xFFFF cannot end an ordinary number,
          // so byte 6 then names a text, a truth value or an error, and byte 8 holds the latter
          // two.
          if (U16(d + 12) != 0xFFFF) {
            cell.detail = static_cast<std::uint8_t>(ExcelCell::Cached::Number);
            cell.number = F64(d + 6);
          } else if (d[6] == 0) {
            // The text stands in records of its own, so reading goes on behind them.
            position = ReadFormulaString(position, cell);
          } else if (d[6] == 1) {
            cell.detail = static_cast<std::uint8_t>(ExcelCell::Cached::Boolean);
            cell.cachedBoolean = d[8] ? 1 : 0;
          } else if (d[6] == 2) {
            cell.detail = static_cast<std::uint8_t>(ExcelCell::Cached::Error);
            cell.cachedBoolean = d[8];
          } else {
            cell.detail = static_cast<std::uint8_t>(ExcelCell::Cached::Text);
            cell.text = AddText(std::wstring(), false);
          }
          // The cell's number format is passed only with a numeric result.
          Store(sheet, U16(d), U16(d + 2), cell, true,
                cell.detail == static_cast<std::uint8_t>(ExcelCell::Cached::Number) ? U16(d + 4) : 0xFFFF);
          break;
        }
        // Cells with a format but no content are not stored, so they do not enlarge the sheet.
        case kBlank: break;
        case kMulBlank: break;
        default: break;
      }
    }
    // A cell given twice keeps its last record. Writers give cells in order, so most rows need nothing.
    for (auto& row : sheet.rows_) {
      bool ordered = true;
      // Columns must rise strictly for the binary search in CellAt; an equal neighbour is a cell
      // given twice and counts as disorder too.
      for (std::size_t i = 1; i < row.size() && ordered; ++i) ordered = row[i - 1].column < row[i].column;
      if (ordered) continue;
      // Stable, so records of one column stay in file order and the last of them is the latest:
      // columns 2, 0, 2 become 0, 2, 2, and the second 2 is kept.
      std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.column < b.column; });
      std::vector<ExcelSheet::StoredCell> kept;
      kept.reserve(row.size());
      for (std::size_t i = 0; i < row.size(); ++i)
        if (i + 1 == row.size() || row[i + 1].column != row[i].column) kept.push_back(row[i]);
      row.swap(kept);
    }
    return position;
  }

  // The STRING record after a formula holds its text result; records of shared
  // and array formulas may stand between them.
  std::size_t ReadFormulaString(std::size_t position, ExcelSheet::StoredCell& cell) {
    cell.detail = static_cast<std::uint8_t>(ExcelCell::Cached::Text);
    // The empty text is entered first, so the cell has a valid index even when no STRING record
    // follows.
    cell.text = AddText(std::wstring(), false);
    while (position + 4 <= size_) {
      const Record record = At(position);
      if (record.type == kShrFmla || record.type == kArray || record.type == kTable) {
        position = record.next;
        continue;
      }
      // Another record is not used up: the position still points at it, and ReadSheet handles it
      // next.
      if (record.type != kString) break;
      if (record.length < 3) throw vellamora::DataSourceError(L"a formula's text is too short");
      std::vector<std::pair<const unsigned char*, std::size_t>> pieces{{record.data + 3, record.length - 3}};
      position = record.next;
      while (position + 4 <= size_ && U16(data_ + position) == kContinue) {
        const Record more = At(position);
        pieces.emplace_back(more.data, more.length);
        position = more.next;
      }
      PieceReader reader(std::move(pieces));
      bool wide = false;
      std::wstring text = reader.String(U16(record.data), record.data[2] & 0x01, wide);
      // Put in the place set aside above, so the cell's index stays as it is.
      book_.texts_[cell.text] = std::move(text);
      break;
    }
    return position;
  }

  ExcelWorkbook& book_;
  const unsigned char* data_;
  std::size_t size_;
  std::uint32_t sharedBase_ = 0;
  std::uint32_t sharedCount_ = 0;
  bool sharedRead_ = false;
  // Number format codes by the index the file gives them.
  std::map<std::uint16_t, std::wstring> formats_;
  std::vector<std::uint16_t> xfFormats_;
};

std::string ExcelCell::GetText() const {
  std::string bytes;
  if (!text_) return bytes;
  bytes.reserve(text_->size());
  // One byte per character: those up to 0xFF keep their code, the rest become '?'. GetWideText
  // loses nothing.
  for (wchar_t c : *text_) bytes += static_cast<char>(c <= 0xFF ? c : '?');
  return bytes;
}

std::wstring ExcelCell::GetWideText() const { return text_ ? *text_ : std::wstring(); }

std::wstring ExcelCell::ErrorText() const {
  if (!error_) return {};
  // The codes are the file format's own; one that is not listed still shows as an error.
  switch (errorCode_) {
    case 0x00: return L"#NULL!";
    case 0x07: return L"#DIV/0!";
    case 0x0F: return L"#VALUE!";
    case 0x17: return L"#REF!";
    case 0x1D: return L"#NAME?";
    case 0x24: return L"#NUM!";
    case 0x2A: return L"#N/A";
    case 0x2B: return L"#GETTING_DATA";
    default: return L"#ERROR!";
  }
}

ExcelCell ExcelSheet::CellAt(int row, int column) const {
  ExcelCell cell;
  // A place outside the stored rows gives a default cell, the same as a gap inside a row.
  if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= rows_.size()) return cell;
  const auto& cells = rows_[static_cast<std::size_t>(row)];
  // Relies on ReadSheet leaving each row in rising column order without repeats.
  auto found = std::lower_bound(cells.begin(), cells.end(), column,
                                [](const StoredCell& stored, int wanted) { return stored.column < wanted; });
  if (found == cells.end() || found->column != column) return cell;
  cell.type_ = found->type;
  cell.format_ = found->format;
  switch (found->type) {
    case 0:
      cell.error_ = found->detail != 0;
      cell.errorCode_ = found->cachedBoolean;
      break;
    case 1:
      cell.integer_ = found->integer;
      cell.boolean_ = found->detail != 0;
      break;
    case 2: cell.number_ = found->number; break;
    case 3:
    // The cell points into the book's texts and must not be used after the book is closed or
    // loaded again.
    case 4: cell.text_ = &(*texts_)[found->text]; break;
    case 5:
      // For formulas, detail holds the kind of result, and only the members of that kind are
      // filled.
      cell.cached_ = static_cast<ExcelCell::Cached>(found->detail);
      if (cell.cached_ == ExcelCell::Cached::Number) cell.number_ = found->number;
      if (cell.cached_ == ExcelCell::Cached::Boolean) cell.boolean_ = found->cachedBoolean != 0;
      if (cell.cached_ == ExcelCell::Cached::Text) cell.text_ = &(*texts_)[found->text];
      if (cell.cached_ == ExcelCell::Cached::Error) {
        cell.error_ = true;
        cell.errorCode_ = found->cachedBoolean;
      }
      break;
    default: break;
  }
  return cell;
}

std::uint64_t ExcelSheet::TextCharacters(std::uint64_t most) const {
  std::uint64_t count = 0;
  // Stops after the row that takes the count past the limit, so an answer above it means only
  // "more than that". A shared string counts once for each cell that shows it.
  for (std::size_t r = 0; r < rows_.size() && count <= most; ++r)
    for (const StoredCell& cell : rows_[r]) {
      const bool text = cell.type == 3 || cell.type == 4 ||
                        (cell.type == 5 && cell.detail == static_cast<std::uint8_t>(ExcelCell::Cached::Text));
      if (text) count += (*texts_)[cell.text].size();
    }
  return count;
}

bool ExcelWorkbook::Load(const std::wstring& path, int mode) {
  // What was loaded before is gone even when this call fails.
  Close();
  if (mode != 1) {
    error_ = L"A workbook is opened for reading only";
    return false;
  }
  const std::filesystem::path osPath(vellamora::WideToUtf8(path));
  std::error_code code;
  const auto length = std::filesystem::file_size(osPath, code);
  if (code) {
    error_ = L"The file cannot be opened: " + path;
    return false;
  }
  std::string stream, found, detail;
  // A stream cannot be longer than the file that holds it.
  switch (vellamora::ReadCompoundStream(osPath, {"Workbook", "Book"}, static_cast<std::size_t>(length), stream, found,
                                        detail)) {
    case vellamora::CompoundReadResult::Read: break;
    case vellamora::CompoundReadResult::NotOpened: error_ = L"The file cannot be opened: " + path; return false;
    case vellamora::CompoundReadResult::NotCompound:
      error_ = L"The file is not an Excel workbook, or it is damaged (" + vellamora::Utf8ToWide(detail) + L"): " + path;
      return false;
    case vellamora::CompoundReadResult::NoStream: error_ = L"The file holds no Excel workbook: " + path; return false;
    case vellamora::CompoundReadResult::Damaged:
      error_ = L"The workbook is damaged (" + vellamora::Utf8ToWide(detail) + L"): " + path;
      return false;
  }
  // The stream name "Book" marks the older format and is refused before any parsing.
  if (found == "Book") {
    error_ = L"The workbook is in an Excel format older than Excel 97, which is not read: " + path;
    return false;
  }
  if (!LoadStream(stream)) {
    // LoadStream has already set the message; only the path is added.
    error_ += L": " + path;
    return false;
  }
  return true;
}

bool ExcelWorkbook::LoadStream(const std::string& stream) {
  Close();
  try {
    ExcelWorkbookParser(*this, stream).Parse();
  } catch (const vellamora::DataSourceError& damaged) {
    // Drops the sheets and texts read up to the damage. It also clears the error, so the message
    // must be set after it.
    Close();
    error_ = L"The workbook is damaged: " + damaged.Message();
    return false;
  }
  return true;
}

std::wstring ExcelWorkbook::SheetName(int index) const {
  return index >= 0 && index < SheetCount() ? sheets_[static_cast<std::size_t>(index)]->Name() : std::wstring();
}

// Compares exactly, letter case included, and gives null when no sheet matches. The book keeps
// ownership, so the pointer ends with Close.
ExcelSheet* ExcelWorkbook::FindSheet(const std::wstring& name) {
  for (auto& sheet : sheets_)
    if (sheet->Name() == name) return sheet.get();
  return nullptr;
}

void ExcelWorkbook::Close() {
  system1904_ = false;
  // The sheets go before the texts their cells refer to.
  sheets_.clear();
  texts_.clear();
  wideTexts_.clear();
  error_.clear();
}
