// Damaged, truncated and hostile workbooks: each gives a clear message and no
// table, in bounded time and memory (the suite also runs under ASan).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "support/datasource/WorkbookFixtures.h"
#include "datasource/SpreadsheetSource.h"
#include "platform/Utf8.h"
#include "project/XlsWorkbookWriter.h"
#include "support/EndsWithin.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

std::string GoodXlsFile(const std::filesystem::path& scratch) {
  XlsWorkbookWriter writer;
  writer.AddSheet(L"Sheet");
  for (int r = 0; r < 2000; ++r) writer.SetText(r, 0, L"row " + std::to_wstring(r));
  writer.Save(scratch);
  return ReadFileBytes(scratch);
}

// The Workbook stream's sector chain turned back on itself.
std::string WithLoopingChain(std::string file) {
  const std::size_t sector = 512;
  const std::uint32_t directory = ReadLe32(file, 0x30);
  auto fatEntry = [&](std::uint32_t s) { return (ReadLe32(file, 0x4C + 4 * (s / 128)) + 1) * sector + (s % 128) * 4; };
  for (std::size_t entry = (directory + 1) * sector; entry < (directory + 2) * sector; entry += 128) {
    if (file.compare(entry, 16, std::string("W\0o\0r\0k\0b\0o\0o\0k\0", 16)) != 0) continue;
    const std::uint32_t start = ReadLe32(file, entry + 0x74);
    const std::uint32_t second = ReadLe32(file, fatEntry(start));
    file.replace(fatEntry(second), 4, Le32(start));
    return file;
  }
  ADD_FAILURE() << "no Workbook entry";
  return file;
}

std::string XlsOf(const std::string& stream, const std::filesystem::path& scratch) {
  WriteXlsFile(scratch, stream);
  return ReadFileBytes(scratch);
}

std::string SstOf(std::uint32_t count, const std::string& strings) {
  return BiffRecord(0x00FC, Le32(count) + Le32(count) + strings);
}

std::string Label(std::uint32_t row, std::uint32_t column, std::uint32_t index) {
  return BiffRecord(0x00FD, Le16(row) + Le16(column) + Le16(15) + Le32(index));
}

