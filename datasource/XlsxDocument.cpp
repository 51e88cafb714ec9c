/*
 * Reads xlsx workbooks, which are zip packages of XML parts joined by relationships. Opening one
 * follows these to the workbook part and keeps what its sheets have in common: their list, the
 * date system, a packed format for each cell style and the shared strings. A sheet's own part is
 * read when that sheet is asked for, and becomes rows and cells sorted by number, which lookups
 * search by halving. The document must therefore be opened before a sheet is requested, but a
 * sheet holds its own share of the strings and can be used after the document is closed. Damaged
 * input is reported as DataSourceError.
 */
#include "datasource/XlsxDocument.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <unordered_map>

#include "datasource/DataSourceError.h"
#include "datasource/RecipientListImport.h"
#include "datasource/WorkbookDates.h"
#include "platform/Utf8.h"

namespace vellamora {

namespace {

// The size of an xlsx sheet: the last row is 1048576 and the last column XFD, which is 16384.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

std::wstring Widen(const std::string& text) { return Utf8ToWide(text); }

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// Characters XML cannot carry are stored as "_xHHHH_"; "_x005F_" escapes a literal underscore.
std::wstring DecodeEscapes(std::wstring text) {
  if (text.find(L"_x") == std::wstring::npos) return text;
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape is seven characters long, so the last index read is i + 6. Anything that does not
    // fit the pattern exactly is copied as it stands.
    if (text[i] == L'_' && i + 6 < text.size() && text[i + 1] == L'x' && text[i + 6] == L'_' &&
        IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3]) && IsHexDigit(text[i + 4]) && IsHexDigit(text[i + 5])) {
      out += static_cast<wchar_t>(std::wcstoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
      // Stepping past the whole escape keeps its result from being read again: "_x005F_x000D_"
      // gives the literal text "_x000D_" and not a carriage return.
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The text of a shared string or an inline string: its own t, or the t of every run (phonetic runs left out).
std::wstring StringItemText(const pugi::xml_node& item) {
  // The runs are joined as UTF-8 and widened once at the end. Children with other names, phonetic
  // runs among them, add nothing.
  std::string text;
  for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
    const char* name = child.name();
    if (std::strcmp(name, "t") == 0) {
      text += child.child_value();
    } else if (std::strcmp(name, "r") == 0) {
      text += child.child("t").child_value();
    }
  }
  return DecodeEscapes(Widen(text));
}

// The most elements and attributes a part may hold: eight for each cell of
// the largest table a sheet may give and four for each row of a sheet, twice
// what such a sheet needs. Each takes tens of bytes of memory however short
// its markup ("<c/>"), and a part may inflate to 250 times its packed size:
// without a bound a small file of empty elements would fill any memory.
constexpr std::uint64_t kMostPartMarkup = 8ull * kMostSheetCells + 4ull * kMaxRows;

// Each XML part is parsed through here, so the limit and the error texts are the same for all. The
// bytes are copied by load_buffer, and callers may reuse or free them while the document lives.
void ParseXml(const std::string& bytes, pugi::xml_document& document, const std::string& part) {
  // Counted before anything is parsed: every '<' but a closing tag's, and every '='.
  std::uint64_t markup = 0;
  // The count can only be too high, since an equals sign in plain text counts as well. The test
  // for the end keeps a '<' in the last position from reading past the buffer.
  const char* end = bytes.data() + bytes.size();
  for (const char* at = bytes.data(); at < end; ++at)
    if ((*at == '<' && (at + 1 == end || at[1] != '/')) || *at == '=') ++markup;
  if (markup > kMostPartMarkup)
    throw DataSourceError(L"The part " + Widen(part) + L" holds more than " + std::to_wstring(kMostPartMarkup) +
                          L" elements and attributes, more than a table can take");
  // By default pugixml drops text that is only white space. The added flag keeps it where it is an
  // element's sole content, so a cell holding a single space does not turn empty.
  const pugi::xml_parse_result result =
      document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  // A part that memory cannot hold is not damaged: it is refused as too large for the memory there is.
  if (result.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!result) throw DataSourceError(L"The part " + Widen(part) + L" is damaged: " + Widen(result.description()));
}

// The relationship id of a sheet element, whatever its namespace prefix.
std::string RelationshipId(const pugi::xml_node& sheet) {
  // The prefix is bound freely by the writer, so a name ending in ":id" is accepted. The colon is
  // required, which keeps "sheetId" from matching.
  for (pugi::xml_attribute attribute = sheet.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const std::string_view name = attribute.name();
    if (name == "r:id" || (name.size() > 3 && name.substr(name.size() - 3) == ":id")) return attribute.value();
  }
  return {};
}

// Only the last piece of the type's address is compared, so the different address roots of the
// standard's variants lead to the same name, such as "worksheet".
std::string EndOfType(const std::string& type) {
  const std::size_t slash = type.rfind('/');
  return slash == std::string::npos ? type : type.substr(slash + 1);
}

// A relationship's target made a path inside the package, seen from the source part's folder.
std::string ResolvePart(const std::string& folder, const std::string& target) {
  // A target with a leading slash counts from the package's root, others from the source's folder.
  // The result has no leading slash, as the archive's entry names are looked up.
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string piece = joined.substr(start, end - start);
    if (piece == "..") {
      // A ".." at the root is ignored, so the path never climbs out of the package: "xl/" with
      // "../../a.xml" gives "a.xml".
      if (!pieces.empty()) pieces.pop_back();
    } else if (!piece.empty() && piece != ".") {
      pieces.push_back(piece);
    }
    start = end + 1;
  }
  std::string path;
  for (const std::string& piece : pieces) path += (path.empty() ? "" : "/") + piece;
  return path;
}

// For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels".
std::string RelationshipsPartOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + name + ".rels";
}

