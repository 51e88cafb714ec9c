// Tables of HTML pages: the reading of tables, rows and cells from markup
// (well formed or not), the page's charset, and pages from a file, an http://
// and an https:// address of a local server.
#include <gtest/gtest.h>

#include <memory>

#include "support/datasource/WorkbookFixtures.h"
#include "support/EndsWithin.h"
#include "datasource/HtmlTableImport.h"
#include "message/MimeCharsetTable.h"
#include "support/PageEncodingLabels.h"
#include "support/peers/HttpPeer.h"
#include "support/ScopedEnvironment.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

// A table as the texts of its caption, columns and rows ("-" for an empty cell).
std::vector<std::wstring> Describe(const CTable& table) {
  std::vector<std::wstring> lines = {table.caption.value_or(L"<none>")};
  std::wstring names;
  for (int c = 0; c < table.GetColumnCount(); ++c) names += (c ? L"|" : L"") + table.GetColumnName(c);
  lines.push_back(names);
  for (int r = 0; r < table.GetRowCount(); ++r) {
    std::wstring row;
    for (int c = 0; c < table.GetColumnCount(); ++c) {
      const CTableCell* cell = table.GetCell(r, c);
      row += (c ? L"|" : L"") + std::wstring(cell && cell->text ? cell->text : L"-");
    }
    lines.push_back(row);
  }
  return lines;
}

using Tables = std::vector<std::vector<std::wstring>>;

Tables DescribeAll(const HtmlTableList& list) {
  Tables tables;
  for (const auto& table : list) tables.push_back(Describe(*table));
  return tables;
}

