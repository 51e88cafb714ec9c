#include <gtest/gtest.h>

#include <string>

#include "message/HeaderWords.h"
#include "message/MimeCharsetTable.h"
#include "message/MimeQuotedPrintableCodec.h"
#include "support/TestHome.h"

using vellamora::test::TestHome;

TEST(DecodeEncodedWords, HeaderTexts) {
  TestHome home;
  struct Case {
    const wchar_t* header;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"", L""},
      {L"Plain subject", L"Plain subject"},
      {L"Re: =?utf-8?B?0J/RgNC40LLQtdGC?=", L"Re: Привет"},
      {L"=?UTF-8?b?0J/RgNC40LLQtdGC?= world", L"Привет world"},
      // A Q text that starts with "=" is read whole; "_" is a blank, "=5F" an underscore.
      {L"=?utf-8?Q?=D0=9F=D1=80=D0=B8_=D0=B2=5Fx?=", L"При в_x"},
      {L"=?koi8-r?q?=f4=c5=cd=c1?=", L"Тема"},
      {L"=?KOI8-R?Q?=F4=C5=CD=C1?=", L"Тема"},
      {L"=?windows-1251?Q?=CF=F0=E8=E2=E5=F2?=", L"Привет"},
      {L"=?iso-8859-1?Q?caf=E9?= au lait", L"café au lait"},
      {L"=?ISO-8859-2?Q?=A3=F3d=BC?=", L"Łódź"},
      // Adjacent words make one text: the folding between them is dropped...
      {L"=?utf-8?B?0J/RgNC4?=\r\n =?utf-8?B?0LLQtdGC?=", L"Привет"},
      {L"=?utf-8?Q?a?= =?utf-8?Q?b?=", L"ab"},
      // ...while text between a word and plain text keeps its blanks.
      {L"=?utf-8?Q?a?= and =?utf-8?Q?b?=", L"a and b"},
      {L"x =?utf-8?Q?a?=  y", L"x a  y"},
      // Words that cannot be read stay as they stand, with the text around them.
      {L"A =?x-unknown?Q?abc?= B", L"A =?x-unknown?Q?abc?= B"},
      {L"A =?utf-8?X?abc?= B", L"A =?utf-8?X?abc?= B"},
      {L"=?utf-8?=", L"=?utf-8?="},
      {L"Price =? 5", L"Price =? 5"},
      {L"=??Q?a?=", L"=??Q?a?="},
      // An empty encoded text adds nothing; a missing "?=" takes the rest.
      {L"[=?utf-8?B?"
       L"?=]",
       L"[]"},
      {L"=?utf-8?Q?abc def", L"abc def"},
      // A word split inside a character still gives the character.
      {L"=?utf-8?Q?=D0?= =?utf-8?Q?=9F?=", L"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeEncodedWords(c.header), c.expected) << c.header;
}

TEST(DecodeQuotedPrintable, EncodedWordText) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},         {"=3D=3d", "=="}, {"=C3=a9t=E9", "\xC3\xA9t\xE9"}, {"100=", "100="}, {"a=4", "a=4"},
      {"=G1x", "=G1x"}, {"=", "="},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeQuotedPrintable(c.text), c.expected) << c.text;
}

TEST(MimeQuotedPrintableCodec, Bodies) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"soft=\r\nbreak\r\n", "softbreak\r\n"},
      {"soft=\nbreak\n", "softbreak\n"},
      {"padded= \t\r\nbreak", "paddedbreak"},
      {"a=3Db", "a=b"},
      // Lower-case digits are valid quoted-printable too.
      {"a=3db=e9", "a=b\xE9"},
      {"=CF=F0=E8=e2=e5=f2", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      // A stray "=" goes; what follows it stays.
      {"x=ZZy", "xZZy"},
      // A cut-off escape at the very end is dropped.
      {"end=4", "end"},
      {"end=", "end"},
      {"", ""},
  };
  const MimeQuotedPrintableCodec codec;
  for (const Case& c : cases) EXPECT_EQ(codec.Decode(c.text), c.expected) << c.text;
}

TEST(MimeCharsetTable, NamesInAnyLetterCase) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> codePage;
  };
  const Case cases[] = {
      // clang-format off
      {"utf-8", 65001},     {"UTF-8", 65001},       {"KOI8-R", 20866},       {"koi8-u", 21866},
      {"Windows-1251", 1251}, {"iso-8859-5", 28595}, {"IBM037", 37},          {"x-cp20936", 20936},
      {"euc-jp", 51932},    {"iso-2022-jp", 50220}, {"utf-16", 1200},        {"x-unknown", std::nullopt},
      {"", std::nullopt},   {"utf-8 ", std::nullopt},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(MimeCharsetTable::Find(c.name), c.codePage) << c.name;
}

TEST(CharsetTextToWide, ConvertsThroughTheTable) {
  TestHome home;
  struct Case {
    std::string bytes;
    const wchar_t* charset;
    std::optional<std::wstring> expected;
  };
  const Case cases[] = {
      {"\xF0\xD2\xC9\xD7\xC5\xD4", L"koi8-r", L"Привет"},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", L"WINDOWS-1251", L"Привет"},
      {"\xBF\xE0\xD8\xD2\xD5\xE2", L"iso-8859-5", L"Привет"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", L"utf-8", L"Привет"},
      {"\xC1\xC2", L"IBM037", L"AB"},
      // Two-byte text holds zero bytes and still converts whole.
      {std::string("\x14\x04\x30\x04", 4), L"utf-16", L"Да"},
      {"", L"utf-8", L""},
      {"abc", L"x-unknown", std::nullopt},
      {"abc", L"утф-8", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharsetTextToWide(c.bytes, std::wstring_view(c.charset)), c.expected) << c.charset;
}