// True only when the whole text is a decimal integer that fits 64 bits. "1.5", "1E5" and numbers
// too large return false, and the cell reader then tries ParseNumber.
bool ParseInteger(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-')) return false;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  return code == std::errc() && end == text.data() + text.size();
}

bool ParseNumber(std::string_view text, double& value) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text = text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
  // from_chars takes no leading plus, so it is removed here. As the end is compared below, "12abc"
  // is refused and not read as 12.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  return code == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Column letters have no zero, hence the 1 taken off at each step. For 28 the rest is 1, "B", and
// the quotient 1 gives "A": "AB". Zero and negative numbers give an empty text.
std::string ColumnLettersOf(int columnNumber) {
  std::string letters;
  while (columnNumber > 0) {
    const int rest = (columnNumber - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + rest));
    columnNumber = (columnNumber - 1) / 26;
  }
  return letters;
}

// Takes "B12" and "$B$12" alike, in either case of letters. "AB12" gives row 12 and column 1 * 26
// + 2 = 28. The two results are written only on success.
bool ParseCellReference(std::string_view reference, int& rowNumber, int& columnNumber) {
  std::size_t i = 0;
  if (i < reference.size() && reference[i] == '$') ++i;
  long column = 0;
  const std::size_t lettersStart = i;
  while (i < reference.size() && std::isalpha(static_cast<unsigned char>(reference[i]))) {
    column = column * 26 + (std::toupper(static_cast<unsigned char>(reference[i])) - 'A' + 1);
    // Tested after each letter, so a long run of letters ends here before the sum can overflow;
    // the row is guarded in the same way.
    if (column > kMaxColumns) return false;
    ++i;
  }
  if (i == lettersStart) return false;
  if (i < reference.size() && reference[i] == '$') ++i;
  long row = 0;
  const std::size_t digitsStart = i;
  while (i < reference.size() && reference[i] >= '0' && reference[i] <= '9') {
    row = row * 10 + (reference[i] - '0');
    if (row > kMaxRows) return false;
    ++i;
  }
  // Refuses a missing row, row 0 and anything after the digits, so a range such as "A1:B2" is no
  // reference.
  if (i == digitsStart || i != reference.size() || row == 0) return false;
  rowNumber = static_cast<int>(row);
  columnNumber = static_cast<int>(column);
  return true;
}