TEST(HtmlTableImport, MarkupGivesTheseTables) {
  const struct {
    const char* what;
    const wchar_t* page;
    Tables tables;
  } cases[] = {
      {"rows placed directly in the table",
       L"<TABLE><tr><th>Name</th><th>Age</th></tr><tr><td>Ann</td><td>30</td></tr></TABLE>",
       {{L"Table1", L"Name|Age", L"Ann|30"}}},
      {"caption, head, two bodies and foot, all read",
       L"<table><caption> People </caption><thead><tr><th>N</th><th>E</th></tr></thead>"
       L"<tbody><tr><td>a</td><td>a@x</td></tr></tbody><tbody><tr><td>b</td><td>b@x</td></tr></tbody>"
       L"<tfoot><tr><td>total</td><td>2</td></tr></tfoot></table>",
       {{L"People", L"N|E", L"a|a@x", L"b|b@x", L"total|2"}}},
      {"names by ordinal, a caption does not take one",
       L"<table><caption>First</caption><tr><td>a</td></tr></table>"
       L"<table><tr><td>b</td></tr></table><table><tr><td>c</td></tr></table>",
       {{L"First", L"a"}, {L"Table2", L"b"}, {L"Table3", L"c"}}},
      {"an empty caption gives an empty name", L"<table><caption></caption><tr><td>a</td></tr></table>", {{L"", L"a"}}},
      {"short rows leave cells empty; a long row's extra cell gets a column of its own",
       L"<table><tr><td>A</td><td>B</td><td>C</td></tr><tr><td>1</td></tr><tr><td>1</td><td>2</td><td>3</td><td>4</td></tr></table>",
       {{L"Table1", L"A|B|C|", L"1|-|-|-", L"1|2|3|4"}}},
      {"cell texts: references, markup, links, inputs, white space",
       L"<table><tr><td>h1</td><td>h2</td><td>h3</td><td>h4</td><td>h5</td><td>h6</td></tr>"
       L"<tr><td>a&amp;b &lt;c&gt; &#1071;&#x42f; &unknown; &nbsp;</td><td><b>x</b> y</td>"
       L"<td><a href=\"mailto:ann@example.com\">ann@example.com</a> z</td><td><input type=text value=\"abc\"></td>"
       L"<td>\n   first\n\t  second  <br>third</td><td>x<!-- <td>no</td> -->y</td></tr></table>",
       {{L"Table1", L"h1|h2|h3|h4|h5|h6", L"a&b <c> ЯЯ &unknown;|x y|ann@example.com z|abc|first second third|xy"}}},
      {"a table inside a cell stays in that cell's text and is not listed",
       L"<table><tr><td>outer</td><td>right</td></tr><tr><td>x<table><tr><td>in</td></tr><tr><td>deep</td></tr></table>z</td>"
       L"<td>after</td></tr></table>",
       {{L"Table1", L"outer|right", L"x in deep z|after"}}},
      {"a cell spanning columns or rows covers them, and the values after it keep their columns",
       L"<table><tr><td colspan=2>wide</td><td rowspan=\"2\">tall</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>",
       {{L"Table1", L"wide||tall|", L"1|2|-|3"}}},
      {"missing closing tags are closed as browsers do",
       L"<table><tr><th>a<th>b<tr><td>1<td>2<tr><td>3</table><p>after",
       {{L"Table1", L"a|b", L"1|2", L"3|-"}}},
      {"a table that never closes ends with the page",
       L"<table><tr><td>a<td>b<tr><td>c",
       {{L"Table1", L"a|b", L"c|-"}}},
      {"a tag cut off by the page's end", L"<table><tr><td>a</td><td", {{L"Table1", L"a"}}},
      {"a table with no rows is still listed", L"<table></table>", {{L"Table1", L""}}},
      {"tables in scripts and comments are no tables",
       L"<script>var s = '<table><tr><td>x</td></tr></table>';</script><!-- <table></table> --><table><tr><td>real</td></tr></table>",
       {{L"Table1", L"real"}}},
      {"a page without a table", L"<html><body><p>no tables here</p></body></html>", {}},
      {"a page without any tag", L"just text, 1 < 2 > 0", {}},
      {"an empty page", L"", {}},
      {"a closing tag with a blank before its end still closes the cell",
       L"<table><tr><td>a</td ><td>b</td></tr></table>",
       {{L"Table1", L"a|b"}}},
      // The first tag's search passes the second tag's in other quote states
      // and finds no end; the second tag still ends where its own quotes say.
      {"a tag searched through in another quote state still ends at its own end",
       L"<table><tr><td><a x=\"></a>A</td><td><b y=\" '>\" >B</b></td></tr></table>",
       {{L"Table1", L"A|B"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeAll(ImportHtmlTableFromText(c.page)), c.tables) << c.what;
  }
}

// Cut pages end too: every prefix of a page full of nesting and broken markup.
TEST(HtmlTableImport, EveryCutOfAPageEnds) {
  const std::wstring page =
      L"<html><head><meta charset=utf-8><script>x='<table>'</script></head><body><table><caption>c<b>b</caption>"
      L"<thead><tr><th colspan=2>a<th>b</thead><tbody><tr><td>1<td><table><tr><td>in<table><tr><td>deeper</table>"
      L"</table>2</td><td><a href='mailto:x@y'>x@y</a><input value=\"v\"><!-- c --></tbody><tfoot><tr><td>f</tfoot>"
      L"</table><table><tr><td>&#1071;&amp;&unknown</td></tr></table></body></html>";
  for (std::size_t length = 0; length <= page.size(); ++length) {
    const auto tables = ImportHtmlTableFromText(page.substr(0, length));
    EXPECT_LE(tables.size(), 2u);
  }
  EXPECT_EQ(DescribeAll(ImportHtmlTableFromText(page)),
            (Tables{{L"cb", L"a||b", L"1|in deeper 2|x@y v", L"f|-|-"}, {L"Table2", L"Я&&unknown"}}));
}

TEST(HtmlTableImport, PartsAndCellTextsOnTheirOwn) {
  auto part = ParseHtmlRows(L"<tr><td>N</td><td>M</td></tr><tr><td>1</td><td>2</td></tr>");
  EXPECT_EQ(Describe(*part), (std::vector<std::wstring>{L"<none>", L"N|M", L"1|2"}));
  EXPECT_EQ(GetHtmlCellText(L"<b>x</b> y &amp; <a href='#'>link</a>"), L"x y & link");
  EXPECT_EQ(GetHtmlCellText(L"x<table><tr><td>t</td></tr></table>z"), L"x t z");
}

TEST(HtmlTableImport, ThePageCharsetDecidesTheDecoding) {
  const std::wstring table = L"<table><tr><td>Имя</td><td>Город</td></tr><tr><td>Ёж</td><td>Москва</td></tr></table>";
  const std::vector<std::wstring> expected = {L"Table1", L"Имя|Город", L"Ёж|Москва"};
  const struct {
    const char* what;
    std::wstring head;
    std::int32_t codePage;
  } cases[] = {
      {"utf-8 by http-equiv", L"<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\">", 65001},
      {"windows-1251 by http-equiv in capitals",
       L"<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=windows-1251\">", 1251},
      {"koi8-r by meta charset", L"<meta charset=\"koi8-r\">", 20866},
      {"koi8-r unquoted", L"<meta charset=KOI8-R>", 20866},
      {"no charset, UTF-8 bytes", L"<title>x</title>", 65001},
      {"no charset, bytes of the ANSI code page", L"<title>x</title>", 1251},
  };
  for (const auto& c : cases) {
    const std::wstring page = L"<html><head>" + c.head + L"</head><body>" + table + L"</body></html>";
    const std::string bytes = WideToCodePageBytes(page, c.codePage);
    ASSERT_FALSE(bytes.empty()) << c.what;
    const auto tables = ImportHtmlTableFromBytes(bytes);
    ASSERT_EQ(tables.size(), 1u) << c.what;
    EXPECT_EQ(Describe(*tables[0]), expected) << c.what;
  }
  EXPECT_EQ(FindHtmlCharset("<meta http-equiv='Content-Type' content='text/html;  CHARSET = cp1251 '>"), "cp1251");
  EXPECT_EQ(FindHtmlCharset("<meta name=x content=y><p>"), "");
  // The server's charset comes before the page's.
  const std::string koi = WideToCodePageBytes(L"<meta charset=utf-8><table><tr><td>Ёж</td></tr></table>", 20866);
  const auto tables = ImportHtmlTableFromBytes(koi, "text/html; charset=\"koi8-r\"");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->GetColumnName(0), L"Ёж");
}

// The charset is taken in this order: a byte-order mark, the server's
// Content-Type, the page's own meta tag, UTF-8 when the bytes are, else the
// ANSI code page. Each case has bytes that another order reads otherwise.
TEST(HtmlTableImport, TheCharsetIsTakenInItsOrder) {
  auto firstName = [](const std::string& bytes, const std::string& contentType) {
    const auto tables = ImportHtmlTableFromBytes(bytes, contentType);
    return tables.size() == 1 ? tables[0]->GetColumnName(0) : std::wstring(L"<no table>");
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::string utf8Table = WideToUtf8(L"<table><tr><td>Привет</td></tr></table>");
  // UTF-8 bytes that read as other letters in windows-1251 and koi8-r.
  EXPECT_EQ(firstName(bom + "<meta charset=windows-1251>" + utf8Table, ""), L"Привет");
  EXPECT_EQ(firstName(bom + utf8Table, "text/html; charset=koi8-r"), L"Привет");
  // Bytes of windows-1251 text that are valid UTF-8 too: the named charset, not the bytes' look, decides.
  const std::string named =
      "<meta charset=windows-1251>" + WideToCodePageBytes(L"<table><tr><td>РџСЂРёРІРµС‚</td></tr></table>", 1251);
  EXPECT_EQ(firstName(named, ""), L"РџСЂРёРІРµС‚");
  EXPECT_EQ(firstName(named, "text/html"), L"РџСЂРёРІРµС‚");
  // The server's word comes before the page's.
  EXPECT_EQ(firstName("<meta charset=utf-8>" + WideToCodePageBytes(L"<table><tr><td>Ёж</td></tr></table>", 20866),
                      "text/html; charset=koi8-r"),
            L"Ёж");
  // Nothing named: UTF-8 when the bytes are, else the ANSI code page.
  EXPECT_EQ(firstName(utf8Table, ""), L"Привет");
  EXPECT_EQ(firstName(WideToCodePageBytes(L"<table><tr><td>Ёж</td></tr></table>", 1251), ""), L"Ёж");
}

// A page's charset label is read as browsers read it (case, whitespace,
// aliases such as "koi8" and "latin1"), a page's own UTF-16 label as UTF-8,
// in the short and the Content-Type form of the meta tag alike.
TEST(HtmlTableImport, ThePagesCharsetLabelIsReadAsBrowsersReadIt) {
  for (const PageLabelCase& c : PageLabelCases()) {
    for (const bool contentTypeForm : {false, true}) {
      const auto tables = ImportHtmlTableFromBytes(PageOfLabelCase(c, contentTypeForm));
      ASSERT_EQ(tables.size(), 1u) << "[" << c.label << "] " << contentTypeForm;
      EXPECT_EQ(tables[0]->GetColumnName(0), c.text) << "[" << c.label << "] " << contentTypeForm;
    }
  }
  // A tag whose label names no encoding is passed over: the next one decides.
  const std::string later =
      WideToCodePageBytes(L"<meta charset=bogus><meta charset=koi8><table><tr><td>Ёж</td></tr></table>", 20866);
  EXPECT_EQ(FindHtmlCharset(later), "koi8");
  const auto tables = ImportHtmlTableFromBytes(later);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->GetColumnName(0), L"Ёж");
}

// The server's label is read by the same table; its UTF-16 is UTF-16 (the
// page's bytes are not read to find it), and a label no encoding has leaves
// the page's own.
TEST(HtmlTableImport, TheServersCharsetLabelIsReadAsBrowsersReadIt) {
  const std::wstring table = L"<table><tr><td>Ёж</td></tr></table>";
  std::string utf16;
  for (const wchar_t c : table) utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  const struct {
    std::string bytes;
    const char* contentType;
  } cases[] = {
      {WideToCodePageBytes(table, 20866), "text/html; charset=koi8"},
      {WideToCodePageBytes(table, 20866), "text/html;charset=csKOI8R"},
      {WideToCodePageBytes(L"<meta charset=utf-8>" + table, 20866), "text/html; charset=\"KOI8\""},
      {utf16, "text/html; charset=utf-16"},
      {utf16, "text/html; charset=UTF-16LE"},
      {WideToCodePageBytes(L"<meta charset=koi8>" + table, 20866), "text/html; charset=bogus"},
  };
  for (const auto& c : cases) {
    const auto tables = ImportHtmlTableFromBytes(c.bytes, c.contentType);
    ASSERT_EQ(tables.size(), 1u) << c.contentType;
    EXPECT_EQ(tables[0]->GetColumnName(0), L"Ёж") << c.contentType;
  }
}

// Header rows before the body, references browsers decode, and spans that keep every value under its heading.
TEST(HtmlTableImport, TablesReadAsBrowsersShowThem) {
  const struct {
    const char* what;
    const wchar_t* page;
    Tables tables;
  } cases[] = {
      {"a header row before the body stays the header",
       L"<table><tr><th>Имя</th><th>Почта</th></tr><tbody><tr><td>Анна</td><td>a@example.com</td></tr>"
       L"<tr><td>Борис</td><td>b@example.com</td></tr></tbody></table>",
       {{L"Table1", L"Имя|Почта", L"Анна|a@example.com", L"Борис|b@example.com"}}},
      {"rows after a body follow it",
       L"<table><thead><tr><th>N</th></tr></thead><tbody><tr><td>1</td></tr></tbody><tr><td>2</td></tr>"
       L"<tfoot><tr><td>sum</td></tr></tfoot><tbody><tr><td>3</td></tr></tbody></table>",
       {{L"Table1", L"N", L"1", L"2", L"3", L"sum"}}},
      {"every named reference, and the older names without their semicolon",
       L"<table><tr><td>&Eacute; &frac12; &rarr; &minus; &alpha; &amp Co &notit; &nbsp;x &NotEqualTilde;</td>"
       L"<td><input value=\"a&ampb &amp c\"></td></tr></table>",
       {{L"Table1", L"É ½ → − α & Co ¬it; x \u2242\u0338|a&ampb & c"}}},
      {"a heading over two columns keeps the values under their headings",
       L"<table><tr><th>Имя</th><th colspan=2>Контакт</th><th>Город</th></tr>"
       L"<tr><td>Анна</td><td>a@example.com</td><td>+7 900</td><td>Тверь</td></tr></table>",
       {{L"Table1", L"Имя|Контакт||Город", L"Анна|a@example.com|+7 900|Тверь"}}},
      {"a value over two rows keeps the next row's values in place",
       L"<table><tr><th>Фирма</th><th>Имя</th></tr><tr><td rowspan=2>Рога</td><td>Анна</td></tr>"
       L"<tr><td>Борис</td></tr></table>",
       {{L"Table1", L"Фирма|Имя", L"Рога|Анна", L"-|Борис"}}},
      {"a value over two rows and two columns keeps both columns free below it",
       L"<table><tr><th>a</th><th>b</th><th>c</th></tr><tr><td colspan=2 rowspan=2>X</td><td>1</td></tr>"
       L"<tr><td>2</td></tr><tr><td>3</td><td>4</td><td>5</td></tr></table>",
       {{L"Table1", L"a|b|c", L"X|-|1", L"-|-|2", L"3|4|5"}}},
      {"rowspan 0 reaches the end of its body, and no span goes past its group",
       L"<table><thead><tr><th>A</th><th>B</th></tr></thead>"
       L"<tbody><tr><td rowspan=0>x</td><td>1</td></tr><tr><td>2</td></tr><tr><td>3</td></tr></tbody>"
       L"<tbody><tr><td rowspan=5>y</td><td>4</td></tr></tbody><tr><td>z</td><td>5</td></tr></table>",
       {{L"Table1", L"A|B", L"x|1", L"-|2", L"-|3", L"y|4", L"z|5"}}},
      {"numeric references to C1 controls are the characters browsers show",
       L"<table><tr><td>&#128; &#150; &#x97; &#153; &#x9F; &#129;&#127;</td></tr></table>",
       {{L"Table1", L"€ – — ™ Ÿ \x0081\x007F"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeAll(ImportHtmlTableFromText(c.page)), c.tables) << c.what;
  }
}

// Pages made to exhaust the stack or the memory: each refused with a message, quickly.
TEST(HtmlTableImport, HostilePagesAreRefusedWithAMessage) {
  TestHome home;
  std::wstring nested;
  for (int i = 0; i < 20000; ++i) nested += L"<table><tr><td>";
  const auto deep = ImportHtmlTableFromText(nested);
  EXPECT_TRUE(deep.empty());
  ASSERT_EQ(home.Notifications().Count(), 1u);
  EXPECT_NE(home.Notifications().Messages()[0].text.find(L"deep"), std::wstring::npos);

  // A first row of many cells, then many rows of one: the table would span their product.
  std::wstring wide = L"<table><tr>";
  for (int i = 0; i < 9000; ++i) wide += L"<td>";
  for (int i = 0; i < 9000; ++i) wide += L"<tr>x";
  const auto broad = ImportHtmlTableFromText(wide);
  EXPECT_TRUE(broad.empty());
  ASSERT_EQ(home.Notifications().Count(), 2u);
  EXPECT_NE(home.Notifications().Messages()[1].text.find(L"cells"), std::wstring::npos);

  // Spans that would each cover a thousand columns, row after row.
  std::wstring spans = L"<table>";
  for (int i = 0; i < 5000; ++i) spans += L"<tr><td colspan=1000>";
  EXPECT_TRUE(ImportHtmlTableFromText(spans).empty());
  EXPECT_EQ(home.Notifications().Count(), 3u);

  // Tables of a thousand rows, each spanning a thousand columns: a quarter of
  // what a table can take. Four of them fill what a page can take; a fifth
  // refuses the page, though no table alone is too large.
  std::wstring quarter = L"<table>";
  for (int i = 0; i < 1000; ++i) quarter += L"<tr><td colspan=1000>";
  quarter += L"</table>";
  std::wstring four;
  for (int i = 0; i < 4; ++i) four += quarter;
  EXPECT_EQ(ImportHtmlTableFromText(four).size(), 4u);
  EXPECT_EQ(home.Notifications().Count(), 3u);
  EXPECT_TRUE(ImportHtmlTableFromText(four + quarter).empty());
  ASSERT_EQ(home.Notifications().Count(), 4u);
  EXPECT_NE(home.Notifications().Messages()[3].text.find(L"together span more than 4000000 cells"), std::wstring::npos);

  // Tables nested a little, and tables of ordinary size, still read.
  std::wstring fine;
  for (int i = 0; i < 50; ++i) fine += L"<table><tr><td>a";
  EXPECT_EQ(ImportHtmlTableFromText(fine).size(), 1u);
  // Tables one after another nest nothing, however many there are.
  std::wstring sequential;
  for (int i = 0; i < 250; ++i) sequential += L"<table><tr><td>t" + std::to_wstring(i) + L"</td></tr></table>";
  const auto many = ImportHtmlTableFromText(sequential);
  ASSERT_EQ(many.size(), 250u);
  EXPECT_EQ(Describe(*many.back()), (std::vector<std::wstring>{L"Table250", L"t249"}));
  EXPECT_EQ(home.Notifications().Count(), 4u);
}

// A quote opened in every tag and closed in the next one: each tag's end lies
// inside quotes as seen from the tag before. A search of its end from every
// tag to the page's end would take hours on four million characters; the
// reader takes each character a few times at most; a search that is not
// fails the test at its bound.
TEST(HtmlTableImport, APageOfQuotedTagEndsIsReadInOnePass) {
  auto page = std::make_shared<std::wstring>(L"<table><tr><td><a x=\"0>");
  page->reserve(4'300'000);
  for (int i = 1; page->size() < 4'000'000; ++i) *page += L"<b\"y=\"" + std::to_wstring(i) + L">";
  *page += L"</td><td>end</td></tr></table>";
  auto tables = std::make_shared<Tables>();
  if (EndsWithin(std::chrono::seconds(120), [page, tables] { *tables = DescribeAll(ImportHtmlTableFromText(*page)); }))
    EXPECT_EQ(*tables, (Tables{{L"Table1", L"|end"}}));
}

class HtmlTablePages : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = home_.Root() / "site";
    const std::wstring page =
        L"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
        L"</head><body><table><caption>Получатели</caption><tr><th>Имя</th><th>E-mail</th></tr>"
        L"<tr><td>Анна</td><td><a href=\"mailto:anna@example.com\">anna@example.com</a></td></tr>"
        L"</table></body></html>";
    WriteFileBytes(site_ / "страница.html", WideToCodePageBytes(page, 1251));
    WriteFileBytes(site_ / "page.html", WideToCodePageBytes(page, 1251));
  }
  const std::vector<std::wstring> expected_ = {L"Получатели", L"Имя|E-mail", L"Анна|anna@example.com"};
  TestHome home_;
  std::filesystem::path site_;
};

TEST_F(HtmlTablePages, FromALocalFile) {
  const auto tables = ImportHtmlTable(WidePath(site_ / "страница.html"));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(Describe(*tables[0]), expected_);
  EXPECT_TRUE(ImportHtmlTable(WidePath(site_ / "missing.html")).empty());
  EXPECT_EQ(home_.Notifications().Count(), 1u);  // the file reader's own box
}

// A page saved in UTF-16 of either byte order, its byte-order mark first.
TEST_F(HtmlTablePages, FromAFileInUtf16) {
  const std::wstring page = L"<table><caption>Получатели</caption><tr><th>Имя</th></tr><tr><td>Ёж €</td></tr></table>";
  for (const bool bigEndian : {false, true}) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const wchar_t c : page) {
      const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    WriteFileBytes(site_ / "utf16.html", bytes);
    const auto tables = ImportHtmlTable(WidePath(site_ / "utf16.html"));
    ASSERT_EQ(tables.size(), 1u) << bigEndian;
    EXPECT_EQ(Describe(*tables[0]), (std::vector<std::wstring>{L"Получатели", L"Имя", L"Ёж €"})) << bigEndian;
  }
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

// Pages saved as files, each naming its charset by a label browsers know, and
// one that a server sends as koi8 by its alias: each shows its table.
TEST_F(HtmlTablePages, FromFilesAndAServerNamingTheirCharsetByAnyLabel) {
  int n = 0;
  for (const PageLabelCase& c : PageLabelCases()) {
    const auto file = site_ / ("label" + std::to_string(n++) + ".html");
    WriteFileBytes(file, PageOfLabelCase(c, n % 2 == 0));
    const auto tables = ImportHtmlTable(WidePath(file));
    ASSERT_EQ(tables.size(), 1u) << "[" << c.label << "]";
    EXPECT_EQ(tables[0]->GetColumnName(0), c.text) << "[" << c.label << "]";
  }
  WriteFileBytes(site_ / "koi8.html", WideToCodePageBytes(L"<table><tr><td>Ёж</td></tr></table>", 20866));
  HttpPeer plain(site_);
  const auto tables = ImportHtmlTable(plain.Url("/_/typed?file=koi8.html&type=text/html;%20charset=koi8"));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->GetColumnName(0), L"Ёж");
  EXPECT_EQ(home_.Notifications().Count(), 0u);
}

