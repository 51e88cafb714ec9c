#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/AnsiText.h"
#include "foundation/CodePages.h"
#include "foundation/MemoryManager.h"
#include "foundation/Tokens.h"
#include "foundation/UserTextFiles.h"
#include "platform/Utf8.h"
#include "project/CTable.h"
#include "project/TableTextFormat.h"
#include "support/FailureRecorders.h"
#include "support/TestHome.h"
#include "support/TextLines.h"

using vellamora::test::CrLfLines;
using vellamora::test::ReadFileBytes;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

struct Contents {
  std::vector<std::wstring> columns;
  Rows rows;
  bool operator==(const Contents&) const = default;
};

void PrintTo(const Contents& contents, std::ostream* out) {
  auto line = [&](const std::vector<std::wstring>& values) {
    for (const auto& v : values) *out << "[" << vellamora::WideToUtf8(v) << "]";
    *out << "\n";
  };
  line(contents.columns);
  for (const auto& row : contents.rows) line(row);
}

std::wstring CellText(const CTable& table, int row, int column) {
  const CTableCell* cell = table.GetCell(row, column);
  return cell && cell->text ? cell->text : L"";
}

Contents Read(const CTable& table) {
  Contents contents;
  for (int c = 0; c < table.GetColumnCount(); ++c) contents.columns.push_back(table.GetColumnName(c));
  for (int r = 0; r < table.GetRowCount(); ++r) {
    contents.rows.emplace_back();
    for (int c = 0; c < table.GetColumnCount(); ++c) contents.rows.back().push_back(CellText(table, r, c));
  }
  return contents;
}

wchar_t* NewCellText(const std::wstring& text) {
  auto* buffer = new wchar_t[text.size() + 2]();
  std::copy(text.begin(), text.end(), buffer);
  return buffer;
}

// Empty texts become empty slots, as a table holds them after editing.
void Fill(CTable& table, const Contents& contents) {
  for (const auto& name : contents.columns) table.AddColumn(name);
  for (const auto& row : contents.rows) {
    table.AddRow(-1);
    for (std::size_t c = 0; c < row.size(); ++c)
      if (!row[c].empty()) table.SetCellText(table.GetRowCount() - 1, static_cast<int>(c), NewCellText(row[c]));
  }
}

std::string PathText(const std::filesystem::path& path) { return path.string(); }

// The table file as the earlier writer made it: values as they are, unescaped.
std::string OldWriter(const Contents& contents) {
  std::string text;
  auto line = [&](const std::vector<std::wstring>& values, bool emptyAsNothing) {
    for (std::size_t c = 0; c < values.size(); ++c) {
      if (c > 0) text += ';';
      if (emptyAsNothing && values[c].empty()) continue;
      std::unique_ptr<char[]> ansi(WideToMultiByteAlloc(values[c].c_str(), 0, 0));
      text += '"' + std::string(ansi ? ansi.get() : "") + '"';
    }
    text += "\r\n";
  };
  line(contents.columns, false);
  for (const auto& row : contents.rows) line(row, true);
  return text;
}

// The earlier reader: split at every separator, then UnquoteText of each field.
Contents OldReader(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!current.empty()) lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(current);
  auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0, pending = 0;
    bool any = false;
    while (i < line.size()) {
      if (line[i] == ';') {
        ++pending, ++i;
        continue;
      }
      std::size_t start = i;
      while (i < line.size() && line[i] != ';') ++i;
      if (any)
        for (std::size_t n = 1; n < pending; ++n) out.emplace_back();
      const std::string field = line.substr(start, i - start);
      const char* value = UnquoteText(field.c_str());
      out.emplace_back(value);
      if (value != field.c_str()) delete[] value;
      any = true, pending = 0;
    }
    return out;
  };
  auto wide = [](const std::string& s) {
    std::unique_ptr<wchar_t[]> w(MultiByteToWideAlloc(s.c_str(), 0, 0));
    return std::wstring(w.get());
  };
  Contents contents;
  if (lines.empty()) return contents;
  for (const auto& f : fields(lines[0])) contents.columns.push_back(wide(f));
  for (std::size_t k = 1; k < lines.size(); ++k) {
    auto values = fields(lines[k]);
    contents.rows.emplace_back();
    for (std::size_t c = 0; c < contents.columns.size(); ++c)
      contents.rows.back().push_back(c < values.size() ? wide(values[c]) : L"");
  }
  return contents;
}

Contents Parse(const std::string& text, const char* separators = nullptr, int first = 0, int last = 0) {
  CTable table;
  table.ParseTableText(text, separators, first, last);
  return Read(table);
}

}  // namespace