// Anything opened before is closed first, and a workbook that fails with DataSourceError leaves
// the document closed. Other exceptions, such as the std::bad_alloc of ParseXml, go on to the
// caller.
std::optional<DataSourceError> XlsxDocument::Open(const std::filesystem::path& path) {
  Close();
  try {
    Read(path);
  } catch (const DataSourceError& failure) {
    Close();
    return failure;
  }
  return std::nullopt;
}

// Appends to the sheet and style lists and does not clear them, so Close must have run before. The
// styles and strings are found through the workbook's relationships, which is why those are read
// first.
void XlsxDocument::Read(const std::filesystem::path& path) {
  std::string reason;
  if (!archive_.Open(path, reason)) throw DataSourceError(L"The file is no readable workbook: " + Widen(reason));
  // The workbook part is named by the package's relationships; older writers leave them out.
  std::string workbookPart = "xl/workbook.xml";
  std::string bytes;
  if (archive_.HasEntry("_rels/.rels")) {
    pugi::xml_document rels;
    if (!archive_.ReadEntry("_rels/.rels", bytes, reason, maxPartBytes)) throw DataSourceError(Widen(reason));
    ParseXml(bytes, rels, "_rels/.rels");
    for (pugi::xml_node rel : rels.child("Relationships").children("Relationship"))
      if (EndOfType(rel.attribute("Type").value()) == "officeDocument")
        workbookPart = ResolvePart("", rel.attribute("Target").value());
  }
  if (!archive_.HasEntry(workbookPart)) throw DataSourceError(L"The file holds no workbook part");
  pugi::xml_document workbook;
  if (!archive_.ReadEntry(workbookPart, bytes, reason, maxPartBytes)) throw DataSourceError(Widen(reason));
  ParseXml(bytes, workbook, workbookPart);

  const std::size_t slash = workbookPart.rfind('/');
  // Targets in the workbook's relationships are relative to this folder, which is usually "xl/".
  const std::string folder = slash == std::string::npos ? "" : workbookPart.substr(0, slash + 1);
  struct Target {
    std::string type;
    std::string part;
  };
  std::vector<std::pair<std::string, Target>> targets;
  std::string sharedStringsPart;
  std::string stylesPart;
  const std::string relsPart = RelationshipsPartOf(workbookPart);
  if (archive_.HasEntry(relsPart)) {
    pugi::xml_document rels;
    if (!archive_.ReadEntry(relsPart, bytes, reason, maxPartBytes)) throw DataSourceError(Widen(reason));
    ParseXml(bytes, rels, relsPart);
    for (pugi::xml_node rel : rels.child("Relationships").children("Relationship")) {
      Target target{EndOfType(rel.attribute("Type").value()), ResolvePart(folder, rel.attribute("Target").value())};
      if (target.type == "sharedStrings") sharedStringsPart = target.part;
      if (target.type == "styles") stylesPart = target.part;
      targets.emplace_back(rel.attribute("Id").value(), std::move(target));
    }
  }
  for (pugi::xml_node sheet : workbook.child("workbook").child("sheets").children("sheet")) {
    Sheet entry;
    entry.name = Widen(sheet.attribute("name").value());
    const std::string id = RelationshipId(sheet);
    // The loop runs on after a match, so the last relationship with the id counts. A sheet without
    // one keeps an empty part but stays in the list, so names and indexes still agree with the
    // workbook.
    for (const auto& [targetId, target] : targets) {
      if (targetId != id) continue;
      entry.part = target.part;
      entry.worksheet = target.type == "worksheet";
    }
    sheets_.push_back(std::move(entry));
  }

  // A missing attribute reads as an empty text and means the 1900 system. Worksheet needs the
  // answer to turn ISO dates into day numbers.
  const std::string_view dates = workbook.child("workbook").child("workbookPr").attribute("date1904").value();
  system1904_ = dates == "1" || dates == "true";
  if (!stylesPart.empty() && archive_.HasEntry(stylesPart)) {
    pugi::xml_document styles;
    if (!archive_.ReadEntry(stylesPart, bytes, reason, maxPartBytes)) throw DataSourceError(Widen(reason));
    ParseXml(bytes, styles, stylesPart);
    const pugi::xml_node sheet = styles.child("styleSheet");
    // A format given twice counts as last given. Each is classified once, however many styles name it.
    std::unordered_map<int, std::wstring> codes;
    for (pugi::xml_node format : sheet.child("numFmts").children("numFmt"))
      codes.insert_or_assign(format.attribute("numFmtId").as_int(), Widen(format.attribute("formatCode").value()));
    std::unordered_map<int, std::uint8_t> kinds;
    // A cell names its style by position in this list, so each entry adds one format, plain
    // numbers included. Skipping one would shift all the styles after it.
    for (pugi::xml_node xf : sheet.child("cellXfs").children("xf")) {
      const int id = xf.attribute("numFmtId").as_int();
      auto kind = kinds.find(id);
      if (kind == kinds.end()) {
        // A built-in number normally has no code here; it is classified by the number alone, and
        // the empty code does no harm.
        const auto code = codes.find(id);
        kind = kinds
                   .emplace(id,
                            ClassifyNumberFormat(id, code == codes.end() ? std::wstring_view() : code->second).Packed())
                   .first;
      }
      styleFormats_.push_back(kind->second);
    }
  }

  auto texts = std::make_shared<std::vector<std::wstring>>();
  // A string table that no relationship names is still looked for under its usual name beside the
  // workbook part.
  if (sharedStringsPart.empty() && archive_.HasEntry(folder + "sharedStrings.xml"))
    sharedStringsPart = folder + "sharedStrings.xml";
  if (!sharedStringsPart.empty() && archive_.HasEntry(sharedStringsPart)) {
    pugi::xml_document strings;
    if (!archive_.ReadEntry(sharedStringsPart, bytes, reason, maxPartBytes)) throw DataSourceError(Widen(reason));
    ParseXml(bytes, strings, sharedStringsPart);
    // The parsed document has its own copy, so the raw bytes are freed before the texts are built,
    // which lowers the peak of memory for large tables.
    bytes.clear();
    bytes.shrink_to_fit();
    // Empty items are kept too, because cells refer to a string by its position.
    for (pugi::xml_node item : strings.child("sst").children("si")) texts->push_back(StringItemText(item));
  }
  sharedTexts_ = std::move(texts);
}

