// What an import brings into a project is bounded by its text, as the table
// file that keeps it is: small workbooks whose cells all name one long shared
// string, which would make gigabytes of text, are refused with a message
// before their texts are copied, and the project keeps its table. A reader
// that runs out of memory refuses its input the same way instead of ending
// the program.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "datasource/HtmlTableImport.h"
#include "datasource/RecipientListImport.h"
#include "datasource/RecipientTableSource.h"
#include "datasource/SpreadsheetSource.h"
#include "datasource/TableExport.h"
#include "foundation/ProgramTexts.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/CTable.h"
#include "support/ChildProcess.h"
#include "support/ProcessMemory.h"
#include "support/TestHome.h"
#include "support/datasource/WorkbookFixtures.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMegabyte = 1 << 20;

// The wizard's last step and the Add table command (F10) on a text file: the
// dialog's OK takes the source, then the table is brought in.
RecipientTableOutcome ImportTextFile(CProject& project, const fs::path& file) {
  RecipientSourceChoice choice;
  choice.sourceKind = kSourceDelimitedFile;
  choice.path = WidePath(file);
  TakeRecipientSourceChoice(project, choice);
  return BringRecipientTable(project, {});
}

// A project holding a table of three recipients, read from a text file
// through the import, saved since (as a user's project stands).
void GiveProjectATable(CProject& project, const fs::path& root) {
  project.NewSettings();
  ASSERT_TRUE(project.CreateWorkFolder(1));
  const fs::path file = root / "three.csv";
  WriteFileBytes(file, "Name;EMail\r\nAnn;ann@x.ru\r\nBob;bob@x.ru\r\nCid;cid@x.ru\r\n");
  ASSERT_TRUE(ImportTextFile(project, file).done);
  ASSERT_EQ(project.Recipients.GetRowCount(), 3);
  project.TableChanged = 0;
  project.Saved = 1;
}

// The Add table command (F10) and the wizard's last step on a worksheet: the
// dialog's OK takes the source, then the table is brought in.
RecipientTableOutcome ImportSheet(CProject& project, const fs::path& workbook, const std::wstring& sheet) {
  RecipientSourceChoice choice;
  choice.sourceKind = kSourceDatabaseTable;
  choice.databaseKind = kDbExcel;
  choice.database = WidePath(workbook);
  choice.tableName = sheet;
  TakeRecipientSourceChoice(project, choice);
  return BringRecipientTable(project, {sheet, nullptr, -1, -1});
}

struct ProjectTable {
  RecipientListContents table;
  std::wstring text;
  std::string file;
  std::int32_t changed = 0;
  bool operator==(const ProjectTable&) const = default;
};

ProjectTable TableOf(const CProject& project) {
  return {ListOfTable(project.Recipients), project.TableText,
          ReadFileBytes(fs::path(WideToUtf8(project.DocsFolder)) / "table.lst"), project.TableChanged};
}