TEST(HostileWorkbooks, EachGivesAClearMessageAndNoTable) {
  TestHome home;
  const auto root = home.Root();
  const auto scratch = root / "scratch.xls";
  const std::string bof = BiffRecord(0x0809, Le16(0x0600) + Le16(5) + std::string(12, '\0'));
  const std::string oneString = Le16(1) + '\0' + "a";

  MakeXlsxWithOpenpyxl(root / "good.xlsx", R"({"sheets": [{"name": "S", "rows": [["a", "b"], [1, 2]]}]})");
  const std::string goodXlsx = ReadFileBytes(root / "good.xlsx");
  RunWorkbookTool({"zip-bomb", (root / "bomb.xlsx").string(), "64"});

  const std::string sheetHead =
      "<worksheet xmlns=\\\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\\\"><sheetData>";
  const std::string parts =
      R"({"_rels/.rels": "<Relationships><Relationship Id=\"r1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
    "xl/workbook.xml": "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s\"/></sheets></workbook>",
    "xl/_rels/workbook.xml.rels": "<Relationships><Relationship Id=\"s\" Type=\"x/worksheet\" Target=\"sheet.xml\"/><Relationship Id=\"t\" Type=\"x/sharedStrings\" Target=\"strings.xml\"/></Relationships>",
    "xl/strings.xml": "<sst><si><t>only</t></si></sst>",
    "xl/sheet.xml": ")";
  MakePackage(
      root / "index.xlsx",
      parts + sheetHead + "<row r=\\\"1\\\"><c r=\\\"A1\\\" t=\\\"s\\\"><v>5</v></c></row></sheetData></worksheet>\"}");
  MakePackage(
      root / "reference.xlsx",
      parts + sheetHead + "<row r=\\\"1\\\"><c r=\\\"A99999999\\\"><v>1</v></c></row></sheetData></worksheet>\"}");
  MakePackage(root / "xml.xlsx", parts + sheetHead + "<row r=\\\"1\\\"><c r=\\\"A1\\\"><v>1</v></sheetData>\"}");
  // Cells without a reference count on past the last column (XFD).
  std::string unreferenced;
  for (int i = 0; i < 16385; ++i) unreferenced += "<c><v>1</v></c>";
  MakePackage(root / "columns.xlsx", parts + sheetHead + "<row>" + unreferenced + "</row></sheetData></worksheet>\"}");
  // 40 million empty cells in 800 KB: each would take more memory as parsed markup than its four bytes.
  RunWorkbookTool({"empty-cells", (root / "empty-cells.xlsx").string(), "40"});

  // A sheet's records read by two sheet entries: one place named twice, or a
  // sheet begun inside another's record (a record of no known type), whose
  // end leads on into the cells of the first. Every entry more would read the
  // same cells once more.
  const std::string cells = Label(0, 0, 0) + Label(1, 0, 0);
  auto sharingSheets = [&](bool nested) {
    std::string stream =
        BiffStream({{L"A", nested ? BiffRecord(0x1234, bof) + cells : cells}, {L"B", ""}}, SstOf(1, oneString));
    // The entries' places: the first's after the workbook's BOF record, the second's after the first entry.
    const std::size_t first = bof.size() + 4, second = first + 4 + 9;
    const std::uint32_t sheetA = ReadLe32(stream, first);
    stream.replace(second, 4, Le32(nested ? sheetA + static_cast<std::uint32_t>(bof.size()) + 4 : sheetA));
    return XlsOf(stream, scratch);
  };

  const struct {
    const char* name;
    std::function<std::string()> make;
    const wchar_t* says;
  } cases[] = {
      {"loop.xls", [&] { return WithLoopingChain(GoodXlsFile(scratch)); }, L"damaged"},
      {"past.xls", [&] { return XlsOf(bof + Le16(0x00FC) + Le16(0x2000) + "0123456789", scratch); }, L"past the end"},
      {"index.xls",
       [&] {
         return XlsOf(BiffStream({{L"S", Label(0, 0, 99)}}, SstOf(1, oneString)), scratch);
       },
       L"shared string"},
      {"short-table.xls",
       [&] {
         return XlsOf(BiffStream({{L"S", Label(0, 0, 0)}}, SstOf(1000, oneString)), scratch);
       },
       L"fewer strings"},
      {"text-past.xls",
       [&] {
         return XlsOf(BiffStream({{L"S", ""}}, SstOf(1, Le16(60000) + '\0' + "abc")), scratch);
       },
       L"runs past"},
      {"column.xls",
       [&] {
         return XlsOf(BiffStream({{L"S", BiffRecord(0x0203, Le16(0) + Le16(300) + Le16(15) + LeDouble(1))}}, ""),
                      scratch);
       },
       L"beyond column IV"},
      {"outside.xls",
       [&] {
         std::string stream = BiffStream({{L"S", ""}}, "");
         stream.replace(bof.size() + 4, 4, Le32(0x7FFFFF));
         return XlsOf(stream, scratch);
       },
       L"ends inside a record"},
      {"two-tables.xls",
       [&] {
         // A text cell's index counts in the one table it names.
         return XlsOf(BiffStream({{L"S", Label(0, 0, 1)}}, SstOf(1, oneString) + SstOf(1, oneString)), scratch);
       },
       L"second string table"},
      {"one-place.xls", [&] { return sharingSheets(false); }, L"share their records"},
      {"inside-a-record.xls", [&] { return sharingSheets(true); }, L"share their records"},
      {"truncated.xls",
       [&] {
         const std::string good = GoodXlsFile(scratch);
         return good.substr(0, good.size() / 2);
       },
       L"damaged"},
      {"truncated.xlsx", [&] { return goodXlsx.substr(0, goodXlsx.size() / 2); }, L"no readable workbook"},
      {"bomb.xlsx", [&] { return ReadFileBytes(root / "bomb.xlsx"); }, L"inflates beyond"},
      {"index.xlsx", [&] { return ReadFileBytes(root / "index.xlsx"); }, L"shared string"},
      {"reference.xlsx", [&] { return ReadFileBytes(root / "reference.xlsx"); }, L"cell reference"},
      {"xml.xlsx", [&] { return ReadFileBytes(root / "xml.xlsx"); }, L"damaged"},
      {"columns.xlsx", [&] { return ReadFileBytes(root / "columns.xlsx"); }, L"cell outside the sheet"},
      {"empty-cells.xlsx", [&] { return ReadFileBytes(root / "empty-cells.xlsx"); }, L"elements and attributes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = root / "cases" / c.name;
    WriteFileBytes(path, c.make());
    const std::size_t before = home.Notifications().Count();
    auto source = SpreadsheetSource::Open(WidePath(path));
    if (source) {
      for (const std::wstring& name : source->TableNames()) EXPECT_EQ(source->OpenTable(name), nullptr);
    }
    const auto messages = home.Notifications().Messages();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_NE(messages.back().text.find(c.says), std::wstring::npos) << WideToUtf8(messages.back().text);
  }
}

// 300,000 number formats and as many cell styles naming them, in 1.5 MB: each
// style finds its format at once, as every cell finds its style. Matched
// format by format, the styles took minutes.
TEST(HostileWorkbooks, ManyStylesAreReadInTimeTheirCountGrows) {
  TestHome home;
  const auto path = home.Root() / "styles.xlsx";
  RunWorkbookTool({"many-styles", path.string(), "300000"});
  // The reading owns what it fills: past the bound it is left behind.
  auto sheets = std::make_shared<std::vector<SheetTexts>>();
  EndsWithin(std::chrono::seconds(30), [sheets, path] { *sheets = ReadAllSheets(path); });
  ASSERT_EQ(sheets->size(), 1u);
  // The last style's format, "0.0", shows the number as it is.
  EXPECT_EQ((*sheets)[0].rows, (std::vector<std::vector<std::wstring>>{{L"0.25"}}));
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

}  // namespace
}  // namespace vellamora::test
