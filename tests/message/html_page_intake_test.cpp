// Taking an HTML page into a folder, on real files: the page's files arrive or
// the intake says which did not, and a page's text is written in the charset
// that loading it reads it by.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "message/HtmlPageIntake.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;


TEST(HtmlPageIntake, ThePagesFilesArriveInTheFolder) {
  TestHome home;
  const fs::path site = home.Root() / "site";
  WriteFileBytes(site / "page.htm", "<img src=\"img/a.gif\"><link rel=\"stylesheet\" href=\"s.css\">");
  WriteFileBytes(site / "img" / "a.gif", "GIF");
  WriteFileBytes(site / "s.css", "p {}");
  const fs::path docs = home.Root() / "docs";
  fs::create_directories(docs);
  std::wstring loaded, error;
  ASSERT_TRUE(TakeInHtmlPage(WidePath(site / "page.htm"), WidePath(docs), loaded, error)) << WideToUtf8(error);
  EXPECT_EQ(loaded, L"<img src=\"img/a.gif\"><link rel=\"stylesheet\" href=\"s.css\">");
  EXPECT_EQ(ReadFileBytes(docs / "img" / "a.gif"), "GIF");
  EXPECT_EQ(ReadFileBytes(docs / "s.css"), "p {}");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A page that names a file as the project names one of its own is refused
// before anything is copied: the project's file stays as it was.
TEST(HtmlPageIntake, APageNamingAFileTheProjectKeepsIsRefusedAndCopiesNothing) {
  struct Case {
    const char* tag;
    const char* file;  // in the page's folder
  } const cases[] = {
      {"<script src=\"table.lst\"></script>", "table.lst"},
      {"<img src=\"./password.ps\">", "password.ps"},
      {"<img src=\"img/../message.htm\">", "message.htm"},
      {"<link rel=\"stylesheet\" href=\"MainScript.TXT\">", "MainScript.TXT"},
      {"<img src=\"Mail.In/Body/1.txt\">", "Mail.In/Body/1.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    TestHome home;
    const fs::path site = home.Root() / "site";
    WriteFileBytes(site / "page.htm", std::string("<img src=\"a.gif\">") + c.tag);
    WriteFileBytes(site / "a.gif", "GIF");
    WriteFileBytes(site / "img" / "x", "");
    WriteFileBytes(site / c.file, "the page's file");
    const fs::path docs = home.Root() / "docs";
    WriteFileBytes(docs / c.file, "the project's own");
    std::wstring loaded = L"unchanged", error;
    EXPECT_FALSE(TakeInHtmlPage(WidePath(site / "page.htm"), WidePath(docs), loaded, error));
    EXPECT_NE(error.find(L"page.htm"), std::wstring::npos) << WideToUtf8(error);
    EXPECT_NE(error.find(Utf8ToWide(fs::path(c.file).filename().string())), std::wstring::npos) << WideToUtf8(error);
    EXPECT_EQ(ReadFileBytes(docs / c.file), "the project's own");
    EXPECT_FALSE(fs::exists(docs / "a.gif"));
    EXPECT_EQ(loaded, L"unchanged");
  }
  // A name that only resembles one is taken in as any other.
  TestHome home;
  const fs::path site = home.Root() / "site";
  WriteFileBytes(site / "page.htm", "<script src=\"js/table.lst\"></script><img src=\"table.lst.gif\">");
  WriteFileBytes(site / "js" / "table.lst", "script");
  WriteFileBytes(site / "table.lst.gif", "GIF");
  const fs::path docs = home.Root() / "docs";
  fs::create_directories(docs);
  std::wstring loaded, error;
  ASSERT_TRUE(TakeInHtmlPage(WidePath(site / "page.htm"), WidePath(docs), loaded, error)) << WideToUtf8(error);
  EXPECT_EQ(ReadFileBytes(docs / "js" / "table.lst"), "script");
  EXPECT_EQ(ReadFileBytes(docs / "table.lst.gif"), "GIF");
}

TEST(HtmlPageIntake, AFileThatDoesNotArriveOrAPageThatCannotBeReadFailsWithItsName) {
  TestHome home;
  const fs::path site = home.Root() / "site";
  WriteFileBytes(site / "page.htm", "<img src=\"img/a.gif\">");
  WriteFileBytes(site / "img" / "a.gif", "GIF");
  const fs::path docs = home.Root() / "docs";
  fs::create_directories(docs / "img" / "a.gif");  // a folder where the picture would go
  std::wstring loaded = L"unchanged", error;
  EXPECT_FALSE(TakeInHtmlPage(WidePath(site / "page.htm"), WidePath(docs), loaded, error));
  EXPECT_NE(error.find(L"img/a.gif"), std::wstring::npos) << WideToUtf8(error);
  EXPECT_EQ(loaded, L"unchanged");

  error.clear();
  EXPECT_FALSE(TakeInHtmlPage(WidePath(site / "gone.htm"), WidePath(docs), loaded, error));
  EXPECT_NE(error.find(L"gone.htm"), std::wstring::npos) << WideToUtf8(error);
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// Whatever the page names, writing its loaded text and loading the file again gives the same text.
TEST(HtmlPageIntake, APageIsWrittenInTheCharsetItIsLoadedBy) {
  TestHome home;  // the ANSI code page 1251
  const std::wstring body = L"<p>Привет, мир</p>";
  struct Case {
    const wchar_t* meta;
    int codePage;  // what the file holds
    int written;   // what writing the loaded text gives
  };
  const Case cases[] = {
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", 20866, 20866},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">", 1251, 1251},
      {L"<meta charset=\"koi8-r\">", 20866, 20866},
      {L"", 1251, 1251},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", 65001, 65001},
      {L"<meta charset=\"utf-8\">", 65001, 65001},
      // A UTF-16 label in a page read as ASCII means UTF-8, as browsers read
      // it; bytes that are no UTF-8 are read as the ANSI text they are, and
      // written as the UTF-8 the label names.
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-16\">", 1251, 65001},
      // A label of no encoding, and one this system has no converter for,
      // leave the ANSI code page: the last must not load as an empty message.
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-no-such-charset\">", 1251, 1251},
      {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-iscii-de\">", 1251, 1251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.meta));
    const std::string bytes = CodePageFileBytes(c.meta + body, c.codePage);
    const fs::path page = home.Root() / "page.htm";
    WriteFileBytes(page, bytes);
    const std::wstring loaded = LoadHtmlPage(WidePath(page));
    EXPECT_EQ(loaded, c.meta + body);
    EXPECT_EQ(HtmlPageBytes(loaded), CodePageFileBytes(c.meta + body, c.written));
    WriteFileBytes(page, HtmlPageBytes(loaded));
    EXPECT_EQ(LoadHtmlPage(WidePath(page)), loaded);
  }
  // A text the page's encoding (or the ANSI code page) would not give back is
  // kept: the page is written in UTF-8 after the byte-order mark, which
  // loading reads before the meta tag.
  for (const std::wstring text :
       {L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">€ 100 ₽",
        L"<p>100 ₽, 日本語</p>",
        // In windows-1251 these letters are the mark's bytes, which loading would take for the mark,
        L"п»ї<p>Привет</p>",
        // and these the bytes of UTF-8 "С", which loading would take for UTF-8.
        L"<p>РЎ</p>"}) {
    SCOPED_TRACE(WideToUtf8(text));
    const std::string bytes = HtmlPageBytes(text);
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" + WideToUtf8(text));
    const fs::path page = home.Root() / "whole.htm";
    WriteFileBytes(page, bytes);
    EXPECT_EQ(LoadHtmlPage(WidePath(page)), text);
  }
  // A UTF-8 page holds every character: no mark.
  const std::wstring utf8 = L"<meta charset=\"utf-8\"><p>100 ₽, 日本語</p>";
  EXPECT_EQ(HtmlPageBytes(utf8), WideToUtf8(utf8));
  EXPECT_EQ(LoadHtmlPage(WidePath(home.Root() / "missing.htm")), L"");
  WriteFileBytes(home.Root() / "empty.htm", "");
  EXPECT_EQ(LoadHtmlPage(WidePath(home.Root() / "empty.htm")), L"");
  EXPECT_EQ(home.Notifications().Count(), 0u);
}