// 40,000 cells naming one string of 20,000 characters would make 800 MB of
// text (3.2 GB as the program holds it), 20,000 of them 400 MB: each workbook
// is a few hundred kilobytes at most. Refused with the bound's message before
// any of the text is copied, in little time and memory, the project as it was.
TEST(ImportTextBound, WorkbooksWhoseSharedStringsMultiplyAreRefusedWithTheProjectAsItWas) {
  TestHome home;
  const struct {
    const char* name;
    void (*make)(const fs::path&, int, int);
    int cells;
    int characters;
  } cases[] = {
      {"big.xlsx", MakeSharedStringXlsx, 40000, 20000}, {"small.xlsx", MakeSharedStringXlsx, 20000, 20000},
      {"big.xls", MakeSharedStringXls, 40000, 20000},   {"small.xls", MakeSharedStringXls, 20000, 20000},
      {"long.xls", MakeSharedStringXls, 5000, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path workbook = home.Root() / c.name;
    c.make(workbook, c.cells, c.characters);
    EXPECT_LT(fs::file_size(workbook), 600 * 1024u);
    CProject project;
    ASSERT_NO_FATAL_FAILURE(GiveProjectATable(project, home.Root()));
    const ProjectTable before = TableOf(project);
    const std::size_t boxes = home.Notifications().Count();

    ResetPeakResident();
    const std::uint64_t peak = ProcessStatusBytes("VmHWM");
    const RecipientTableOutcome outcome = ImportSheet(project, workbook, L"S");
    if (kUnderSanitizers) {
      std::printf("peak under the sanitizers, not checked: %llu MB\n",
                  static_cast<unsigned long long>((ProcessStatusBytes("VmHWM") - peak) / kMegabyte));
    } else {
      EXPECT_LT(ProcessStatusBytes("VmHWM") - peak, 100 * kMegabyte);
    }

    EXPECT_FALSE(outcome.done);
    ASSERT_EQ(home.Notifications().Count(), boxes + 1);
    const RecordedMessage box = home.Notifications().Messages().back();
    EXPECT_EQ(box.text, TableTextTooLargeText(L"S"));
    EXPECT_NE(box.text.find(L"256 MB"), std::wstring::npos) << WideToUtf8(box.text);
    EXPECT_EQ(TableOf(project), before);
    EXPECT_EQ(project.Recipients.GetRowCount(), 3);
  }
}

// An .xls formula cell whose result is text: its STRING record follows it.
std::string FormulaWithText(std::uint32_t row, std::uint32_t column, const std::string& result) {
  return BiffRecord(0x0006, Le16(row) + Le16(column) + Le16(15) + '\0' + std::string(5, '\0') + Le16(0xFFFF) + Le16(0) +
                                Le32(0) + Le16(0)) +
         BiffRecord(0x0207, Le16(static_cast<std::uint32_t>(result.size())) + '\0' + result);
}

// Formula results are no shared strings: each cell's text is its own, and a
// sheet whose results pass the bound is as large as they are (33,600 cells of
// 8,000 characters, 270 MB). It is refused before any text is copied all the same.
TEST(ImportTextBound, AnXlsWhoseFormulaTextsPassTheBoundIsRefused) {
  TestHome home;
  const fs::path workbook = home.Root() / "formulas.xls";
  constexpr std::uint32_t kCells = 33600, kCharacters = 8000;
  static_assert(std::uint64_t{kCells} * kCharacters > kMostTableFileBytes);
  // Made in a process of its own, which lets its copies of the stream go with it.
  ASSERT_TRUE(RunForked(
      [&] {
        const std::string text(kCharacters, 'f');
        std::string cells;
        cells.reserve(std::size_t{kCells} * (kCharacters + 40));
        for (std::uint32_t i = 0; i < kCells; ++i) cells += FormulaWithText(i / 10, i % 10, text);
        WriteXlsFile(workbook, BiffStream({{L"S", std::move(cells)}}, ""));
        return true;
      },
      120000));
  auto source = SpreadsheetSource::Open(WidePath(workbook));
  ASSERT_TRUE(source);
  SpreadsheetTable* sheet = source->OpenTable(L"S");
  ASSERT_NE(sheet, nullptr);
  EXPECT_GT(sheet->TextCharacters(kMostTableFileBytes), kMostTableFileBytes);
  const std::size_t boxes = home.Notifications().Count();
  EXPECT_FALSE(CheckSheetFits(*sheet));
  ASSERT_EQ(home.Notifications().Count(), boxes + 1);
  EXPECT_EQ(home.Notifications().Messages().back().text, TableTextTooLargeText(L"S"));
}

// The count that refuses them: the characters every cell's text gives, a
// formula's text result too, one long string named three times counting
// three times, a cell or a row given twice counting once (the later is read).
TEST(ImportTextBound, ASheetsTextIsCountedAsItsCellsGiveIt) {
  TestHome home;
  const fs::path xlsx = home.Root() / "count.xlsx";
  const std::string sheetHead =
      "<worksheet xmlns=\\\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\\\"><sheetData>";
  MakePackage(
      xlsx,
      R"({"_rels/.rels": "<Relationships><Relationship Id=\"r1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
    "xl/workbook.xml": "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s\"/></sheets></workbook>",
    "xl/_rels/workbook.xml.rels": "<Relationships><Relationship Id=\"s\" Type=\"x/worksheet\" Target=\"sheet.xml\"/><Relationship Id=\"t\" Type=\"x/sharedStrings\" Target=\"strings.xml\"/></Relationships>",
    "xl/strings.xml": "<sst><si><t>abcdefghij</t></si><si><t>xy</t></si></sst>",
    "xl/sheet.xml": ")" +
          sheetHead +
          R"(<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\"><v>12345</v></c></row>)"
          R"(<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"e\"><v>#N/A</v></c></row>)"
          R"(<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c></row><row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>abc</t></is></c></row>)"
          R"(<row r=\"4\"><c r=\"A4\" t=\"str\"><f>A3</f><v>formula</v></c></row>)"
          "</sheetData></worksheet>\"}");
  const fs::path xls = home.Root() / "count.xls";
  {
    const std::string strings = Le16(10) + '\0' + "abcdefghij" + Le16(2) + '\0' + "xy";
    auto label = [](int row, int column, int index) {
      return BiffRecord(0x00FD, Le16(row) + Le16(column) + Le16(15) + Le32(index));
    };
    WriteXlsFile(xls, BiffStream({{L"S", label(0, 0, 0) + label(0, 1, 0) +
                                             BiffRecord(0x0203, Le16(0) + Le16(2) + Le16(15) + LeDouble(12345)) +
                                             label(1, 0, 0) + label(1, 0, 1) +
                                             BiffRecord(0x0204, Le16(2) + Le16(0) + Le16(15) + Le16(3) + '\0' + "abc") +
                                             FormulaWithText(3, 0, "formula")}},
                                 BiffRecord(0x00FC, Le32(5) + Le32(2) + strings)));
  }
  // .xlsx: 10 + 10 (row 1), 2 + 4 (row 2: A2 as given last, the error's text), 3 (row 3 as given last),
  // 7 (the formula's text result).
  // .xls: 10 + 10, 2 (the cell given last), 3, 7.
  for (const auto& [path, characters] : {std::pair{xlsx, 36ull}, std::pair{xls, 32ull}}) {
    SCOPED_TRACE(path.filename().string());
    auto source = SpreadsheetSource::Open(WidePath(path));
    ASSERT_TRUE(source);
    SpreadsheetTable* sheet = source->OpenTable(L"S");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->TextCharacters(1000), characters);
    // Past the bound the count may stop early, but never below it.
    EXPECT_GT(sheet->TextCharacters(5), 5u);
    // What reading the cells gives.
    std::uint64_t read = 0;
    for (sheet->MoveFirst(); !sheet->IsEOF(); sheet->MoveNext()) {
      std::vector<std::wstring> texts;
      sheet->ReadRow(texts);
      for (const std::wstring& text : texts)
        if (text != L"12345") read += text.size();
    }
    EXPECT_EQ(read, characters);
    EXPECT_TRUE(CheckSheetFits(*sheet));
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A text file the table file could not keep is not copied in.
TEST(ImportTextBound, ATextFileLargerThanATableFileIsRefusedBeforeItIsRead) {
  TestHome home;
  CProject project;
  ASSERT_NO_FATAL_FAILURE(GiveProjectATable(project, home.Root()));
  const ProjectTable before = TableOf(project);
  const fs::path large = home.Root() / "large.csv";
  WriteFileBytes(large, "Name;EMail\r\n");
  fs::resize_file(large, kMostTableFileBytes + 1);  // sparse: it takes no disk
  const std::size_t boxes = home.Notifications().Count();
  EXPECT_FALSE(ImportTextFile(project, large).done);
  ASSERT_EQ(home.Notifications().Count(), boxes + 1);
  EXPECT_EQ(home.Notifications().Messages().back().text, TableTextTooLargeText(WidePath(large)));
  EXPECT_EQ(TableOf(project), before);
}

// The table file a save writes quotes every value and escapes the separator,
// the backslash, the quote and the line ends, each as two bytes: a comma file
// of 128 MB whose values hold nothing but ";" makes a table file of more than
// 256 MB. It is refused when imported, as one larger than the bound is, and
// the project, its table as it was, can still be saved and opened.
TEST(ImportTextBound, ATextFileWhoseTableFileWouldPassTheBoundIsRefusedAndTheProjectStillSaves) {
  TestHome home;
  CProject project;
  ASSERT_NO_FATAL_FAILURE(GiveProjectATable(project, home.Root()));
  const ProjectTable before = TableOf(project);
  const fs::path file = home.Root() / "notes.csv";
  {
    // 128 rows of 4 + k bytes, each written as 8 + 2k: 2 MiB a row once k is 1 MiB - 4.
    constexpr std::size_t kSemicolons = (1 << 20) - 4;
    std::string text = "Name,Note\r\n";
    const std::string row = "a," + std::string(kSemicolons, ';') + "\r\n";
    text.reserve(text.size() + 128 * row.size());
    for (int r = 0; r < 128; ++r) text += row;
    WriteFileBytes(file, text);
  }
  ASSERT_LT(fs::file_size(file), kMostTableFileBytes / 2 + kMegabyte);
  const std::size_t boxes = home.Notifications().Count();
  const RecipientTableOutcome outcome = ImportTextFile(project, file);
  fs::remove(file);
  EXPECT_FALSE(outcome.done) << "imported, a table file of " << project.Recipients.ProjectTableTextBytes() << " bytes";
  const auto messages = home.Notifications().Messages();
  EXPECT_EQ(messages.size(), boxes + 1);
  if (messages.size() == boxes + 1) EXPECT_EQ(messages.back().text, TableTextTooLargeText(WidePath(file)));
  EXPECT_TRUE(TableOf(project) == before);

  // Something else changed: Save writes the project, and it opens with its table.
  project.Saved = 0;
  const fs::path saved = home.Root() / "kept.vdx";
  ASSERT_EQ(project.SaveProject(WidePath(saved)), 1) << WideToUtf8(project.ErrorText);
  CProject reopened;
  ASSERT_EQ(reopened.OpenProject(WidePath(saved)), 1) << WideToUtf8(reopened.ErrorText);
  EXPECT_EQ(ListOfTable(reopened.Recipients), before.table);
}

// A UTF-8 text file of exactly `bytes` bytes: the byte-order mark, the line of
// names as given, then rows of one quoted value of four-byte characters (a few
// ASCII letters first where the sizes call for them), CR LF after each. Its
// table file, in UTF-8 as none of those characters is in the ANSI code page,
// is the same text but for the line of names as a save writes it.
std::string FourByteCharacterTable(std::string_view names, std::uint64_t bytes) {
  constexpr std::string_view kCharacter = "\xF0\x9F\x98\x80";  // U+1F600
  constexpr std::uint64_t kRowCharacters = 1 << 20;
  std::string text = "\xEF\xBB\xBF";
  text += names;
  std::uint64_t left = bytes - text.size();
  text.reserve(bytes);
  std::uint64_t letters = left % 4;
  while (left > 0) {
    const std::uint64_t characters = std::min(kRowCharacters, (left - letters) / 4 - 1);
    text += '"';
    text.append(letters, 'x');
    for (std::uint64_t i = 0; i < characters; ++i) text += kCharacter;
    text += "\"\r\n";
    left -= 4 + letters + 4 * characters;
    letters = 0;
  }
  return text;
}

// The bound holds the table file a save writes: a file of exactly 256 MiB
// whose table file is exactly as large comes in, saves into a table file of
// that size and opens again; one of the same size whose table file would be a
// byte larger (its line of names ends in LF, which the table file writes as
// CR LF) is refused.
TEST(ImportTextBound, ATableFileOfExactlyTheBoundIsImportedSavedAndOpenedAndOneByteMoreIsRefused) {
  TestHome home;
  const struct {
    const char* name;
    std::string_view names;
    bool imported;
  } cases[] = {
      {"exactly the bound", "\"A\"\r\n", true},
      {"a byte past the bound", "\"A\"\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProject project;
    ASSERT_NO_FATAL_FAILURE(GiveProjectATable(project, home.Root()));
    const ProjectTable before = TableOf(project);
    const fs::path file = home.Root() / "wide.csv";
    WriteFileBytes(file, FourByteCharacterTable(c.names, kMostTableFileBytes));
    ASSERT_EQ(fs::file_size(file), 268435456u);
    const std::size_t boxes = home.Notifications().Count();
    const RecipientTableOutcome outcome = ImportTextFile(project, file);
    fs::remove(file);
    ASSERT_EQ(outcome.done, c.imported);
    if (!c.imported) {
      ASSERT_EQ(home.Notifications().Count(), boxes + 1);
      EXPECT_EQ(home.Notifications().Messages().back().text, TableTextTooLargeText(WidePath(file)));
      EXPECT_EQ(TableOf(project), before);
      continue;
    }
    EXPECT_EQ(home.Notifications().Count(), boxes);
    const int rows = project.Recipients.GetRowCount();
    EXPECT_EQ(project.Recipients.ProjectTableTextBytes(), kMostTableFileBytes);
    const fs::path saved = home.Root() / "bound.vdx";
    ASSERT_EQ(project.SaveProject(WidePath(saved)), 1) << WideToUtf8(project.ErrorText);
    EXPECT_EQ(fs::file_size(fs::path(WideToUtf8(project.DocsFolder)) / "table.lst"), kMostTableFileBytes);
    project.TableText.clear();
    project.Recipients.Clear();
    CProject reopened;
    ASSERT_EQ(reopened.OpenProject(WidePath(saved)), 1) << WideToUtf8(reopened.ErrorText);
    EXPECT_EQ(reopened.Recipients.GetRowCount(), rows);
    EXPECT_EQ(reopened.Recipients.GetColumnName(0), L"A");
    fs::remove(saved);
  }
}

// A table of a page whose text passes the bound (one long text in every cell,
// shared as the table's cells may be) is refused too.
TEST(ImportTextBound, APageTableLargerThanATableFileIsRefused) {
  TestHome home;
  CProject project;
  ASSERT_NO_FATAL_FAILURE(GiveProjectATable(project, home.Root()));
  const ProjectTable before = TableOf(project);
  CTable page;
  page.caption = L"Wide";
  page.AddColumn(L"Text");
  const std::wstring text(1 << 20, L'x');
  auto* copy = new wchar_t[text.size() + 2]();
  std::copy(text.begin(), text.end(), copy);
  page.AddRow(-1);
  page.SetCellText(0, 0, copy);
  for (std::uint64_t made = text.size(); made <= kMostTableFileBytes; made += text.size()) {
    page.AddRow(-1);
    page.SetCell(page.GetRowCount() - 1, 0, page.GetCell(0, 0));
  }
  project.TableSourceKind = kSourceHtmlTable;
  const std::size_t boxes = home.Notifications().Count();
  EXPECT_FALSE(BringRecipientTable(project, {L"", &page, -1, -1}).done);
  ASSERT_EQ(home.Notifications().Count(), boxes + 1);
  EXPECT_EQ(home.Notifications().Messages().back().text, TableTextTooLargeText(L"Wide"));
  EXPECT_EQ(TableOf(project), before);
}

// Runs the steps in a child process whose address space may grow by the
// given megabytes only: the test passes when the child ends with 0, having
// printed the box it saw.
void InLimitedChild(std::uint64_t megabytes, const std::function<bool()>& steps) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = ProcessStatusBytes("VmSize") + megabytes * kMegabyte;
        ::setrlimit(RLIMIT_AS, &limit);
        std::_Exit(steps() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "not enough memory to read");
}

// The last box shown since `before` boxes, printed for the parent to see; empty when none was.
std::wstring LastBoxSince(TestHome& home, std::size_t before) {
  const auto messages = home.Notifications().Messages();
  const std::wstring text = messages.size() == before + 1 ? messages.back().text : std::wstring();
  std::fprintf(stderr, "%s\n", text.empty() ? "no box, or more than one" : WideToUtf8(text).c_str());
  return text;
}

// A workbook or a page that needs more memory than the process may have: the
// reader's failure is a refusal with a message, the project as it was, and
// the program goes on (here: the child process ends as it chooses).
TEST(ImportTextBound, RunningOutOfMemoryWhileReadingIsARefusalNotAnEnd) {
  if (kUnderSanitizers) GTEST_SKIP() << "the sanitizers' heap stops the process on a request it cannot serve";
  TestHome home;
  // 200,000,000 characters: below the bound, but 800 MB as cells and as much again as the project's text.
  const fs::path under = home.Root() / "under.xlsx";
  MakeSharedStringXlsx(under, 10000, 20000);
  // One string of 100,000,000 characters, packed in a megabyte: 400 MB as read.
  const fs::path longString = home.Root() / "long-string.xlsx";
  MakeSharedStringXlsx(longString, 1, 100000000);
  // A million empty cells, 4 MB of markup: 64 MB as the parser's nodes.
  const fs::path emptyCells = home.Root() / "empty-cells.xlsx";
  RunWorkbookTool({"empty-cells", emptyCells.string(), "1"});
  const fs::path page = home.Root() / "page.html";
  {
    std::string cells = "<table>";
    for (int i = 0; i < 4000000; ++i) cells += "<tr><td>x";
    WriteFileBytes(page, cells + "</table>");
  }
  CProject project;
  ASSERT_NO_FATAL_FAILURE(GiveProjectATable(project, home.Root()));
  const ProjectTable before = TableOf(project);
  const std::size_t boxes = home.Notifications().Count();
  auto memoryText = [](const std::wstring& what) {
    return GetProgramText(ProgramText::kNotEnoughMemoryToRead, {what});
  };

  // Through the import: the cells are being copied when memory runs out.
  InLimitedChild(600, [&] {
    const RecipientTableOutcome outcome = ImportSheet(project, under, L"S");
    return LastBoxSince(home, boxes) == memoryText(L"S") && !outcome.done && TableOf(project) == before;
  });
  // Opening the workbook: its shared strings are being read.
  InLimitedChild(40, [&] {
    const std::unique_ptr<SpreadsheetSource> source = SpreadsheetSource::Open(WidePath(longString));
    return LastBoxSince(home, boxes) == memoryText(WidePath(longString)) && !source;
  });
  // Opening a sheet: its markup is being parsed, and the parser runs out of memory.
  InLimitedChild(40, [&] {
    const std::unique_ptr<SpreadsheetSource> source = SpreadsheetSource::Open(WidePath(emptyCells));
    if (!source) return false;
    const SpreadsheetTable* sheet = source->OpenTable(L"S");
    return LastBoxSince(home, boxes) == memoryText(L"S (" + WidePath(emptyCells) + L")") && !sheet;
  });
  // A page's tables: the page is being read.
  InLimitedChild(40, [&] {
    const std::optional<HtmlTableList> tables = TryImportHtmlTable(WidePath(page));
    return LastBoxSince(home, boxes) == memoryText(WidePath(page)) && !tables;
  });
}

}  // namespace
}  // namespace vellamora::test
