// A page's encoding as browsers find it: the labels its meta tags declare,
// the text of a page's and of a linked style sheet's bytes, the labels made
// the charset a message goes in, and where a character reference shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "message/HtmlPageEncoding.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

std::vector<std::wstring> Labels(const std::wstring& page) {
  std::vector<std::wstring> labels;
  for (const PageLabel& label : HtmlMetaCharsetLabels(page)) labels.push_back(page.substr(label.at, label.length));
  return labels;
}

TEST(HtmlPageEncoding, TheLabelsAPageDeclaresAreFoundAsBrowsersFindThem) {
  const struct {
    const wchar_t* page;
    std::vector<std::wstring> labels;
    std::optional<std::int32_t> codePage;
  } cases[] = {
      {L"<meta charset=\"utf-8\">", {L"utf-8"}, 65001},
      {L"<META CHARSET = ' KOI8-R '>", {L"KOI8-R"}, 20866},
      {L"<meta\r\n  charset=koi8-r />", {L"koi8-r"}, 20866},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">", {L"windows-1251"}, 1251},
      {L"<meta content='text/html;charset=\"cp866\"' http-equiv=content-type>", {L"cp866"}, 866},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset = latin1; x\">", {L"latin1"}, 1252},
      // "charset" without "=" is passed over; a tag of another name, an
      // empty label and a comment declare nothing.
      {L"<meta http-equiv=\"content-type\" content=\"charsetx; charset=utf-8\">", {L"utf-8"}, 65001},
      {L"<metadata charset=\"koi8-r\"><meta name=\"x\" content=\"charset=koi8-r\">", {}, std::nullopt},
      {L"<meta charset=\"\"><!-- <meta charset=\"koi8-r\"> --><meta charset=\"utf-8\">", {L"utf-8"}, 65001},
      {L"<!--><meta charset=\"koi8-r\">", {L"koi8-r"}, 20866},
      // The first label of an encoding counts; a UTF-16 one means UTF-8.
      {L"<meta charset=\"x-none\"><meta charset=\"iso-8859-5\">", {L"x-none", L"iso-8859-5"}, 28595},
      {L"<meta charset=\"utf-16le\">", {L"utf-16le"}, 65001},
      {L"<p>no meta</p>", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.page));
    EXPECT_EQ(Labels(c.page), c.labels);
    EXPECT_EQ(HtmlPageCodePage(c.page), c.codePage);
  }
}

// Every label is made the message's charset, the rest of the page untouched.
TEST(HtmlPageEncoding, RelabellingChangesTheLabelsAndNothingElse) {
  const std::wstring page =
      L"<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><meta charset=utf-8>"
      L"<!-- <meta charset=\"cp866\"> --></head><body>charset=koi8-r</body>";
  EXPECT_EQ(RelabelHtmlPage(page, L"windows-1251"),
            L"<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><meta "
            L"charset=windows-1251><!-- <meta charset=\"cp866\"> --></head><body>charset=koi8-r</body>");
  EXPECT_EQ(RelabelHtmlPage(L"<p>Привет</p>", L"utf-8"), L"<p>Привет</p>");
}

TEST(HtmlPageEncoding, APagesBytesAreReadByItsMarkItsLabelThenAsTheUsersOtherFiles) {
  TestHome home;  // the ANSI code page 1251
  const std::wstring body = L"<p>Здравствуйте, Ёжик</p>";
  const struct {
    const char* name;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"UTF-8 under its label", CodePageFileBytes(L"<meta charset=\"utf-8\">" + body, 65001),
       L"<meta charset=\"utf-8\">" + body},
      {"koi8-r under its label", CodePageFileBytes(L"<meta charset=\"koi8-r\">" + body, 20866),
       L"<meta charset=\"koi8-r\">" + body},
      {"a mark before a label", "\xEF\xBB\xBF" + CodePageFileBytes(L"<meta charset=\"koi8-r\">" + body, 65001),
       L"<meta charset=\"koi8-r\">" + body},
      {"a UTF-16 mark", "\xFF\xFE" + CodePageFileBytes(body, 1200), body},
      {"no label, UTF-8", CodePageFileBytes(body, 65001), body},
      {"no label, ANSI", CodePageFileBytes(body, 1251), body},
      // ANSI bytes under a UTF-8 label are no UTF-8: read as the ANSI text they are.
      {"ANSI under a UTF-8 label", CodePageFileBytes(L"<meta charset=\"utf-8\">" + body, 1251),
       L"<meta charset=\"utf-8\">" + body},
      {"what follows a zero byte", CodePageFileBytes(body, 65001) + std::string(1, '\0') + "tail", body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HtmlPageBytesToText(c.bytes), c.text);
  }
}