// Also the reset Open relies on. Only this document's share of the strings is dropped; sheets
// already handed out keep theirs.
void XlsxDocument::Close() {
  archive_.Close();
  styleFormats_.clear();
  system1904_ = false;
  sheets_.clear();
  sharedTexts_.reset();
}

std::wstring XlsxDocument::SheetName(int index) const {
  return index >= 0 && index < SheetCount() ? sheets_[static_cast<std::size_t>(index)].name : std::wstring();
}

// Returns null for a sheet that is listed but is no worksheet or has no part, and throws for an
// unknown name or a damaged part. Names are compared exactly, and the first match is taken. The
// part is read anew at each call.
std::unique_ptr<XlsxWorksheet> XlsxDocument::Worksheet(const std::wstring& name) const {
  const auto found =
      std::find_if(sheets_.begin(), sheets_.end(), [&](const Sheet& sheet) { return sheet.name == name; });
  if (found == sheets_.end()) throw DataSourceError(L"The workbook has no sheet " + name);
  if (!found->worksheet || found->part.empty()) return nullptr;
  std::string bytes;
  std::string reason;
  if (!archive_.ReadEntry(found->part, bytes, reason, maxPartBytes)) throw DataSourceError(Widen(reason));
  pugi::xml_document document;
  ParseXml(bytes, document, found->part);
  bytes.clear();
  bytes.shrink_to_fit();

  auto sheet = std::make_unique<XlsxWorksheet>();
  // Shared and not copied: the cells hold indexes into this table, so it must live as long as the
  // sheet.
  sheet->sharedTexts_ = sharedTexts_;
  // How the cell's style shows numbers.
  auto styleFormat = [this](const pugi::xml_node& cellNode) -> std::uint8_t {
    const pugi::xml_attribute style = cellNode.attribute("s");
    // A missing style or an index past the list gives 0, the packed form of a plain number.
    return style && style.as_uint() < styleFormats_.size() ? styleFormats_[style.as_uint()] : 0;
  };
  const std::size_t sharedCount = sharedTexts_ ? sharedTexts_->size() : 0;
  bool sorted = true;
  std::uint32_t lastRow = 0;
  for (pugi::xml_node rowNode : document.child("worksheet").child("sheetData").children("row")) {
    XlsxWorksheet::StoredRow row;
    const pugi::xml_attribute rowNumber = rowNode.attribute("r");
    // A row without a number follows the one before it in the file. A number that cannot be read
    // comes out as 0 and is refused below.
    row.number = rowNumber ? rowNumber.as_uint() : lastRow + 1;
    if (row.number == 0 || row.number > static_cast<unsigned>(kMaxRows))
      throw DataSourceError(L"The sheet " + name + L" has a row outside the sheet");
    // An equal number clears the flag as well as a smaller one; the stable sort at the end then
    // leaves repeated rows in file order.
    if (row.number <= lastRow) sorted = false;
    lastRow = row.number;
    std::uint32_t lastColumn = 0;
    bool cellsSorted = true;
    for (pugi::xml_node cellNode : rowNode.children("c")) {
      XlsxWorksheet::StoredCell cell;
      const pugi::xml_attribute reference = cellNode.attribute("r");
      int r = 0, c = 0;
      if (reference) {
        // The whole reference must be well formed, but only its column is used. The row is the one
        // of the enclosing element.
        if (!ParseCellReference(reference.value(), r, c))
          throw DataSourceError(L"The sheet " + name + L" has a damaged cell reference");
        cell.column = static_cast<std::uint32_t>(c);
      } else {
        cell.column = lastColumn + 1;
        // Cells without a reference count on from the one before: they too must stay inside the sheet.
        if (cell.column > static_cast<unsigned>(kMaxColumns))
          throw DataSourceError(L"The sheet " + name + L" has a cell outside the sheet");
      }
      if (cell.column <= lastColumn) cellsSorted = false;
      // Set before the empty cells below are skipped, so that a following cell without a reference
      // still lands in the right column.
      lastColumn = cell.column;
      const std::string_view type = cellNode.attribute("t").value();
      const pugi::xml_node valueNode = cellNode.child("v");
      const char* value = valueNode.child_value();
      if (type == "s") {
        if (!valueNode) continue;
        std::int64_t index = -1;
        // Checked once here, so that Cell and TextCharacters can index the shared strings without
        // a test of their own.
        if (!ParseInteger(value, index) || index < 0 || static_cast<std::uint64_t>(index) >= sharedCount)
          throw DataSourceError(L"The sheet " + name + L" names a shared string the workbook does not hold");
        cell.type = XlsxValueType::String;
        cell.shared = true;
        cell.text = static_cast<std::uint32_t>(index);
      } else if (type == "d") {
        // A date written as ISO text: the day number it stands for, shown as the cell's format says.
        if (!valueNode) continue;
        CalendarValue calendar;
        const std::wstring iso = Widen(value);
        // A dash at the very start is a sign and not part of a date, so the search begins at the
        // second character. "14:30:00" has a colon and no dash and is read as a time.
        const bool timeAlone = iso.find(L'-', 1) == std::wstring::npos && iso.find(L':') != std::wstring::npos;
        if (!ParseCalendarText(iso, timeAlone ? CalendarValue::Time : CalendarValue::Date, calendar) ||
            !SerialOfCalendar(calendar, system1904_, cell.number)) {
          // Text that is no date, or a date before the first day of the workbook's system, is kept
          // and shown as written.
          cell.type = XlsxValueType::String;
          cell.text = static_cast<std::uint32_t>(sheet->ownTexts_.size());
          sheet->ownTexts_.push_back(iso);
        } else {
          cell.type = XlsxValueType::Float;
          NumberFormatKind format = NumberFormatKind::Unpack(styleFormat(cellNode));
          if (!format.IsDate()) {
            // A date under a number's or a percentage's format still shows as a date.
            format = NumberFormatKind{};
            format.shape = calendar.shape == CalendarValue::Time       ? NumberFormatKind::Time
                           : calendar.shape == CalendarValue::DateTime ? NumberFormatKind::DateTime
                                                                       : NumberFormatKind::Date;
          }
          cell.format = format.Packed();
        }
      } else if (type == "inlineStr" || type == "str") {
        // An inline string without content is stored as an empty text, while a "str" cell without
        // a value is left out like other empty cells.
        std::wstring text = type == "inlineStr" ? StringItemText(cellNode.child("is")) : DecodeEscapes(Widen(value));
        if (type != "inlineStr" && !valueNode) continue;
        cell.type = XlsxValueType::String;
        // The index is taken before the text is appended, so it points at the entry about to be
        // added.
        cell.text = static_cast<std::uint32_t>(sheet->ownTexts_.size());
        sheet->ownTexts_.push_back(std::move(text));
      } else if (type == "b") {
        if (!valueNode) continue;
        cell.type = XlsxValueType::Boolean;
        // Anything but "0" and "false" counts as true.
        cell.boolean = std::string_view(value) != "0" && std::string_view(value) != "false";
      } else if (type == "e") {
        // The error's own text, as the workbook shows it.
        cell.type = XlsxValueType::Error;
        cell.text = static_cast<std::uint32_t>(sheet->ownTexts_.size());
        sheet->ownTexts_.push_back(Widen(value));
      } else {
        // A cell that has a style but no value is not stored, and a lookup finds it empty.
        if (!valueNode || !*value) continue;
        // Whole numbers are tried first because a double is exact only up to 2^53, and long
        // identifiers would lose digits. A whole number past 64 bits falls through to the double.
        if (ParseInteger(value, cell.integer)) {
          cell.type = XlsxValueType::Integer;
        } else if (ParseNumber(value, cell.number)) {
          cell.type = XlsxValueType::Float;
        } else {
          // Neither a whole number nor a number: the cell shows what the file holds, as for an error value.
          cell.type = XlsxValueType::Error;
          cell.text = static_cast<std::uint32_t>(sheet->ownTexts_.size());
          sheet->ownTexts_.push_back(Widen(value));
        }
        cell.format = styleFormat(cellNode);
      }
      row.cells.push_back(cell);
    }
    if (!cellsSorted) {
      // Must be stable: of cells given twice the later one counts, and the lookup takes the last
      // of equal columns.
      std::stable_sort(row.cells.begin(), row.cells.end(),
                       [](const auto& a, const auto& b) { return a.column < b.column; });
    }
    // After sorting the last cell has the highest column. Empty rows are stored as well but do not
    // widen the sheet.
    if (!row.cells.empty())
      sheet->columnCount_ = std::max(sheet->columnCount_, static_cast<int>(row.cells.back().column));
    sheet->rows_.push_back(std::move(row));
  }
  if (!sorted) {
    std::stable_sort(sheet->rows_.begin(), sheet->rows_.end(),
                     [](const auto& a, const auto& b) { return a.number < b.number; });
  }
  return sheet;
}

