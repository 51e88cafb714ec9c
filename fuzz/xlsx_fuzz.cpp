// An .xlsx workbook, read through the data source the recipient table is
// loaded with. Most inputs are the XML parts, packed here into a sound zip
// package so that the workbook reader gets to read them: the sheet, then
// after NUL bytes the shared strings, the styles, the workbook and the
// workbook's relationships; a part not given is that of a small sound
// workbook. An input that begins like a zip file ("PK") is the file itself.
#include <zip.h>

#include <array>
#include <string>
#include <string_view>

#include "FuzzHome.h"
#include "SpreadsheetReading.h"

namespace {

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelation = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

struct Part {
  const char* name;
  std::string text;
};

// The parts of a sound workbook of one sheet, in the order the input gives them.
std::array<Part, 5> SoundParts() {
  const std::string relation = std::string(kRelation);
  return {{
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + std::string(kMain) +
                                       "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                       "</sheetData></worksheet>"},
      {"xl/sharedStrings.xml", "<sst xmlns=\"" + std::string(kMain) + "\"><si><t>Name</t></si></sst>"},
      {"xl/styles.xml", "<styleSheet xmlns=\"" + std::string(kMain) +
                            "\"><cellXfs count=\"1\"><xf numFmtId=\"0\"/>"
                            "</cellXfs></styleSheet>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" +
                              relation.substr(0, relation.size() - 1) +
                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           relation +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"" +
           relation +
           "sharedStrings\" Target=\"sharedStrings.xml\"/>"
           "<Relationship Id=\"rId3\" Type=\"" +
           relation + "styles\" Target=\"styles.xml\"/></Relationships>"},
  }};
}

// The parts as a zip package at the path; false when libzip could not make it.
// The parts are stored as they are: compressing each input is time the
// reader's fuzzing does not need, and a stored part reads the same.
bool WritePackage(const std::filesystem::path& path, const std::array<Part, 5>& parts) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const Part& part : parts) {
    zip_source_t* source = zip_source_buffer(archive, part.text.data(), part.text.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, part.name, source, ZIP_FL_OVERWRITE) : -1;
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0) {
      if (source && index < 0) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  const std::string_view input = fuzz::Bytes(data, size);
  if (input.substr(0, 2) == "PK") {
    fuzz::ReadEveryTable(fuzz::Home().Write("book.xlsx", input));
    return 0;
  }
  std::array<Part, 5> parts = SoundParts();
  std::string_view rest = input;
  for (Part& part : parts) {
    const std::size_t nul = rest.find('\0');
    part.text = std::string(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  const std::filesystem::path file = fuzz::Home().Root() / "parts.xlsx";
  if (WritePackage(file, parts)) fuzz::ReadEveryTable(file);
  return 0;
}