// A page whose label or mark says UTF-8 and whose other characters prove it
// is read as UTF-8 whatever few stray sequences it holds, each a U+FFFD as
// browsers show it, and where they stand is told; one whose bytes give no
// such proof keeps the reading it had.
TEST(HtmlPageEncoding, AUtf8PageWithAFewStrayBytesIsReadAsUtf8AndTheirPlacesAreTold) {
  TestHome home;  // the ANSI code page 1251
  const std::wstring head = L"<meta charset=\"utf-8\">\n";
  const std::wstring greeting = L"<p>Здравствуйте, {%!Name%}! ";  // 12 letters outside ASCII
  const std::string utf8 = WideToUtf8(head + greeting);
  const std::wstring fffd(1, L'\xFFFD');
  const struct {
    const char* name;
    std::string bytes;
    std::wstring text;
    std::vector<std::size_t> unreadable;
  } cases[] = {
      {"a Latin-1 word",
       utf8 + "Caf\xE9</p>",
       head + greeting + L"Caf" + fffd + L"</p>",
       {head.size() + greeting.size() + 3}},
      {"an emoji as CESU-8",
       utf8 + "\xED\xA0\xBD\xED\xB8\x80</p>",
       head + greeting + std::wstring(6, L'\xFFFD') + L"</p>",
       {head.size() + greeting.size()}},
      {"a sequence cut short, and a byte alone",
       utf8 + "\xE2\x82!\x80</p>",
       head + greeting + fffd + L"!" + fffd + L"</p>",
       {head.size() + greeting.size(), head.size() + greeting.size() + 2}},
      // A mark says UTF-8 whatever the label and however few the letters.
      {"a mark before a stale label",
       "\xEF\xBB\xBF<meta charset=\"windows-1251\">Caf\xE9",
       L"<meta charset=\"windows-1251\">Caf" + fffd,
       {std::wstring(L"<meta charset=\"windows-1251\">Caf").size()}},
      // Three stray places to twelve letters: the letters no longer prove it.
      {"as many stray places as a quarter of its letters",
       utf8 + "\xE9 \xE9 \xE9",
       head + greeting + fffd + L" " + fffd + L" " + fffd,
       {head.size() + greeting.size(), head.size() + greeting.size() + 2, head.size() + greeting.size() + 4}},
      {"more than that", utf8 + "\xE9 \xE9 \xE9 \xE9", head + L"<p>Р—РґСЂР°РІСЃС‚РІСѓР№С‚Рµ, {%!Name%}! й й й й", {}},
      // A windows-1251 page under a copied label, whose letters now and then
      // form UTF-8 ("Её", "Я»"), and a page whose only byte outside ASCII is
      // the stray one: both fit the ANSI reading, which stands.
      {"windows-1251 under a copied label",
       CodePageFileBytes(head + L"<p>Её «ёлка» — моё. ЯЁ» Съешь же ещё этих мягких французских булок</p>", 1251),
       head + L"<p>Её «ёлка» — моё. ЯЁ» Съешь же ещё этих мягких французских булок</p>",
       {}},
      {"only the stray byte outside ASCII", WideToUtf8(head) + "<p>Caf\xE9</p>", head + L"<p>Cafй</p>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HtmlPageReading read = ReadHtmlPageBytes(c.bytes);
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(read.unreadable, c.unreadable);
    EXPECT_EQ(read.unreadableCount, c.unreadable.size());
    EXPECT_EQ(HtmlPageBytesToText(c.bytes), c.text);
  }
}

// Each place a box names: its line and the text around it on that line.
TEST(HtmlPageEncoding, APlaceIsNamedByItsLineAndTheTextAroundIt) {
  const std::wstring text =
      L"<p>a</p>\r\n<p>Caf\xFFFD</p>\n" + std::wstring(40, L'x') + L"\xFFFD" + std::wstring(40, L'y');
  const std::size_t first = text.find(L'\xFFFD');
  const std::vector<std::size_t> places = {first, text.find(L'\xFFFD', first + 1)};
  EXPECT_EQ(TextPlaceLines(text, places, places.size()),
            L"2: <p>Caf\xFFFD</p>\n3: …" + std::wstring(24, L'x') + L"\xFFFD" + std::wstring(24, L'y') + L"…");
  // Twenty places named of thirty, and how many more there are.
  std::string thirty = "<meta charset=\"utf-8\">" + WideToUtf8(std::wstring(120, L'ж'));
  for (int i = 0; i < 30; ++i) thirty += "\n\xE9";
  const HtmlPageReading read = ReadHtmlPageBytes(thirty);
  EXPECT_EQ(read.unreadableCount, 30u);
  ASSERT_EQ(read.unreadable.size(), 20u);
  const std::wstring lines = TextPlaceLines(read.text, read.unreadable, read.unreadableCount);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), L'\n'), 20);
  EXPECT_TRUE(lines.starts_with(L"2: \xFFFD\n3: \xFFFD\n")) << WideToUtf8(lines);
  EXPECT_TRUE(lines.ends_with(L"\n21: \xFFFD\n… (+10)")) << WideToUtf8(lines);
  EXPECT_EQ(TextPlaceLines(text, {}, 0), L"");
}

