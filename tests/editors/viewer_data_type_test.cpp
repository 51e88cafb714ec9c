// Which handler a file is shown with, and which message files are HTML pages.
#include <gtest/gtest.h>

#include <string>

#include "editors/HtmlDocument.h"
#include "editors/ViewerDataType.h"
#include "platform/Utf8.h"
#include "support/PageEncodingLabels.h"
#include "support/TestHome.h"

using namespace vellamora;

namespace {
// The text in UTF-16 after its byte-order mark.
std::string Utf16Page(const std::wstring& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const wchar_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::string Head(std::size_t size, std::size_t controlBytes) {
  std::string bytes(size, 'x');
  for (std::size_t i = 0; i < controlBytes; ++i) bytes[size - 1 - i] = static_cast<char>(i % 2 ? 1 : 200);
  return bytes;
}
}  // namespace

TEST(ViewerDataType, JudgesTheFirstBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    ViewerDataType type;
    int skip;
  };
  const Case cases[] = {
      {"250 of 500 outside the text range", Head(500, 250), kAsciiData, 0},
      {"251 of 500", Head(500, 251), kBinaryData, 0},
      {"3 of 7", Head(7, 3), kAsciiData, 0},
      {"4 of 7", Head(7, 4), kBinaryData, 0},
      {"only the first 500 bytes count", Head(500, 0) + std::string(2000, '\x01'), kAsciiData, 0},
      {"white space is text", "a\tb\r\n\v\f c", kAsciiData, 0},
      {"little-endian mark", std::string("\xFF\xFE", 2) + "a", kUnicodeData, 2},
      {"big-endian mark", std::string("\xFE\xFF", 2) + "a", kBigEndianUnicodeData, 2},
      {"one byte", "\xFF", kBinaryData, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t skip = -1;
    EXPECT_EQ(DetectDataType(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                             static_cast<std::uint32_t>(c.bytes.size()), &skip),
              c.type);
    EXPECT_EQ(skip, c.skip);
  }
}

TEST(HtmlDocument, TellsPagesFromOtherText) {
  struct Case {
    const char* text;
    bool html;
  };
  const Case cases[] = {
      {"<html><head></head><body></body></html>", true},
      // Capitals, a missing head and a head after the body: shown as text.
      {"<HTML><HEAD><TITLE>x</TITLE></HEAD><BODY>hi</BODY></HTML>", false},
      {"<html><body>no head</body></html>", false},
      {"<html><body></body><head></head></html>", false},
      {"<html lang=\"ru\"><head><meta charset=\"utf-8\"></head><body class=\"a\">x</body></html>\r\n", true},
      {"<html><head><body></body></html>", false},  // head never closed before the body
      {"<html><head></head><body></body>", false},
      {"</html><html><head></head><body></body>", false},
      {"plain text about <html> tags", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LooksLikeHtmlDocument(c.text), c.html);
  }
  // Text after a zero byte is not looked at.
  EXPECT_FALSE(LooksLikeHtmlDocument(std::string("<html><body>\0</body></html>", 27)));
}

TEST(HtmlDocument, ReadsTheFile) {
  test::TestHome home;
  const std::wstring page = L"<html><head></head><body>x</body></html>";
  test::WriteFileBytes(home.Root() / "m.htm", WideToUtf8(page));
  test::WriteFileBytes(home.Root() / "m.txt", "Subject: x\r\n\r\nbody");
  // A page in UTF-16, as its byte-order mark says, is a page too.
  test::WriteFileBytes(home.Root() / "le.htm", Utf16Page(page, false));
  test::WriteFileBytes(home.Root() / "be.htm", Utf16Page(page, true));
  EXPECT_TRUE(IsHtmlDocument((home.Root() / "m.htm").string()));
  EXPECT_TRUE(IsHtmlDocument((home.Root() / "le.htm").string()));
  EXPECT_TRUE(IsHtmlDocument((home.Root() / "be.htm").string()));
  EXPECT_FALSE(IsHtmlDocument((home.Root() / "m.txt").string()));
  EXPECT_FALSE(IsHtmlDocument((home.Root() / "missing.htm").string()));
}

// The page is read as the HTML table import reads one (DecodeHtmlPage).
TEST(HtmlDocument, DecodesAPageByTheCharsetItsMetaTagNames) {
  struct Case {
    std::string bytes;
    std::wstring text;
  };
  const Case cases[] = {
      {"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"></head>\xD0\x96</html>",
       L"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"></head>\u0416</html>"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">\xF6",
       L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">\u0416"},
      // The short form of the meta tag, as the help pages and most pages now write it.
      {"<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>\xD0\x96</title>",
       L"<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>\u0416</title>"},
      {"<META CHARSET=KOI8-R>\xF6", L"<META CHARSET=KOI8-R>\u0416"},
      {"<meta name=\"author\" content=\"x\"><meta charset=' utf-8 '>\xD0\x96",
       L"<meta name=\"author\" content=\"x\"><meta charset=' utf-8 '>\u0416"},
      // No charset: UTF-8 when the bytes are, else the ANSI code page (windows-1251 here).
      {"<p>\xD0\x96</p>", L"<p>\u0416</p>"},
      {"<p>\xC6</p>", L"<p>\u0416</p>"},
      // A byte-order mark outranks the meta tag.
      {"\xEF\xBB\xBF<meta charset=\"windows-1251\"><p>\xD0\x96</p>", L"<meta charset=\"windows-1251\"><p>\u0416</p>"},
      {Utf16Page(L"<meta charset=\"koi8-r\"><p>\u0416</p>", false), L"<meta charset=\"koi8-r\"><p>\u0416</p>"},
      {Utf16Page(L"<p>\u0416</p>", true), L"<p>\u0416</p>"},
      // The first declaration counts: a later one, of either form, and one
      // inside a comment are no declarations.
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><meta charset=\"utf-8\">\xF6",
       L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><meta charset=\"utf-8\">\u0416"},
      {"<meta charset=\"koi8-r\"><meta charset=\"utf-8\">\xF6",
       L"<meta charset=\"koi8-r\"><meta charset=\"utf-8\">\u0416"},
      {"<!-- <meta charset=\"utf-8\"> --><meta charset=\"koi8-r\">\xF6",
       L"<!-- <meta charset=\"utf-8\"> --><meta charset=\"koi8-r\">\u0416"},
      {"<meta charset=\"koi8-r\"><!-- <meta charset=\"utf-8\"> -->\xF6",
       L"<meta charset=\"koi8-r\"><!-- <meta charset=\"utf-8\"> -->\u0416"},
      {"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlPageText(c.bytes), c.text) << c.bytes;
}

// A page's charset label is read as browsers read it, by the table import's
// rule: the file is a page, and its text is the text written.
TEST(HtmlDocument, ReadsThePagesCharsetLabelAsBrowsersDo) {
  test::TestHome home;
  int n = 0;
  for (const test::PageLabelCase& c : test::PageLabelCases()) {
    for (const bool contentTypeForm : {false, true}) {
      SCOPED_TRACE(std::string("[") + c.label + "] " + (contentTypeForm ? "Content-Type" : "charset"));
      const std::string bytes = test::PageOfLabelCase(c, contentTypeForm);
      const std::wstring text = HtmlPageText(bytes);
      EXPECT_NE(text.find(L"<td>" + std::wstring(c.text) + L"</td>"), std::wstring::npos) << WideToUtf8(text);
      const auto file = home.Root() / ("page" + std::to_string(n++) + ".htm");
      test::WriteFileBytes(file, bytes);
      EXPECT_TRUE(IsHtmlDocument(file.string()));
    }
  }
}

TEST(HtmlDocument, ThePolicyComesFirstWhereverThePageHidesItsHead) {
  const std::wstring policy = kLocalOnlyPolicy;
  struct Case {
    std::wstring page;
    std::size_t at;
  };
  const Case cases[] = {
      {L"<html><head></head><body></body></html>", 0},
      {L"<!-- <head> --><html><head></head></html>", 0},
      {L"  <!DOCTYPE html>\r\n<html><head></head></html>", 17},
      {L"<!doctype HTML><body>x</body>", 15},
      {L"just text", 0},
  };
  for (const Case& c : cases) {
    const std::wstring shown = WithoutRemoteContent(c.page);
    EXPECT_EQ(shown.find(policy), c.at) << std::string(c.page.begin(), c.page.end());
    EXPECT_EQ(shown.size(), c.page.size() + policy.size());
  }
  EXPECT_NE(policy.find(L"default-src 'none'"), std::wstring::npos);
  EXPECT_EQ(policy.find(L"http:"), std::wstring::npos) << "no remote source is allowed";
  EXPECT_EQ(policy.find(L"https:"), std::wstring::npos);
}
