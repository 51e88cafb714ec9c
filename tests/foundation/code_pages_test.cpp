#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "foundation/CodePages.h"
#include "platform/CodePageConversion.h"
#include "platform/IconvHandle.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;

namespace {

const wchar_t kPrivet[] = L"\u041f\u0440\u0438\u0432\u0435\u0442";  // a six-letter Cyrillic word
const char kPrivetUtf8[] = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

// Text whose characters are the given bytes read in windows-1251, as a page
// read in the wrong charset arrives.
std::wstring ReadAs1251(const std::string& bytes) {
  std::wstring text;
  EXPECT_TRUE(CodePageToWide(bytes, 1251, text));
  return text;
}

const wchar_t kAnsiKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";

}  // namespace

TEST(CharsetToCodePage, NamesInAnyLetterCase) {
  struct Case {
    const char* name;
    std::int32_t codePage;
  };
  const Case cases[] = {
      // clang-format off
      {"UTF-8", 65001},       {"utf-8", 65001},       {"uTf8", 65001},   {"WINDOWS-1251", 1251},
      {"EUC-JP", 51932},      {"euc-jp", 51932},      {"iso-2022-jp", 50220},
      {"csISO2022JP", 50221}, {"IBM037", 37},         {"x-cp20936", 20936},
      {"KOI8-R", 20866},      {"latin1", 0},          {"", 0},           {"utf-8 ", 0},
      {nullptr, 0},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetToCodePage(c.name), c.codePage) << (c.name ? c.name : "null");
}

TEST(CodePageToCharset, ThePreferredNameAndItsWayBack) {
  struct Case {
    std::int32_t codePage;
    const char* name;
  };
  const Case cases[] = {
      // clang-format off
      {1251, "windows-1251"}, {65001, "utf-8"}, {866, "cp866"},       {20866, "koi8-r"},
      {28591, "iso-8859-1"},  {50220, "iso-2022-jp"}, {0, nullptr}, {28600, nullptr},
      {-1, nullptr},
      // clang-format on
  };
  for (const auto& c : cases) {
    const char* name = CodePageToCharset(c.codePage);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << c.codePage;
    } else {
      ASSERT_NE(name, nullptr) << c.codePage;
      EXPECT_STREQ(name, c.name);
    }
  }
  for (const auto& entry : CharsetTable())
    EXPECT_EQ(CharsetToCodePage(CodePageToCharset(entry.codePage)), entry.codePage) << entry.name;
}

// Every charset of the table either converts a sample both ways or, where this
// system has no converter, gives the empty text the conversions promise.
TEST(CharsetToCodePage, EveryCharsetConvertsOrFailsToAnEmptyText) {
  const std::set<std::int32_t> unconvertible = {720,   10001, 10002, 10003, 10004, 10005, 10006, 10008, 10010,
                                                10021, 10081, 10082, 20000, 20001, 20002, 20003, 20004, 20005,
                                                20833, 20838, 20924, 29001, 52936, 57002, 57003, 57004, 57005,
                                                57006, 57007, 57008, 57009, 57010, 57011};
  const std::wstring sample = L"AZ1";  // some EBCDIC pages have no lower case
  ASSERT_EQ(CharsetTable().size(), 138u);
  for (const auto& entry : CharsetTable()) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(CharsetToCodePage(entry.name), entry.codePage);
    std::unique_ptr<char[]> narrow(WideToMultiByteAlloc(sample.c_str(), 0, entry.codePage));
    ASSERT_TRUE(narrow);
    std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc("AZ1", 0, entry.codePage));
    ASSERT_TRUE(wide);
    if (unconvertible.count(entry.codePage)) {
      EXPECT_EQ(std::memcmp(narrow.get(), "\0\0\0\0\0", 5), 0);
      EXPECT_EQ(std::wstring(wide.get()), L"");
      continue;
    }
    std::string bytes;
    ASSERT_TRUE(WideToCodePage(sample, entry.codePage, bytes));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(std::memcmp(narrow.get(), bytes.data(), bytes.size()), 0);
    std::wstring back;
    ASSERT_TRUE(CodePageToWide(bytes, entry.codePage, back));
    EXPECT_EQ(back, sample);
  }
}