// A linked sheet: its mark, then its "@charset", then the page's encoding,
// then as the user's other files.
TEST(HtmlPageEncoding, AStyleSheetIsReadByItsMarkItsCharsetRuleThenThePagesEncoding) {
  TestHome home;  // the ANSI code page 1251
  const std::wstring css = L"p { font-family: \"Шрифт\"; } p::before { content: \"Привет\"; }";
  const std::wstring koi8Rule = L"@charset \"koi8-r\";\n" + css;
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::int32_t> page;
    std::wstring text;
  } cases[] = {
      {"UTF-8 in a UTF-8 page", CodePageFileBytes(css, 65001), 65001, css},
      {"windows-1251 in a windows-1251 page", CodePageFileBytes(css, 1251), 1251, css},
      {"koi8-r in a koi8-r page", CodePageFileBytes(css, 20866), 20866, css},
      {"a mark in a koi8-r page", "\xEF\xBB\xBF" + CodePageFileBytes(css, 65001), 20866, css},
      {"its own rule in a UTF-8 page", CodePageFileBytes(koi8Rule, 20866), 65001, koi8Rule},
      {"UTF-8 in a page of no label", CodePageFileBytes(css, 65001), std::nullopt, css},
      {"ANSI in a page of no label", CodePageFileBytes(css, 1251), std::nullopt, css},
      // Bytes that are no UTF-8 in a UTF-8 page are not lost to replacement characters.
      {"ANSI in a UTF-8 page", CodePageFileBytes(css, 1251), 65001, css},
      // A rule not written exactly so names nothing.
      {"a loose rule", CodePageFileBytes(L"@charset 'koi8-r';" + css, 65001), std::nullopt,
       L"@charset 'koi8-r';" + css},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StyleSheetBytesToText(c.bytes, c.page), c.text);
  }
}

TEST(HtmlPageEncoding, ACharacterReferenceShowsOutsideStyleAndScriptElements) {
  const std::wstring page =
      L"<p>1</p><STYLE type=\"text/css\">2</style><styles>3</styles><script>4</SCRIPT>5<script src=x>6";
  const auto at = [&](wchar_t c) { return page.find(c); };
  const struct {
    std::vector<std::size_t> positions;
    bool show;
  } cases[] = {
      {{at(L'1')}, true},
      {{at(L'2')}, false},
      {{at(L'3')}, true},
      {{at(L'4')}, false},
      {{at(L'5')}, true},
      {{at(L'6')}, false},  // an element never closed runs to the end
      {{at(L'1'), at(L'3'), at(L'5')}, true},
      {{at(L'1'), at(L'5'), at(L'6')}, false},
      {{}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharacterReferencesShowAt(page, c.positions), c.show) << ::testing::PrintToString(c.positions);
  }
}

}  // namespace
}  // namespace vellamora::test