// A page read by its byte-order mark is written after the mark again,
// whatever its meta tag still says, so that it and the style sheets it links
// read as they did; one read by its label is written in that label's charset.
TEST(HtmlPageIntake, APageReadByItsMarkIsWrittenWithIt) {
  TestHome home;  // the ANSI code page 1251
  const std::wstring text = L"<meta charset=\"windows-1251\"><p>Привет</p>";
  const fs::path marked = home.Root() / "marked.htm", plain = home.Root() / "plain.htm";
  WriteFileBytes(marked, "\xEF\xBB\xBF" + WideToUtf8(text));
  WriteFileBytes(plain, CodePageFileBytes(text, 1251));
  for (const fs::path& page : {marked, plain}) EXPECT_EQ(LoadHtmlPage(WidePath(page)), text);
  EXPECT_EQ(HtmlPageBytesAsReadFrom(text, WidePath(marked)), "\xEF\xBB\xBF" + WideToUtf8(text));
  EXPECT_EQ(HtmlPageBytesAsReadFrom(text, WidePath(plain)), CodePageFileBytes(text, 1251));
  EXPECT_EQ(HtmlPageBytesAsReadFrom(text, L""), CodePageFileBytes(text, 1251));
  EXPECT_EQ(HtmlPageBytesAsReadFrom(text, WidePath(home.Root() / "gone.htm")), CodePageFileBytes(text, 1251));
}

// A UTF-8 page with a stray byte loads as a browser shows it and says where;
// its text is written as read, which loads again whole, and the page file it
// came from is left as it was.
TEST(HtmlPageIntake, APageWithAStrayByteLoadsWithItsPlaceAndIsWrittenAsRead) {
  TestHome home;
  const std::string bytes = WideToUtf8(L"<meta charset=\"utf-8\">\n<p>Здравствуйте, ") + "Caf\xE9</p>";
  const fs::path page = home.Root() / "site" / "page.htm";
  WriteFileBytes(page, bytes);
  const LoadedHtmlPage loaded = LoadHtmlPageAsRead(WidePath(page));
  const std::wstring text = L"<meta charset=\"utf-8\">\n<p>Здравствуйте, Caf\xFFFD</p>";
  EXPECT_EQ(loaded.text, text);
  EXPECT_EQ(loaded.unreadablePlaces, L"2: <p>Здравствуйте, Caf\xFFFD</p>");

  const fs::path docs = home.Root() / "docs";
  fs::create_directories(docs);
  std::wstring takenIn, error;
  ASSERT_TRUE(TakeInHtmlPage(WidePath(page), WidePath(docs), takenIn, error)) << WideToUtf8(error);
  EXPECT_EQ(takenIn, text);
  const std::string written = HtmlPageBytesAsReadFrom(takenIn, WidePath(page));
  EXPECT_EQ(written, WideToUtf8(text));
  WriteFileBytes(docs / "message.htm", written);
  const LoadedHtmlPage again = LoadHtmlPageAsRead(WidePath(docs / "message.htm"));
  EXPECT_EQ(again.text, text);
  EXPECT_EQ(again.unreadablePlaces, L"");
  EXPECT_EQ(ReadFileBytes(page), bytes);
}

}  // namespace
}  // namespace vellamora::test