TEST(WideToMultiByteAlloc, CountsCodePagesAndEmptyTexts) {
  TestHome home;
  EXPECT_EQ(WideToMultiByteAlloc(nullptr, 0, 0), nullptr);
  EXPECT_EQ(WideToMultiByteAlloc(L"", 0, 0), nullptr);

  std::unique_ptr<char[]> ab(WideToMultiByteAlloc(L"abc", 2, 0));
  EXPECT_EQ(std::memcmp(ab.get(), "ab\0\0", 4), 0);

  std::unique_ptr<char[]> utf8(WideToMultiByteAlloc(kPrivet, 0, 65001));
  EXPECT_EQ(std::memcmp(utf8.get(), kPrivetUtf8, 12), 0);  // longer in bytes than in characters
  EXPECT_EQ(utf8[12], '\0');
  EXPECT_EQ(utf8[13], '\0');

  std::unique_ptr<char[]> ansi(WideToMultiByteAlloc(kPrivet, 0, 0));  // the ANSI page is 1251 here
  EXPECT_STREQ(ansi.get(), "\xCF\xF0\xE8\xE2\xE5\xF2");

  std::unique_ptr<char[]> missing(WideToMultiByteAlloc(L"a\u65e5b", 0, 1251));
  EXPECT_STREQ(missing.get(), "a?b");
}

TEST(MultiByteToWideAlloc, CountsCodePagesAndBrokenBytes) {
  TestHome home;
  EXPECT_EQ(MultiByteToWideAlloc(nullptr, 0, 0), nullptr);
  struct Case {
    const char* text;
    std::int32_t count;
    std::int32_t codePage;
    std::wstring expected;
  };
  const Case cases[] = {
      {"", 0, 0, L""},
      {"\xCF\xF0\xE8", 0, 0, L"\u041f\u0440\u0438"},
      {"\xCF\xF0\xE8", 2, 1251, L"\u041f\u0440"},
      {kPrivetUtf8, 0, 65001, kPrivet},
      {"a\xFF"
       "b",
       0, 65001,
       L"a\xFFFD"
       L"b"},
      {"\xF0\xD2\xC9", 0, 20866, L"\u041f\u0440\u0438"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(c.text, c.count, c.codePage));
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::wstring(wide.get()), c.expected) << c.text;
  }
}

// The single-byte Windows pages have holes (0x98 in 1251, 0x81 in 1252): such
// bytes survive a round trip, as "И" (D0 98 in UTF-8) read in 1251 must.
TEST(MultiByteToWideAlloc, EveryByteOfTheWindowsPagesSurvivesARoundTrip) {
  for (std::int32_t codePage : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    for (int b = 1; b < 256; ++b) {
      const char byte[2] = {static_cast<char>(b), 0};
      std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(byte, 0, codePage));
      std::unique_ptr<char[]> back(WideToMultiByteAlloc(wide.get(), 0, codePage));
      EXPECT_STREQ(back.get(), byte) << codePage << " byte " << b;
    }
  }
}

TEST(WideToAnsiInPlace, WritesTheTextAndOneZero) {
  TestHome home;
  const std::wstring text(200, L'\u0416');
  char storage[210];
  std::memset(storage, 'x', sizeof storage);
  char* buffer = storage;
  EXPECT_TRUE(WideToAnsiInPlace(text.c_str(), &buffer));
  EXPECT_EQ(std::string(storage, 200), std::string(200, '\xC6'));
  EXPECT_EQ(storage[200], '\0');
  EXPECT_EQ(storage[201], 'x');

  wchar_t wide[8];
  wchar_t* wideBuffer = wide;
  std::wmemset(wide, L'x', 8);
  EXPECT_TRUE(AnsiToWideInPlace("\xCF\xF0\xE8", &wideBuffer));
  EXPECT_EQ(std::wstring(wide), L"\u041f\u0440\u0438");
  EXPECT_EQ(wide[4], L'x');
}