// The number of the last row, not how many are stored: a sheet with rows 1 and 10 has 10.
int XlsxWorksheet::RowCount() const { return rows_.empty() ? 0 : static_cast<int>(rows_.back().number); }

// The search finds the first row past the number and steps back one, which is the last of equal
// rows. It needs the order Worksheet leaves. Zero, negative and absent numbers give null.
const XlsxWorksheet::StoredRow* XlsxWorksheet::FindRow(int rowNumber) const {
  // Of rows given twice, the later one counts.
  auto found = std::upper_bound(rows_.begin(), rows_.end(), static_cast<std::uint32_t>(rowNumber),
                                [](std::uint32_t number, const StoredRow& row) { return number < row.number; });
  if (found == rows_.begin()) return nullptr;
  --found;
  return found->number == static_cast<std::uint32_t>(rowNumber) ? &*found : nullptr;
}

// The highest column with a stored cell, gaps included. A missing or empty row still counts as one
// cell.
int XlsxWorksheet::CellCount(int rowNumber) const {
  const StoredRow* row = FindRow(rowNumber);
  return row && !row->cells.empty() ? static_cast<int>(row->cells.back().column) : 1;
}

// Adds up the lengths of strings and error texts; numbers and truth values are not counted. A
// shared string counts again for each cell that shows it, as it would fill a table.
std::uint64_t XlsxWorksheet::TextCharacters(std::uint64_t most) const {
  std::uint64_t count = 0;
  // Stops after the row that passes the limit. A result above it therefore means "more than that"
  // and is not the full total.
  for (std::size_t r = 0; r < rows_.size() && count <= most; ++r) {
    // Of rows and cells given twice, only the later one is read.
    if (r + 1 < rows_.size() && rows_[r + 1].number == rows_[r].number) continue;
    const auto& cells = rows_[r].cells;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c + 1 < cells.size() && cells[c + 1].column == cells[c].column) continue;
      const StoredCell& cell = cells[c];
      if (cell.type == XlsxValueType::String)
        count += cell.shared ? (*sharedTexts_)[cell.text].size() : ownTexts_[cell.text].size();
      else if (cell.type == XlsxValueType::Error)
        count += ownTexts_[cell.text].size();
    }
  }
  return count;
}