TEST_F(HtmlTablePages, FromHttpAndHttpsAddressesOfAnyLetterCase) {
  auto certificates = MakeHttpCertificates(home_.Root() / "certificates");
  ScopedEnvironment trust("SSL_CERT_FILE", certificates.authority.string());
  HttpPeer plain(site_);
  HttpPeer secure(site_, certificates.serverCertificate, certificates.serverKey);
  std::wstring upper = plain.Url("/page.html");
  upper.replace(0, 4, L"HTTP");
  for (const std::wstring& address : {plain.Url("/page.html"), secure.Url("/page.html"), upper}) {
    const auto tables = ImportHtmlTable(address);
    ASSERT_EQ(tables.size(), 1u) << WideToUtf8(address);
    EXPECT_EQ(Describe(*tables[0]), expected_);
  }
  // A page that names no charset itself, in koi8-r as its server says.
  const std::wstring bare = L"<table><tr><td>Имя</td></tr><tr><td>Ёж</td></tr></table>";
  WriteFileBytes(site_ / "bare.html", WideToCodePageBytes(bare, 20866));
  for (HttpPeer* peer : {&plain, &secure}) {
    const auto tables = ImportHtmlTable(peer->Url("/_/typed?file=bare.html&type=text/html;%20charset=KOI8-R"));
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(Describe(*tables[0]), (std::vector<std::wstring>{L"Table1", L"Имя", L"Ёж"}));
  }
  EXPECT_EQ(home_.Notifications().Count(), 0u);
  EXPECT_TRUE(ImportHtmlTable(plain.Url("/missing.html")).empty());
  const auto messages = home_.Notifications().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find(L"404"), std::wstring::npos);
}

}  // namespace
}  // namespace vellamora::test