TEST(WideToAnsiInPlace, BadPointersThrow) {
  TestHome home;
  char storage[4];
  char* buffer = storage;
  char* nullBuffer = nullptr;
  wchar_t wide[4];
  wchar_t* wideBuffer = wide;
  EXPECT_THROW(WideToAnsiInPlace(nullptr, &buffer), std::bad_alloc);
  EXPECT_THROW(WideToAnsiInPlace(L"a", nullptr), std::bad_alloc);
  EXPECT_THROW(WideToAnsiInPlace(L"a", &nullBuffer), std::bad_alloc);
  EXPECT_THROW(AnsiToWideInPlace(nullptr, &wideBuffer), std::bad_alloc);
  EXPECT_THROW(AnsiToWideInPlace("a", nullptr), std::bad_alloc);
}

TEST(GetAnsiCodePage, ReadsTheLeadingDigitsOfTheSetting) {
  struct Case {
    std::optional<ConfigValue> value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {ConfigValue::String(L"1251"), 1251},
      {ConfigValue::String(L"65001"), 65001},
      {ConfigValue::String(L"866 (OEM)"), 866},
      {ConfigValue::String(L"none"), 0},
      {std::nullopt, 1251},  // nothing on this system sets it
      {ConfigValue::Dword(1252), 1251},
  };
  for (const auto& c : cases) {
    TestHome home;
    if (c.value) home.Registry().WriteValue(Hive::LocalMachine, kAnsiKey, L"ACP", *c.value);
    EXPECT_EQ(GetAnsiCodePage(), c.expected) << (c.value ? c.value->number : 0u);
  }
}

TEST(RecodeText, MisreadUtf8BecomesTheTextItEncodes) {
  struct Case {
    std::string bytes;
    std::wstring expected;
  };
  const Case cases[] = {
      {kPrivetUtf8, kPrivet},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", L"\u0418\u0432\u0430\u043d"},  // the capital I is D0 98
      {"plain ascii", L"plain ascii"},
      {"", L""},
  };
  for (const auto& c : cases) {
    wchar_t source[] = L"utf-8";
    wchar_t target[] = L"windows-1251";
    const std::wstring misread = ReadAs1251(c.bytes);
    std::unique_ptr<wchar_t[]> recoded(RecodeText(misread.c_str(), source, target, 0));
    ASSERT_TRUE(recoded);
    EXPECT_EQ(std::wstring(recoded.get()), c.expected);
    EXPECT_EQ(std::wstring(source), L"UTF-8");
    EXPECT_EQ(std::wstring(target), L"windows-1251");
  }
}

// A broken byte in the middle of a page no longer cuts the page off there.
TEST(RecodeText, BrokenBytesBecomeQuestionMarksAndTheRestIsKept) {
  wchar_t source[] = L"UTF8";
  wchar_t target[] = L"WINDOWS-1251";
  const std::wstring misread = ReadAs1251(std::string("\xD0\x9F\xD1\x80") + "\xFF" + "\xD0\xB8 ok");
  std::unique_ptr<wchar_t[]> recoded(RecodeText(misread.c_str(), source, target, 0));
  EXPECT_EQ(std::wstring(recoded.get()), L"\u041f\u0440?\u0438 ok");
  EXPECT_EQ(std::wstring(target), L"windows-1251");
}

