// Text files a user brings: UTF-8 with or without its byte-order mark, UTF-16
// or UTF-32 with theirs, else the ANSI code page (windows-1251 here).
#include <gtest/gtest.h>

#include <string>

#include "foundation/AnsiText.h"
#include "foundation/ProgramTexts.h"
#include "foundation/UserTextFiles.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool validUtf8;
  std::int32_t codePage;
  std::wstring text;  // for the ANSI cases: as the ANSI code page reads the bytes
};

const Case kCases[] = {
    {"UTF-8 with a mark", "\xEF\xBB\xBF\xD0\x98\xD0\xBC\xD1\x8F;Name", true, kUtf8CodePage, L"Имя;Name"},
    {"UTF-8 without a mark", "\xD0\x98\xD0\xBC\xD1\x8F;Zo\xC3\xAB", true, kUtf8CodePage, L"Имя;Zoë"},
    {"a mark before plain ASCII", "\xEF\xBB\xBFName", true, kUtf8CodePage, L"Name"},
    {"a mark alone", "\xEF\xBB\xBF", true, kUtf8CodePage, L""},
    {"windows-1251", "\xC8\xEC\xFF;Name", false, 0, L"Имя;Name"},
    {"windows-1251 that starts as UTF-8 would", "\xD0\xE0\xE7", false, 0, L"Раз"},
    {"plain ASCII", "Name;EMail\r\n", true, 0, L"Name;EMail\r\n"},
    {"empty", "", true, 0, L""},
    {"an overlong form", "\xC0\xAF", false, 0, L""},
    {"a surrogate", "\xED\xA0\x80", false, 0, L""},
    {"a cut sequence", "\xD0\x98\xD0", false, 0, L""},
    {"past U+10FFFF", "\xF4\x90\x80\x80", false, 0, L""},
};

// Text saved in UTF-16 with its mark, as a spreadsheet saves "Unicode text",
// or in UTF-32 with its mark (whose little-endian mark begins as UTF-16's).
TEST(UserTextFiles, AUtf16OrUtf32FileIsReadByItsMark) {
  const std::wstring text = L"Имя\tCity\r\nCarl Øster\tİstanbul \U0001F600\r\n";
  const struct {
    const char* name;
    std::string bytes;
  } marked[] = {
      {"UTF-16LE", vellamora::test::Utf16FileBytes(text)},
      {"UTF-16BE", vellamora::test::Utf16FileBytes(text, true)},
      {"UTF-32LE", vellamora::test::Utf32FileBytes(text)},
      {"UTF-32BE", vellamora::test::Utf32FileBytes(text, true)},
  };
  for (const auto& [name, bytes] : marked) {
    SCOPED_TRACE(name);
    EXPECT_EQ(UserTextToWide(bytes), text);
    EXPECT_EQ(UnicodeTextAsUtf8(bytes), std::string(kUtf8Mark) + WideToUtf8(text));
    EXPECT_FALSE(RefusedAsUserText(bytes));
    // A unit cut off at the end is no character.
    EXPECT_EQ(UserTextToWide(bytes + "A"), text + L"\xFFFD");
  }
  for (const Case& c : kCases) EXPECT_EQ(UnicodeTextAsUtf8(c.bytes), std::nullopt) << c.name;
}

// A file with a NUL byte and neither mark is UTF-16 or UTF-32 saved without
// its mark, or no text at all: it is refused with the file box, naming it,
// rather than read as values cut at every NUL.
TEST(UserTextFiles, AFileWithNulBytesAndNoUnicodeMarkIsRefused) {
  using namespace std::string_literals;
  TestHome home;
  const std::wstring text = L"Name;EMail\r\nAnn;a@example.org\r\n";
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"UTF-16LE without its mark", vellamora::test::Utf16FileBytes(text).substr(2)},
      {"UTF-16BE without its mark", vellamora::test::Utf16FileBytes(text, true).substr(2)},
      {"UTF-32LE without its mark", vellamora::test::Utf32FileBytes(text).substr(4)},
      {"UTF-32BE without its mark", vellamora::test::Utf32FileBytes(text, true).substr(4)},
      {"a NUL in UTF-8 after its mark", "\xEF\xBB\xBFName\0;EMail"s},
      {"a NUL at the end of ANSI text", "Name;EMail\r\n\0"s},
  };
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(RefusedAsUserText(bytes));
    const auto file = home.Root() / (std::string(name) + ".txt");
    WriteFileBytes(file, bytes);
    const std::size_t before = home.Notifications().Count();
    EXPECT_EQ(ReadUserTextFile(Utf8ToWide(file.string())), std::nullopt);
    ASSERT_EQ(home.Notifications().Count(), before + 1);
    const auto box = home.Notifications().Messages().back();
    EXPECT_EQ(box.text, NotUserTextMessage(Utf8ToWide(file.string())));
    EXPECT_NE(box.text.find(Utf8ToWide(file.string())), std::wstring::npos);
    EXPECT_EQ(box.caption, FileErrorCaption());
  }
  for (const Case& c : kCases) EXPECT_FALSE(RefusedAsUserText(c.bytes)) << c.name;
}

}  // namespace

TEST(UserTextFiles, TheBytesChooseTheirCodePage) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.validUtf8);
    EXPECT_EQ(UserTextCodePage(c.bytes), c.codePage);
    const std::wstring expected = c.text.empty() && c.codePage == 0 ? AnsiToWideText(c.bytes) : c.text;
    EXPECT_EQ(UserTextToWide(c.bytes), expected);
  }
}

TEST(UserTextFiles, AFileIsReadWholeOrNotAtAll) {
  TestHome home;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto file = home.Root() / "text.txt";
    WriteFileBytes(file, c.bytes);
    EXPECT_EQ(ReadUserTextFile(Utf8ToWide(file.string())), UserTextToWide(c.bytes));
  }
  EXPECT_EQ(home.Notifications().Count(), 0u);
  // A file that is not there: the file layer says so once, and nothing comes back.
  EXPECT_EQ(ReadUserTextFile(Utf8ToWide((home.Root() / "missing.txt").string())), std::nullopt);
  EXPECT_EQ(home.Notifications().Count(), 1u);
}