TEST(TableFile, WritesTheTableFileFormat) {
  const struct {
    const char* name;
    Contents contents;
    std::string bytes;
  } cases[] = {
      {"an empty last cell is kept as \"\"", {{L"A", L"B"}, {{L"x", L""}}}, "\"A\";\"B\"\r\n\"x\";\"\"\r\n"},
      {"empty middle cells", {{L"A", L"B", L"C"}, {{L"a", L"", L"c"}}}, "\"A\";\"B\";\"C\"\r\n\"a\";\"\";\"c\"\r\n"},
      {"an empty first cell is kept as \"\"", {{L"A", L"B"}, {{L"", L"b"}}}, "\"A\";\"B\"\r\n\"\";\"b\"\r\n"},
      {"an empty row", {{L"A", L"B", L"C"}, {{L"", L"", L""}}}, "\"A\";\"B\";\"C\"\r\n\"\";\"\";\"\"\r\n"},
      {"empty column names", {{L"", L"B", L""}, {{L"1", L"2", L"3"}}}, "\"\";\"B\";\"\"\r\n\"1\";\"2\";\"3\"\r\n"},
      {"plain texts as before",
       {{L"Name"}, {{L"O'Brien, Pat"}, {L"  blanks  "}}},
       "\"Name\"\r\n\"O'Brien, Pat\"\r\n\"  blanks  \"\r\n"},
      {"escaped characters",
       {{L"V"}, {{L"a;b"}, {L"say \"hi\""}, {L"C:\\new"}, {L"1\r\n2\t3"}}},
       "\"V\"\r\n\"a\\;b\"\r\n\"say \\\"hi\\\"\"\r\n\"C:\\\\new\"\r\n\"1\\r\\n2\\t3\"\r\n"},
      {"no rows", {{L"A"}, {}}, "\"A\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTable table;
    Fill(table, c.contents);
    EXPECT_EQ(table.FormatTableText(), c.bytes);
  }
}

// The size an import checks against the bound is the size a save writes:
// every escape, empty value and line end counted, in the ANSI code page or in
// UTF-8 after the mark as the table's texts call for.
TEST(TableFile, TheProjectTableTextIsCountedAsItIsWritten) {
  const struct {
    const char* name;
    Contents contents;
  } cases[] = {
      {"nothing", {}},
      {"names only", {{L"A", L""}, {}}},
      {"empty values, a leading one too", {{L"A", L"B", L"C"}, {{L"", L"", L""}, {L"x", L"", L"z"}}}},
      {"escapes", {{L"V;W"}, {{L"a;b"}, {L"say \"hi\""}, {L"C:\\new\\"}, {L"1\r\n2\t3"}, {L"';,|"}}}},
      {"Cyrillic in the ANSI code page", {{L"Имя", L"Город"}, {{L"Анна", L"Тверь, \"центр\""}}}},
      {"beyond the ANSI code page", {{L"Name"}, {{L"Łódź; \"Centrum\""}, {L"\U0001F600\\"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTable table;
    Fill(table, c.contents);
    EXPECT_EQ(table.ProjectTableTextBytes(), table.FormatProjectTableText().size());
  }
}

TEST(TableFile, ReadsTheTableFileFormat) {
  const struct {
    const char* name;
    std::string text;
    const char* separators;
    int first, last;
    Contents expected;
  } cases[] = {
      {"an empty field between two separators",
       "X;Y;Z\r\na;;b\r\n",
       nullptr,
       0,
       0,
       {{L"X", L"Y", L"Z"}, {{L"a", L"", L"b"}}}},
      {"a leading separator gives no field",
       "X;Y;Z\r\n;a\r\n",
       nullptr,
       0,
       0,
       {{L"X", L"Y", L"Z"}, {{L"a", L"", L""}}}},
      {"an unescaped separator inside quotes splits",
       "X;Y\r\n\"x;y\"\r\n",
       nullptr,
       0,
       0,
       {{L"X", L"Y"}, {{L"x", L"y\""}}}},
      {"backslash n reads as a line feed", "X\r\n\"a\\nb\"\r\n", nullptr, 0, 0, {{L"X"}, {{L"a\nb"}}}},
      {"lines 3 to 5",
       "H\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n",
       nullptr,
       3,
       5,
       {{L"H"}, {{L"3"}, {L"4"}, {L"5"}}}},
      {"empty lines and no final line end", "H\r\n\r\n\r\n1\n\n2", nullptr, 0, 0, {{L"H"}, {{L"1"}, {L"2"}}}},
      {"values beyond the columns are dropped", "A\r\n1;2;3\r\n", nullptr, 0, 0, {{L"A"}, {{L"1"}}}},
      {"any separator of the set", "A,B;C\r\n1;2,3\r\n", ",;", 0, 0, {{L"A", L"B", L"C"}, {{L"1", L"2", L"3"}}}},
      {"an unquoted value is taken as it stands",
       "A;B\r\nO'Brien;C:\\new\r\n",
       nullptr,
       0,
       0,
       {{L"A", L"B"}, {{L"O'Brien", L"C:\\new"}}}},
      {"apostrophe quotes", "A\r\n'it'\r\n", nullptr, 0, 0, {{L"A"}, {{L"it"}}}},
      {"an escaped separator stays in its value",
       "A;B\r\n\"x\\;y\";\"z\"\r\n",
       nullptr,
       0,
       0,
       {{L"A", L"B"}, {{L"x;y", L"z"}}}},
      {"an empty file", "", nullptr, 0, 0, {}},
      {"separators at the end of a line give no field",
       "A;B;\r\n1;;\r\n",
       nullptr,
       0,
       0,
       {{L"A", L"B"}, {{L"1", L""}}}},
      {"\"\" at the end of a line is an empty field",
       "\"A\";\"\"\r\n\"\";\"\"\r\n",
       nullptr,
       0,
       0,
       {{L"A", L""}, {{L"", L""}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.text, c.separators, c.first, c.last), c.expected);
  }
}

// A text a user brings reads by the table file's rules when it is one the
// program wrote: the table file's shape, and an escaped quote inside a value,
// which no spreadsheet leaves between quotes. Without one it is read as a
// spreadsheet's file, which a quoted Windows path such as "C:\temp\new", a
// vCard value ("a\;b") or an escaped note ("one\r\ntwo") may be; with
// anything outside that shape it is one.
TEST(TableFile, ATextIsATableFileTheProgramWroteByItsShapeAndAnEscapeNoSpreadsheetWrites) {
  const auto written = [](const Contents& contents) {
    CTable table;
    Fill(table, contents);
    return table.FormatTableText();
  };
  const struct {
    const char* name;
    std::string text;
    bool tableFile;
  } cases[] = {
      // clang-format off
      {"a quote in a value", written({{L"From"}, {{L"Bob \"Bobby\" Smith <b@x.ru>"}}}), true},
      {"a display name in quotes", written({{L"From", L"Subject"}, {{L"\"Smith, John\" <j@x.ru>", L"Hi"}}}), true},
      {"a separator in a value", written({{L"Subject"}, {{L"Re: a;b"}}}), false},
      {"a line break in a value", written({{L"Body"}, {{L"one\r\ntwo"}}}), false},
      {"the mark on a later line, beside paths and tabs",
       written({{L"A", L"B"}, {{L"C:\\temp\\new", L"a\tb"}, {L"x", L"y;z"}}}), false},
      {"empty values left out, as earlier versions wrote them", "\"A\";\"B\";\"C\"\r\n\"a\\;b\";;\r\n", false},
      {"LF alone between lines", "\"A\"\n\"a\\\"b\"\n", true},
      {"backslashes, tabs and a lone line feed only: a spreadsheet's path looks so",
       written({{L"Path"}, {{L"C:\\Users\\c"}, {L"a\tb"}, {L"x\ny"}}}), false},
      {"no escape at all: both rules read it alike", written({{L"Name"}, {{L"Anna"}}}), false},
      {"a spreadsheet's quoted Windows paths", "\"Path\";\"EMail\"\r\n\"C:\\temp\\new\";\"p@x.ru\"\r\n", false},
      {"a spreadsheet's quoted network path", "\"Path\"\r\n\"\\\\nas\\reports\"\r\n", false},
      {"a path ending in a backslash", "\"Path\";\"EMail\"\r\n\"D:\\\";\"r@x.ru\"\r\n", false},
      {"a doubled quote", "\"Note\";\"EMail\"\r\n\"say \"\"a\\;b\"\"\";\"e@x.ru\"\r\n", false},
      {"an unquoted value", "\"A\";\"B\"\r\n\"a\\;b\";x@y.ru\r\n", false},
      {"an escape the writer never writes", "\"A\";\"B\"\r\n\"a\\;b\";\"C:\\Users\"\r\n", false},
      {"a line break between quotes", "\"A\"\r\n\"a\\;b\r\nc\"\r\n", false},
      {"another separator", "\"A\",\"B\"\r\n\"a\\\"b\",\"c\"\r\n", false},
      {"blanks around a value", "\"A\" ; \"B\"\r\n\"a\\;b\";\"c\"\r\n", false},
      {"a quote left open", "\"A\"\r\n\"a\\\"b\r\n", false},
      {"a backslash at the end of a line", "\"A\"\r\n\"a\\;b\\", false},
      {"nothing", "", false},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(vellamora::table_text::IsWrittenTableText(c.text), c.tableFile) << c.name;
}

// Spreadsheet files hold backslashes in their cells as users' data holds them
// (folders, escaped notes, vCard values, LaTeX), all of them escapes of the
// table file now and then: none of that makes such a file the program's. What
// the writer never writes (a ";" or tab bare between quotes, an empty first
// value written as nothing, a row of another count of values) makes it a
// spreadsheet's even when the project's filtering names the file for its
// built table; an escaped quote inside a value, which no spreadsheet writes,
// makes it the program's.
TEST(TableFile, OnlyAnEscapedQuoteOrTheBuiltTablesOwnFileMakesATextTheProgramsOwn) {
  const struct {
    const char* name;
    std::string text;
    bool byItsText;     // told by the text alone
    bool asBuiltTable;  // when it is the file the project's filtering writes its table to
  } cases[] = {
      // clang-format off
      {"a note of escaped line breaks, a ';' between quotes and an empty first value",
       CrLfLines({R"("Name";"Email";"Address";"Note")",
                  R"("Anna Berg";"anna@example.test";"Main St 5; 2nd floor";"Call after 5pm\r\nAsk for Anna")",
                  R"(;"noname@example.test";"Harbour Rd 1";"plain")",
                  R"("Bob Stone";"bob@example.test";;"VIP")"}), false, false},
      {"folders", CrLfLines({R"("Name";"E-mail";"Folder")", R"("Ivan";"ivan@example.ru";"D:\r\notes")",
                             R"("Anna";"anna@example.ru";"C:\temp\new")"}), false, true},
      {"an escaped note", CrLfLines({R"("Name";"Note")", R"("Anna";"Call after 5pm\r\nAsk for Anna")"}), false, true},
      {"a vCard address", CrLfLines({R"("Name";"Address")", R"("Anna";"Apt 4\;Main St 5\;Riga")"}), false, true},
      {"a path list", CrLfLines({R"("Tool";"Path")", R"("build";"C:\tools\;C:\temp\new")"}), false, true},
      {"LaTeX", CrLfLines({R"("Name";"Signature")", R"("Anna";"\textbf{Anna} \newline Riga")"}), false, true},
      {"a regular expression", CrLfLines({R"("Rule";"Pattern")", R"("digits";"^\d+\s*$")"}), false, false},
      {"JSON, its quotes doubled", CrLfLines({R"("Name";"Data")", R"("Anna";"{""path"": ""C:\\temp\;x""}")"}), false, false},
      {"an escaped quote at a value's end only", CrLfLines({R"("Path";"Email")", R"("C:\temp\"";"p@x.ru")"}), false, true},
      {"an escaped quote inside a value", CrLfLines({R"("From";"Subject")", R"("\"Bob\" <b@x.ru>";"Re: a\;b")"}), true, true},
      {"the same, an earlier writer's empty last value left out",
       CrLfLines({R"("From";"Subject";"Note")", R"("\"Bob\" <b@x.ru>";"Re: a\;b";)"}), true, true},
      {"the same, a ';' bare between quotes",
       CrLfLines({R"("From";"Subject")", R"("\"Bob\" <b@x.ru>";"Re: a;b")"}), false, false},
      {"the same, a tab bare between quotes",
       CrLfLines({R"("From";"Subject")", "\"\\\"Bob\\\" <b@x.ru>\";\"a\tb\""}), false, false},
      {"the same, an empty first value written as nothing",
       CrLfLines({R"("From";"Subject")", R"(;"\"Bob\" <b@x.ru>")"}), false, false},
      {"the same, a value more than the names",
       CrLfLines({R"("From";"Subject")", R"("\"Bob\" <b@x.ru>";"Hi";"x")"}), false, false},
      {"the same, a value fewer than the names",
       CrLfLines({R"("From";"Subject";"Note")", R"("\"Bob\" <b@x.ru>";"Hi")"}), false, false},
      {"no backslash at all", CrLfLines({R"("Name")", R"("Anna")"}), false, true},
      {"nothing", "", false, false},
      // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vellamora::table_text::IsWrittenTableText(c.text), c.byItsText) << c.name;
    EXPECT_EQ(vellamora::table_text::IsWrittenTableText(c.text, true), c.asBuiltTable) << c.name << ", the built table";
  }
}

TEST(TableFile, EveryTypableValueSurvivesSaveAndLoad) {
  TestHome home;
  const std::wstring values[] = {L";",       L"\"",        L"'",          L"\\",        L"\r\n",        L"  lead",
                                 L"trail  ", L"C:\\new\\", L"C:\\123\\x", L"a\\;b",     L"x;y",         L"\\\"",
                                 L"\\\\n",   L"\t",        L"O'Brien",    L"Иван Пётр", L"\"q\";\"r\"", L"end\\"};
  const std::string path = PathText(home.Root() / "table.lst");
  auto SavedAndLoaded = [&](const Contents& contents) {
    CTable table;
    Fill(table, contents);
    EXPECT_EQ(table.SaveTable(path.c_str()), 1);
    CTable loaded;
    EXPECT_EQ(loaded.LoadTableFromText(path.c_str(), nullptr, 0, 0), 1);
    return Read(loaded);
  };
  for (const auto& value : values) {
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE(::testing::Message() << vellamora::WideToUtf8(value) << " in column " << column);
      Contents contents{{L"A", L"B", L"C"}, {{L"", L"", L""}, {L"", L"", L""}}};
      contents.rows[0][column] = value;
      contents.columns[column] = value;
      EXPECT_EQ(SavedAndLoaded(contents), contents);
    }
  }
  // A one-column table keeps its empty rows.
  const Contents single{{L"Only"}, {{L"a"}, {L""}, {L"b"}}};
  EXPECT_EQ(SavedAndLoaded(single), single);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

TEST(TableFile, FilesOfTheEarlierWriterReadAsTheEarlierReaderReadThem) {
  // Every value the earlier writer wrote whole: a ";" (or a line break) inside
  // a value cut it apart on reading, so such files never read back as written.
  std::mt19937 random(20240613);
  const std::wstring alphabet = L"ab \"'\\nrt0123,?Яж";
  for (int round = 0; round < 300; ++round) {
    Contents contents;
    const int columns = 1 + static_cast<int>(random() % 3);
    auto value = [&] {
      std::wstring text;
      for (int n = random() % 6; n > 0; --n) text += alphabet[random() % alphabet.size()];
      return text;
    };
    for (int c = 0; c < columns; ++c) contents.columns.push_back(L"C" + value());
    for (int r = random() % 4; r > 0; --r) {
      contents.rows.emplace_back();
      for (int c = 0; c < columns; ++c) contents.rows.back().push_back(value());
    }
    const std::string file = OldWriter(contents);
    SCOPED_TRACE(file);
    EXPECT_EQ(Parse(file), OldReader(file));
  }
}

TEST(TableFile, HandWrittenWindows1251FileLoadsCyrillicText) {
  TestHome home;
  const auto file = home.Root() / "recipients.txt";
  // "Имя";"E-mail" / "Иван Петров";"ivan@example.ru" / ;"anna@example.ru" in windows-1251
  WriteFileBytes(file,
                 "\"\xC8\xEC\xFF\";\"E-mail\"\r\n"
                 "\"\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2\";\"ivan@example.ru\"\r\n"
                 "\"\xC0\xED\xED\xE0\";\"anna@example.ru\"\r\n");
  CTable table;
  ASSERT_EQ(table.LoadTableFromText(PathText(file).c_str(), nullptr, 0, 0), 1);
  const Contents expected{{L"Имя", L"E-mail"}, {{L"Иван Петров", L"ivan@example.ru"}, {L"Анна", L"anna@example.ru"}}};
  EXPECT_EQ(Read(table), expected);
  // Saved again, the bytes are those of the file.
  const auto copy = home.Root() / "copy.txt";
  ASSERT_EQ(table.SaveTable(PathText(copy).c_str()), 1);
  EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(file));
}

// The same table saved by an editor in UTF-8, with or without the
// byte-order mark, or in UTF-16 by its mark (a spreadsheet's "Unicode text"),
// or in UTF-32 by its: the first column is "Имя", not the mark read as ANSI.
TEST(TableFile, AUtf8Utf16OrUtf32FileLoadsWhole) {
  TestHome home;
  const std::wstring wide = L"\"Имя\";\"E-mail\"\r\n\"Zoë Łódź\";\"zoe@example.pl\"\r\n";
  const std::string text = vellamora::WideToUtf8(wide);
  const Contents expected{{L"Имя", L"E-mail"}, {{L"Zoë Łódź", L"zoe@example.pl"}}};
  for (const auto& [name, bytes] : {std::pair{"marked", "\xEF\xBB\xBF" + text},
                                    {"unmarked", text},
                                    {"UTF-16LE", vellamora::test::Utf16FileBytes(wide)},
                                    {"UTF-16BE", vellamora::test::Utf16FileBytes(wide, true)},
                                    {"UTF-32LE", vellamora::test::Utf32FileBytes(wide)},
                                    {"UTF-32BE", vellamora::test::Utf32FileBytes(wide, true)}}) {
    SCOPED_TRACE(name);
    const auto file = home.Root() / (std::string(name) + ".txt");
    WriteFileBytes(file, bytes);
    CTable table;
    ASSERT_EQ(table.LoadTableFromText(PathText(file).c_str(), nullptr, 0, 0), 1);
    EXPECT_EQ(Read(table), expected);
  }
}

// A table file with NUL bytes and no UTF-16 or UTF-32 mark is refused with
// the file box naming it; the table stays empty, not filled with values cut
// at every NUL.
TEST(TableFile, AFileWithNulBytesAndNoMarkIsRefused) {
  TestHome home;
  const std::wstring wide = L"\"Имя\";\"E-mail\"\r\n\"Zoë\";\"zoe@example.pl\"\r\n";
  for (const auto& [name, bytes] : {std::pair{"UTF-16LE", vellamora::test::Utf16FileBytes(wide).substr(2)},
                                    {"UTF-32BE", vellamora::test::Utf32FileBytes(wide, true).substr(4)}}) {
    SCOPED_TRACE(name);
    const auto file = home.Root() / (std::string(name) + ".txt");
    WriteFileBytes(file, bytes);
    const std::size_t before = home.Notifications().Count();
    CTable table;
    EXPECT_EQ(table.LoadTableFromText(PathText(file).c_str(), nullptr, 0, 0), 0);
    EXPECT_EQ(table.GetColumnCount(), 0);
    EXPECT_EQ(table.GetRowCount(), 0);
    ASSERT_EQ(home.Notifications().Count(), before + 1);
    EXPECT_EQ(home.Notifications().Messages().back().text,
              vellamora::NotUserTextMessage(vellamora::AnsiToWideText(PathText(file))));
  }
}

TEST(TableFile, UnreadableFileIsAFailureAndAnEmptyFileAnEmptyTable) {
  TestHome home;
  CTable table;
  EXPECT_EQ(table.LoadTableFromText(PathText(home.Root() / "missing.lst").c_str(), nullptr, 0, 0), 0);
  EXPECT_EQ(home.Notifications().Count(), 1u);
  EXPECT_EQ(table.GetColumnCount(), 0);
  const auto empty = home.Root() / "empty.lst";
  WriteFileBytes(empty, "");
  EXPECT_EQ(table.LoadTableFromText(PathText(empty).c_str(), nullptr, 0, 0), 1);
  EXPECT_EQ(table.GetColumnCount(), 0);
  EXPECT_EQ(table.GetRowCount(), 0);
}

TEST(TableFile, WorkbookExtensionGoesToTheWorkbookWriterInAnyLetterCase) {
  TestHome home;
  CTable table;
  Fill(table, {{L"A"}, {{L"1"}}});
  for (const char* name : {"book.xls", "book.XLS"}) {
    const auto path = home.Root() / name;
    EXPECT_EQ(table.SaveTable(PathText(path).c_str()), 1) << name;
    // A workbook (an OLE compound file), never a text file under a workbook's name.
    EXPECT_EQ(ReadFileBytes(path).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) << name;
  }
  const auto dotted = home.Root() / "a.xls" / "table.lst";
  std::filesystem::create_directories(dotted.parent_path());
  EXPECT_EQ(table.SaveTable(PathText(dotted).c_str()), 1);
}

TEST(Table, MergeAddsNamesRowThenSharedRows) {
  CTable target;
  Fill(target, {{L"A", L"B"}, {{L"1", L"2"}}});
  {
    auto other = std::make_unique<CTable>();
    Fill(*other, {{L"X", L"Y"}, {{L"x1", L"y1"}, {L"x2", L"y2"}}});
    target.MergeTable(other.get(), -1, true, -1);
    EXPECT_EQ(target.GetCell(2, 0), other->GetCell(0, 0));  // shared, not copied
  }
  // The merged cells outlive the table they came from.
  EXPECT_EQ(Read(target), (Contents{{L"A", L"B"}, {{L"1", L"2"}, {L"X", L"Y"}, {L"x1", L"y1"}, {L"x2", L"y2"}}}));
}

TEST(Table, MergeVariants) {
  CTable source;
  Fill(source, {{L"X"}, {{L"x"}}});
  CTable empty;
  empty.MergeTable(&source, -1, true, -1);
  EXPECT_EQ(Read(empty), (Contents{{L"X"}, {{L"x"}}}));
  CTable middle;
  Fill(middle, {{L"A"}, {{L"1"}, {L"2"}}});
  middle.MergeTable(&source, 1, false, -1);
  EXPECT_EQ(Read(middle), (Contents{{L"A"}, {{L"1"}, {L""}, {L"x"}, {L"2"}}}));
  middle.MergeTable(&source, -1, true, 0);  // only mode -1 does anything
  EXPECT_EQ(middle.GetRowCount(), 4);
}

// Many rows merged into the middle: every row lands once, in order, the rows
// after the position follow them, and the merged cells are the source's own.
TEST(Table, MergeIntoTheMiddleKeepsEveryRowInOrder) {
  constexpr int kTarget = 3000, kSource = 2000, kAt = 1234;
  CTable target;
  target.AddColumn(L"A");
  target.AddColumn(L"B");
  for (int r = 0; r < kTarget; ++r) {
    target.AddRow(-1);
    target.SetCellText(r, 0, NewCellText(L"t" + std::to_wstring(r)));
  }
  std::vector<const CTableCell*> before;
  for (int r = 0; r < kTarget; ++r) before.push_back(target.GetCell(r, 0));
  auto source = std::make_unique<CTable>();
  for (const wchar_t* name : {L"X", L"Y", L"Z"}) source->AddColumn(name);  // one column more than the target
  for (int r = 0; r < kSource; ++r) {
    source->AddRow(-1);
    source->SetCellText(r, 0, NewCellText(L"s" + std::to_wstring(r)));
    if (r % 2) source->SetCellText(r, 1, NewCellText(L"odd"));
    source->SetCellText(r, 2, NewCellText(L"dropped"));
  }

  struct Case {
    bool namesAsRow;
    std::wstring firstRow;  // the row before the source's rows
  };
  for (const Case& c : {Case{false, L""}, Case{true, L"X"}}) {
    SCOPED_TRACE(c.namesAsRow);
    CTable merged;
    merged.AddColumn(L"A");
    merged.AddColumn(L"B");
    merged.MergeTable(&target, -1, false, -1);  // an empty first row, then the target's rows
    merged.DeleteRow(0);
    ASSERT_EQ(merged.GetRowCount(), kTarget);
    merged.MergeTable(source.get(), kAt, c.namesAsRow, -1);
    ASSERT_EQ(merged.GetRowCount(), kTarget + kSource + 1);
    for (int r = 0; r < kAt; ++r) ASSERT_EQ(merged.GetCell(r, 0), before[r]) << r;
    EXPECT_EQ(CellText(merged, kAt, 0), c.firstRow);
    EXPECT_EQ(CellText(merged, kAt, 1), c.namesAsRow ? L"Y" : L"");
    for (int r = 0; r < kSource; ++r) {
      ASSERT_EQ(merged.GetCell(kAt + 1 + r, 0), source->GetCell(r, 0)) << r;  // shared, not copied
      ASSERT_EQ(merged.GetCell(kAt + 1 + r, 1), source->GetCell(r, 1)) << r;
    }
    for (int r = kAt; r < kTarget; ++r) ASSERT_EQ(merged.GetCell(kSource + 1 + r, 0), before[r]) << r;
    EXPECT_EQ(merged.GetColumnCount(), 2);
    EXPECT_EQ(merged.GetCell(kAt + 1, 2), nullptr);
  }
  // The shared cells outlive the table they came from.
  CTable kept;
  kept.AddColumn(L"A");
  kept.MergeTable(source.get(), 0, false, -1);
  source.reset();
  EXPECT_EQ(CellText(kept, kSource, 0), L"s" + std::to_wstring(kSource - 1));
}

TEST(Table, MergePositionsOutsideTheTableAppendAndSelfMergeDoesNothing) {
  CTable source;
  Fill(source, {{L"X"}, {{L"x"}}});
  for (int position : {-5, -1, 2, 99}) {
    SCOPED_TRACE(position);
    CTable target;
    Fill(target, {{L"A"}, {{L"1"}, {L"2"}}});
    target.MergeTable(&source, position, false, -1);
    EXPECT_EQ(Read(target), (Contents{{L"A"}, {{L"1"}, {L"2"}, {L""}, {L"x"}}}));
  }
  CTable front;
  Fill(front, {{L"A"}, {{L"1"}}});
  front.MergeTable(&source, 0, true, -1);
  EXPECT_EQ(Read(front), (Contents{{L"A"}, {{L"X"}, {L"x"}, {L"1"}}}));
  front.MergeTable(&front, 0, true, -1);
  EXPECT_EQ(front.GetRowCount(), 3);
  front.MergeTable(nullptr, 0, true, -1);
  EXPECT_EQ(front.GetRowCount(), 3);
}

// A cell shared by merged tables, or set into more than one slot, stays
// readable while any slot holds it, whichever way the others let go of it,
// and goes with the last one: nothing is released twice or left behind.
TEST(Table, ASharedCellLivesUntilTheLastSlotHoldingItLetsGo) {
  using LetGo = std::function<void(std::unique_ptr<CTable> & source)>;
  const std::pair<const char*, LetGo> cases[] = {
      {"source destroyed", [](auto& source) { source.reset(); }},
      {"its row deleted there", [](auto& source) { source->DeleteRow(0); }},
      {"every row deleted there", [](auto& source) { source->DeleteAllRows(); }},
      {"source cleared", [](auto& source) { source->Clear(); }},
      {"replaced there", [](auto& source) { source->SetCellText(0, 0, NewCellText(L"new")); }},
      {"set again into its own slot, then the source destroyed",
       [](auto& source) {
         source->SetCell(0, 0, source->GetCell(0, 0));
         source.reset();
       }},
      {"set outside the table, then the source destroyed",
       [](auto& source) {
         source->SetCell(7, 0, source->GetCell(0, 0));
         source->SetCell(0, 3, source->GetCell(0, 0));
         source.reset();
       }},
  };
  const auto run = [](const LetGo& letGo) {
    CTable target;
    auto source = std::make_unique<CTable>();
    Fill(*source, {{L"E-mail"}, {{L"анна@example.org"}, {L"bob@example.org"}}});
    target.MergeTable(source.get(), -1, true, -1);
    target.AddRow(-1);
    target.SetCell(2, 0, target.GetCell(0, 0));  // the same cell twice in the target
    const CTableCell* shared = target.GetCell(0, 0);
    letGo(source);
    ASSERT_EQ(target.GetCell(2, 0), shared);
    EXPECT_STREQ(shared->text, L"анна@example.org");
    target.DeleteRow(0);
    ASSERT_EQ(target.GetCell(1, 0), shared);
    EXPECT_STREQ(target.GetCell(1, 0)->text, L"анна@example.org");
    EXPECT_STREQ(target.GetCell(0, 0)->text, L"bob@example.org");
  };
  run(cases[0].second);  // the first use of the table code may keep blocks of its own
  for (const auto& [name, letGo] : cases) {
    SCOPED_TRACE(name);
    const std::int64_t live = GetAllocationStatistics().liveBlocks;
    run(letGo);
    EXPECT_EQ(GetAllocationStatistics().liveBlocks, live);
  }
}

// The cells a table copies in lie together in shared blocks: a block lives while any table holds a
// cell of it, whichever table made it, and goes with its last cell; a slot written over and over
// keeps no more than a block or two alive.
TEST(Table, CopiedCellsLiveInSharedBlocksThatGoWithTheirLastCell) {
  {
    CTable warm;
    warm.AddColumn(L"A");
    warm.AddRow(-1);
    warm.CopyCellText(0, 0, L"the first use of the table code may keep blocks of its own");
  }
  const std::int64_t live = GetAllocationStatistics().liveBlocks;
  {
    constexpr int kRows = 3000;
    std::vector<std::wstring> texts;
    CTable target;
    {
      CTable source;
      source.AddColumn(L"Text");
      for (int r = 0; r < kRows; ++r) {
        // Short and long texts, empty ones, and now and then one larger than any block.
        std::wstring text = r % 500 == 7
                                ? std::wstring(70000, L'я')
                                : std::wstring(static_cast<std::size_t>(r % 40), static_cast<wchar_t>(L'a' + r % 26)) +
                                      std::to_wstring(r);
        if (r % 100 == 3) text.clear();
        source.AddRow(-1);
        source.CopyCellText(r, 0, text);
        texts.push_back(std::move(text));
      }
      target.MergeTable(&source, -1, true, -1);
      for (int r = kRows - 1; r >= 0; r -= 2) target.DeleteRow(r);
    }
    // What the freed blocks held is written over before the cells left are read.
    std::vector<std::unique_ptr<char[]>> churn;
    for (int i = 0; i < 2000; ++i) {
      churn.emplace_back(new char[1024]);
      std::fill_n(churn.back().get(), 1024, '\x5A');
    }
    ASSERT_EQ(target.GetRowCount(), kRows / 2);
    for (int r = 0; r < kRows / 2; ++r) {
      const CTableCell* cell = target.GetCell(r, 0);
      ASSERT_NE(cell, nullptr);
      const std::wstring& text = texts[static_cast<std::size_t>(2 * r)];
      ASSERT_EQ(std::wstring(cell->text), text) << r;
      EXPECT_EQ(cell->text[text.size() + 1], L'\0') << r;
    }
    churn.clear();
    const std::int64_t before = GetAllocationStatistics().liveBlocks;
    for (int i = 0; i < 100000; ++i) target.CopyCellText(0, 0, L"written again " + std::to_wstring(i));
    EXPECT_LE(GetAllocationStatistics().liveBlocks - before, 2);
    EXPECT_STREQ(target.GetCell(0, 0)->text, L"written again 99999");
  }
  EXPECT_EQ(GetAllocationStatistics().liveBlocks, live);
}

TEST(Table, CellsAndRowsOutsideTheTableAreIgnored) {
  CTable table;
  Fill(table, {{L"A", L"B"}, {{L"1", L"2"}}});
  table.SetCellText(5, 0, NewCellText(L"lost"));
  table.SetCellText(0, 7, NewCellText(L"lost"));
  table.SetCellText(0, 0, NewCellText(L"replaced"));
  table.AddRow(9);
  table.DeleteRow(-1);
  EXPECT_EQ(table.GetCell(3, 3), nullptr);
  EXPECT_EQ(table.GetColumnName(4), L"");
  table.AddColumn(L"C");  // existing rows widen
  EXPECT_EQ(Read(table), (Contents{{L"A", L"B", L"C"}, {{L"replaced", L"2", L""}}}));
  table.AddRow(0);
  EXPECT_EQ(table.GetRowCount(), 2);
  EXPECT_EQ(CellText(table, 1, 0), L"replaced");
}

// A workbook that cannot be written: 0, and the failure with the path and the
// writer's reason handed up as the project layer's failure, which the
// program's box shows under the file error caption.
TEST(TableFile, AWorkbookNotWrittenIsHandedUpAndShownByTheProgramsBox) {
  TestHome home;
  CTable table;
  Fill(table, Contents{{L"Name"}, {{L"Анна"}}});
  const auto path = home.Root() / "no such folder" / "table.xls";
  std::vector<vellamora::ProjectError> failures;
  {
    vellamora::test::RecordedProjectFailures recorded;
    EXPECT_EQ(table.SaveTable(PathText(path).c_str()), 0);
    failures = recorded.Failures();
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].message.find(vellamora::Utf8ToWide(PathText(path))), std::wstring::npos)
      << vellamora::WideToUtf8(failures[0].message);
  EXPECT_NE(failures[0].message.find(L"The workbook file cannot be created"), std::wstring::npos);
  EXPECT_EQ(failures[0].kind, vellamora::ProjectOpenFailure::kNone);
  EXPECT_EQ(home.Notifications().Count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(path));

  EXPECT_EQ(table.SaveTable(PathText(path).c_str()), 0);
  const auto boxes = home.Notifications().Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, failures[0].message);
  EXPECT_EQ(boxes[0].caption, L"Error Opening file");
  EXPECT_EQ(boxes[0].flags, vellamora::kBoxOk | vellamora::kIconError);
}