TEST(RecodeText, CountsAndOtherCharsets) {
  wchar_t koi[] = L"koi8-r";
  wchar_t target[] = L"windows-1251";
  const std::wstring misread = ReadAs1251("\xF0\xD2\xC9\xD7\xC5\xD4");  // KOI8-R bytes
  std::unique_ptr<wchar_t[]> recoded(RecodeText(misread.c_str(), koi, target, 0));
  EXPECT_EQ(std::wstring(recoded.get()), kPrivet);
  std::unique_ptr<wchar_t[]> firstThree(RecodeText(misread.c_str(), koi, target, 3));
  EXPECT_EQ(std::wstring(firstThree.get()), L"\u041f\u0440\u0438");

  wchar_t unknown[] = L"no-such-charset";
  std::unique_ptr<wchar_t[]> unchanged(RecodeText(L"abc", unknown, target, 0));
  EXPECT_EQ(std::wstring(unchanged.get()), L"abc");
}

namespace {

std::string Convert(vellamora::IconvHandle& converter, std::string input) {
  std::string output(64, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
  output.resize(output.size() - outLeft);
  return output;
}

}  // namespace

TEST(IconvHandle, AConverterUsedBeforeStartsTheNextHolderInItsFirstState) {
  {
    vellamora::IconvHandle first("UTF-8", "ISO-2022-JP");
    ASSERT_TRUE(first.IsOpen());
    // Switched to the two-byte set and left there.
    EXPECT_EQ(Convert(first, "\x1b$B"), "");
    EXPECT_NE(Convert(first, "AB"), "AB");
  }
  vellamora::IconvHandle second("UTF-8", "ISO-2022-JP");
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(Convert(second, "AB"), "AB");
  // Two holders of the same pair at once each have a converter of their own.
  vellamora::IconvHandle third("UTF-8", "ISO-2022-JP");
  EXPECT_NE(third.Get(), second.Get());
  EXPECT_EQ(Convert(third, "\x1b$B"), "");
  EXPECT_EQ(Convert(second, "CD"), "CD");
}

// Whole texts in the single-byte Windows pages against glibc's converter
// itself: every defined byte as the converter reads it and back, and a text
// mixing characters the page holds with ones it lacks gives "?" for exactly
// those, everywhere in the text, the rest as the converter writes it. (1255
// and 1258 join a letter and its accent, so a byte alone is no oracle there;
// the next test takes them.)
TEST(CodePageConversion, WholeTextsInTheWindowsPagesAsTheConverterGivesThem) {
  for (std::int32_t codePage : {874, 1250, 1251, 1252, 1253, 1254, 1256, 1257}) {
    const std::string name(IconvNameForCodePage(codePage));
    IconvHandle toWide("WCHAR_T", name);
    IconvHandle toPage(name, "WCHAR_T");
    ASSERT_TRUE(toWide.IsOpen() && toPage.IsOpen()) << codePage;
    std::string bytes;
    std::wstring expected;
    for (int b = 0; b < 256; ++b) {
      std::string one(1, static_cast<char>(b));
      wchar_t wide = 0;
      char* in = one.data();
      std::size_t inLeft = 1;
      char* out = reinterpret_cast<char*>(&wide);
      std::size_t outLeft = sizeof wide;
      if (iconv(toWide.Get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) continue;
      bytes += one;
      expected += wide;
    }
    std::wstring wide;
    ASSERT_TRUE(CodePageToWide(bytes, codePage, wide));
    EXPECT_EQ(wide, expected) << codePage;
    std::string back;
    ASSERT_TRUE(WideToCodePage(wide, codePage, back));
    EXPECT_EQ(back, bytes) << codePage;

    // U+65E5 and U+1F600 are in none of these pages.
    const std::wstring mixed = L"\u65e5" + wide.substr(1, 40) + L"\U0001F600" + wide.substr(200) + L"\u65e5";
    const std::string mixedBytes = "?" + bytes.substr(1, 40) + "?" + bytes.substr(200) + "?";
    ASSERT_TRUE(WideToCodePage(mixed, codePage, back));
    EXPECT_EQ(back, mixedBytes) << codePage;
    std::vector<std::size_t> missing;
    ASSERT_TRUE(CharactersNotInCodePage(mixed, codePage, missing));
    EXPECT_EQ(missing, (std::vector<std::size_t>{0, 41, mixed.size() - 1})) << codePage;
    ASSERT_TRUE(CharactersNotInCodePage(wide, codePage, missing));
    EXPECT_TRUE(missing.empty()) << codePage;
  }
}

// In the pages whose converters join a letter and the accent after it, the
// pair comes out as the one character, and goes back as the two bytes.
TEST(CodePageConversion, ALetterAndItsAccentJoinIn1255And1258) {
  struct Case {
    std::int32_t codePage;
    std::string bytes;
    std::wstring wide;
  };
  const Case cases[] = {
      {1258,
       "A\xDE"
       "b",
       L"\u00C3b"},  // A and the combining tilde
      {1255,
       "\xF9\xD1"
       "a",
       L"\uFB2Aa"},  // shin and the shin dot
  };
  for (const Case& c : cases) {
    std::wstring wide;
    ASSERT_TRUE(CodePageToWide(c.bytes, c.codePage, wide));
    EXPECT_EQ(wide, c.wide) << c.codePage;
    std::string back;
    ASSERT_TRUE(WideToCodePage(c.wide, c.codePage, back));
    EXPECT_EQ(back, c.bytes) << c.codePage;
  }
}

// A unit UTF-16 or UTF-32 refuses (a lone surrogate, a value past U+10FFFF)
// reads as one U+FFFD and the text goes on at the next unit, little- and
// big-endian: every character after it is read as written, also when it
// ends the text. A unit cut off at the end is one U+FFFD too.
TEST(CodePageConversion, ABadUtf16OrUtf32UnitIsOneReplacementAndTheRestIsRead) {
  struct Case {
    const char* name;
    int unitBytes;
    std::vector<char32_t> units;
    std::wstring text;
  };
  const Case cases[] = {
      {"a lone high surrogate", 2, {'A', 0xD800, ';', 'a', '@', 0x0418}, L"A\uFFFD;a@\u0418"},
      {"a lone low surrogate", 2, {'A', 0xDC00, ';', 'B'}, L"A\uFFFD;B"},
      {"a low surrogate before a high one", 2, {0xDFFF, 0xD800, 'x'}, L"\uFFFD\uFFFDx"},
      {"a lone high surrogate before a pair", 2, {0xD800, 0xD83D, 0xDE00, 'x'}, L"\uFFFD\U0001F600x"},
      {"a lone high surrogate at the end", 2, {'A', 'B', 0xD800}, L"AB\uFFFD"},
      {"a lone low surrogate at the end", 2, {'A', 0xDC00}, L"A\uFFFD"},
      {"a surrogate in UTF-32", 4, {'A', 0xD800, ';', 'B'}, L"A\uFFFD;B"},
      {"a value past U+10FFFF", 4, {'A', 0x110000, 0x0418, 0x1F600}, L"A\uFFFD\u0418\U0001F600"},
      {"a bad value at the end", 4, {'A', 0xFFFFFFFF}, L"A\uFFFD"},
  };
  for (const Case& c : cases) {
    for (const bool bigEndian : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big-endian" : ", little-endian"));
      std::string bytes;
      for (const char32_t unit : c.units)
        for (int k = 0; k < c.unitBytes; ++k)
          bytes += static_cast<char>(unit >> (8 * (bigEndian ? c.unitBytes - 1 - k : k)));
      const std::int32_t codePage = (c.unitBytes == 2 ? 1200 : 12000) + (bigEndian ? 1 : 0);
      std::wstring wide;
      ASSERT_TRUE(CodePageToWide(bytes, codePage, wide));
      EXPECT_EQ(wide, c.text);
      ASSERT_TRUE(CodePageToWide(bytes + "x", codePage, wide));
      EXPECT_EQ(wide, c.text + L"\uFFFD");
    }
  }
}
