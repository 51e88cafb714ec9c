/*
 * Makes Excel workbooks for the tests and reads workbooks back as rows of text. The .xlsx files
 * and zip packages come from a Python tool run as a child process, with larger inputs handed over
 * in a JSON file beside the target. The .xls files are built here in layers: little-endian numbers
 * go into records, records into a Workbook stream, and the stream into a compound file. A failed
 * tool run or compound file throws, whereas a workbook that does not open reads back as an empty
 * list.
 */
#include "support/datasource/WorkbookFixtures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/CompoundFile.h"
#include "platform/Utf8.h"
#include "support/ChildProcess.h"
#include "support/TestHome.h"

namespace vellamora::test {

std::string RunWorkbookTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {PeerPython(), PeerScript("workbooks.py").string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProcessResult result = RunProcess(command, 120000);
  if (result.exitCode != 0) throw std::runtime_error("workbooks.py failed: " + result.output);
  return result.output;
}

void MakeXlsxWithOpenpyxl(const std::filesystem::path& path, const std::string& jsonSpec) {
  // The spec's name is the whole target name plus .json, so book.xlsx gets book.xlsx.json; nothing
  // here removes it afterwards.
  const std::filesystem::path spec = path.string() + ".json";
  WriteFileBytes(spec, jsonSpec);
  RunWorkbookTool({"write-xlsx", path.string(), spec.string()});
}

void MakePackage(const std::filesystem::path& path, const std::string& jsonParts) {
  const std::filesystem::path spec = path.string() + ".json";
  WriteFileBytes(spec, jsonParts);
  RunWorkbookTool({"write-parts", path.string(), spec.string()});
}

std::vector<SheetTexts> ReadAllSheets(const std::filesystem::path& path) {
  std::vector<SheetTexts> sheets;
  auto source = SpreadsheetSource::Open(WidePath(path));
  if (!source) return sheets;
  for (const std::wstring& name : source->TableNames()) {
    SheetTexts sheet{name, {}};
    SpreadsheetTable* table = source->OpenTable(name);
    if (table) {
      table->ReadColumnNames();
      sheet.rows.push_back(table->ColumnNames());
      // The column names already stand for the first row, so the loop steps past it before
      // reading; without the extra MoveNext the header would be listed twice.
      for (table->MoveFirst(), table->MoveNext(); !table->IsEOF(); table->MoveNext()) {
        std::vector<std::wstring> row;
        table->ReadRow(row);
        sheet.rows.push_back(std::move(row));
      }
      source->CloseTable(table);
    }
    // A sheet whose table does not open is still listed, with no rows, so the result keeps one
    // entry for each table name.
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

std::string Le16(std::uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// The low half goes first: 0x12345678 becomes the bytes 78 56 34 12.
std::string Le32(std::uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }

std::string LeDouble(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Le32(static_cast<std::uint32_t>(bits)) + Le32(static_cast<std::uint32_t>(bits >> 32));
}

std::uint32_t ReadLe32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Starts from the highest byte, at + 3, so the bytes must reach that far. The cast to unsigned
  // char keeps bytes from 0x80 up from being sign-extended over the rest of the value.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string BiffRecord(std::uint16_t type, const std::string& data) {
  // The length field has 16 bits and larger sizes are cut to fit, so a caller with long data must
  // split it into several records itself.
  return Le16(type) + Le16(static_cast<std::uint32_t>(data.size())) + data;
}

std::string BiffStream(const std::vector<std::pair<std::wstring, std::string>>& sheets, const std::string& sstRecords) {
  const std::string bof = Le16(0x0600) + Le16(0x0005) + Le16(0) + Le16(0) + Le32(0) + Le32(6);
  const std::string sheetBof = Le16(0x0600) + Le16(0x0010) + Le16(0) + Le16(0) + Le32(0) + Le32(6);
  std::string globals = BiffRecord(0x0809, bof);
  std::vector<std::size_t> offsets;
  for (const auto& [name, cells] : sheets) {
    std::string data =
        Le32(0) + std::string(1, '\0') + std::string(1, '\0') + std::string(1, static_cast<char>(name.size()));
    // One character above 0xFF puts the whole name in two-byte form, flagged 1; otherwise each
    // character takes one byte after a flag of 0. The length before the flag counts characters,
    // not bytes, and has a single byte to fit in.
    if (std::any_of(name.begin(), name.end(), [](wchar_t c) { return c > 0xFF; })) {
      data += '\1';
      for (wchar_t c : name) data += Le16(static_cast<std::uint32_t>(c));
    } else {
      data += '\0';
      for (wchar_t c : name) data += static_cast<char>(c);
    }
    // Remembers where the sheet's position field lies: just after the 4-byte record header. For
    // the first sheet that is 20 + 4 = 24, as the opening record takes 20 bytes.
    offsets.push_back(globals.size() + 4);
    globals += BiffRecord(0x0085, data);
  }
  globals += sstRecords + BiffRecord(0x000A, "");
  std::string stream = globals;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string position = Le32(static_cast<std::uint32_t>(stream.size()));
    // A sheet's position is known only once all that precedes it is in place. Four bytes replace
    // four, so the offsets noted for later sheets stay right.
    stream.replace(offsets[i], 4, position);
    stream += BiffRecord(0x0809, sheetBof) + sheets[i].second + BiffRecord(0x000A, "");
  }
  return stream;
}

void WriteXlsFile(const std::filesystem::path& path, const std::string& stream) {
  std::string file, detail;
  if (!BuildCompoundFile({{"Workbook", stream}}, file, detail)) throw std::runtime_error(detail);
  WriteFileBytes(path, file);
}

void MakeSharedStringXlsx(const std::filesystem::path& path, int cells, int characters) {
  RunWorkbookTool({"shared-string", path.string(), std::to_string(cells), std::to_string(characters)});
}

void MakeSharedStringXls(const std::filesystem::path& path, int cells, int characters) {
  std::string text;
  // Since 7 shares no factor with 26, each run of 26 letters uses the whole alphabet, and i / 26
  // shifts the next run by one: letter 0 is 'a', 1 is 'h', 26 is 'b'.
  for (int i = 0; i < characters; ++i) text += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  // The string table: the one string's letters run on over CONTINUE records,
  // each piece beginning with the flag of its characters (one byte each).
  constexpr std::size_t kMostRecordData = 8224;
  std::string records;
  std::string data = Le32(static_cast<std::uint32_t>(cells)) + Le32(1) + Le16(static_cast<std::uint32_t>(characters)) +
                     std::string(1, '\0');
  // The counts and the flag take 11 bytes, leaving 8213 letters for the first record; later ones
  // hold 8223 after their flag. A text of 20000 letters splits into 8213, 8223 and 3564.
  std::size_t at = std::min(text.size(), kMostRecordData - data.size());
  records += BiffRecord(0x00FC, data + text.substr(0, at));
  while (at < text.size()) {
    const std::size_t piece = std::min(text.size() - at, kMostRecordData - 1);
    records += BiffRecord(0x003C, std::string(1, '\0') + text.substr(at, piece));
    at += piece;
  }
  std::string sheet;
  // Cell 23 lands in row 2, column 3, counted from zero; the last field is the index of the one
  // shared string.
  for (int i = 0; i < cells; ++i)
    sheet += BiffRecord(0x00FD, Le16(static_cast<std::uint32_t>(i / 10)) + Le16(static_cast<std::uint32_t>(i % 10)) +
                                    Le16(15) + Le32(0));
  WriteXlsFile(path, BiffStream({{L"S", sheet}}, records));
}

}  // namespace vellamora::test