// A malformed reference gives the same default value as an empty cell, with no error raised.
XlsxCellValue XlsxWorksheet::Cell(std::string_view reference) const {
  int row = 0, column = 0;
  if (!ParseCellReference(reference, row, column)) return {};
  return Cell(row, column);
}

// Rows and cells that are not stored give the default value. As in FindRow, the last of equal
// columns is taken.
XlsxCellValue XlsxWorksheet::Cell(int rowNumber, int columnNumber) const {
  XlsxCellValue value;
  const StoredRow* row = FindRow(rowNumber);
  if (!row) return value;
  auto found = std::upper_bound(row->cells.begin(), row->cells.end(), static_cast<std::uint32_t>(columnNumber),
                                [](std::uint32_t column, const StoredCell& cell) { return column < cell.column; });
  if (found == row->cells.begin()) return value;
  --found;
  if (found->column != static_cast<std::uint32_t>(columnNumber)) return value;
  value.type = found->type;
  value.format = found->format;
  switch (found->type) {
    case XlsxValueType::Boolean: value.boolean = found->boolean; break;
    case XlsxValueType::Integer: value.integer = found->integer; break;
    case XlsxValueType::Float: value.number = found->number; break;
    case XlsxValueType::String:
      // The flag tells which table the index belongs to; the same number means different texts in
      // the two.
      value.text = found->shared ? (*sharedTexts_)[found->text] : ownTexts_[found->text];
      break;
    case XlsxValueType::Error: value.text = ownTexts_[found->text]; break;
    default: break;
  }
  return value;
}

}  // namespace vellamora
