/*
 * Checks text conversions and searches, small number helpers, and a tokenizer that is called again
 * and again on one source. Most tests are tables of inputs and expected results, with "#" standing
 * for a null result so that it differs from an empty text. Returned buffers belong to the caller
 * and are freed by a unique_ptr, by TakeMarkingNull or by delete[]. The tokenizer tests go
 * further: they carry a target buffer and two positions from call to call, and check what a failed
 * call does to them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ProcessThreads.h"
#include "foundation/TextConversions.h"
#include "support/TestHome.h"

#include <unistd.h>

using vellamora::test::TestHome;

namespace {

// Takes ownership of a new[] buffer and frees it. A result that really was "#" would look like
// null, so no table may expect that text.
template <typename Char>
std::basic_string<Char> TakeMarkingNull(Char* text) {
  std::unique_ptr<Char[]> owned(text);
  return owned ? std::basic_string<Char>(owned.get()) : std::basic_string<Char>(1, Char('#'));  // '#': null
}

}  // namespace

TEST(TextConversions, EscapesOfLanguageTexts) {
  // The bar becomes a zero and the backslash pairs become control characters. That makes eight
  // characters, and two closing zeros bring it to the ten compared. The explicit length is needed
  // because the string would otherwise end at the first inner zero.
  std::unique_ptr<wchar_t[]> multi(UnescapeText(L"a|b\\tc\\n|\\r"));
  EXPECT_EQ(std::wstring(multi.get(), 10), std::wstring(L"a\0b\tc\n\0\r\0\0", 10));
  EXPECT_EQ(EscapeText(L"a\tb\r\nc"), L"a\\tb\\r\\nc");
  // A null input gives an empty string object here, but a null pointer from UnescapeText.
  EXPECT_EQ(EscapeText(nullptr), L"");
  EXPECT_EQ(UnescapeText(nullptr), nullptr);
  // Counts the characters without the zeros between them: "ab" and "cde" make 5. The second
  // argument bounds the bytes read; within 4 of them lie a, b and c.
  EXPECT_EQ(MultiTextLength("ab\0cde\0\0", 8), 5);
  EXPECT_EQ(MultiTextLength("ab\0cde\0\0", 4), 3);
}

TEST(TextConversions, CleanedCopies) {
  struct Case {
    char* (*function)(const char*);
    const char* input;
    const char* expected;
  };
  // KeepNameCharacters also drops the point and bytes beyond ASCII, and turns null into an empty
  // text where the other two return null. RemoveLineBreaks removes the pair \r\n alone: a single
  // \n or \r stays, so "b\n\r\n" keeps its first \n.
  const Case cases[] = {
      {KeepNameCharacters, "Re: Hello, world!", "ReHelloworld"},
      {KeepNameCharacters, "a_b-c.d \xCF", "a_b-cd"},
      {KeepNameCharacters, nullptr, ""},
      {RemoveLineBreaks, "one\r\ntwo\nthree", "onetwo\nthree"},
      {RemoveLineBreaks, "a\r\rb\n\r\n", "a\r\rb\n"},
      {RemoveLineBreaks, nullptr, "#"},
      {RemoveWhiteSpace, " a\tb\r\nc ", "abc"},
      {RemoveWhiteSpace, nullptr, "#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input ? c.input : "(null)");
    EXPECT_EQ(TakeMarkingNull(c.function(c.input)), c.expected);
  }
}

TEST(TextConversions, DecodePercentEscapes) {
  TestHome home;  // the ANSI code page comes from the settings: windows-1251 by default
  struct Case {
    const wchar_t* input;
    const wchar_t* expected;
  };
  // An escape that is cut short or not hexadecimal stays as written. The choice of encoding is
  // made for each run of escapes, not once for the text: in "a%D0%9Fb%CF" the first run is valid
  // UTF-8, while the lone CF is not and is read in the ANSI code page. Both give the same letter.
  const Case cases[] = {
      {L"a%20b%2Cc%20d", L"a b,c d"},
      {L"%2c", L","},
      {L"ends in %", L"ends in %"},
      {L"ends in %4", L"ends in %4"},
      {L"%CF%F0%E8", L"При"},
      {L"%25%32", L"%2"},
      // Escapes that spell UTF-8 are read as it, as browsers read a file name's.
      {L"%D0%9F%D1%80%D0%B8.png", L"При.png"},
      {L"a%D0%9Fb%CF", L"aПbП"},
      {L"%G1%4", L"%G1%4"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodePercentEscapes(c.input), c.expected) << c.input;
}

TEST(TextConversions, PackSeptets) {
  // Eight bytes of 7 bits become seven bytes, the first bit of the stream the highest.
  const char ones[8] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
  std::unique_ptr<char[]> packed(PackSeptets(ones, 8));
  // Eight times 7 bits fill exactly seven bytes; the remaining three compared are zeros.
  EXPECT_EQ(std::string(packed.get(), 10), std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0\0\0", 10));
  // 0x01 is stream bit 0; of 0xC0 the eighth bit is dropped and bit 6 is stream bit 13.
  const char mixed[2] = {0x01, static_cast<char>(0x80 | 0x40)};
  packed.reset(PackSeptets(mixed, 2));
  // Stream bit 0 is the top bit of the first byte, 0x80. Bit 13 is bit 5 from the top of the
  // second byte, 0x80 >> 5 = 0x04.
  EXPECT_EQ(std::string(packed.get(), 4), std::string("\x80\x04\0\0", 4));
}

TEST(TextConversions, TestsAndSearches) {
  EXPECT_TRUE(IsHexText("09afAF"));
  // An empty text has no wrong digit and passes; null does not.
  EXPECT_TRUE(IsHexText(""));
  EXPECT_FALSE(IsHexText("0x1"));
  EXPECT_FALSE(IsHexText(nullptr));

  const char* report = "Report.XLSX";
  // The result points into the text itself: ".XLSX" starts at offset 6, and an empty suffix
  // matches at the terminator, offset 11. ".xls" occurs in the name but not at its end, so it is
  // not found.
  EXPECT_EQ(FindSuffixNoCase(report, ".xlsx"), report + 6);
  EXPECT_EQ(FindSuffixNoCase(report, ""), report + 11);
  EXPECT_EQ(FindSuffixNoCase(report, ".xls"), nullptr);
  EXPECT_EQ(FindSuffixNoCase("x", "long suffix"), nullptr);

  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    bool ignoreCase;
    int start;
    int expected;
  };
  // The index counts from the beginning of the text, not from the start position: looking for b in
  // "abcabc" from 2 gives 4. An empty pattern matches where the search starts, unless that is
  // already the end of the text.
  const Case cases[] = {
      // clang-format off
      {L"abc", L"c", false, 0, 2},   {L"abc", L"abc", false, 0, 0}, {L"abc", L"abcd", false, 0, -1},
      {L"abcabc", L"b", false, 2, 4}, {L"abc", L"", false, 1, 1},   {L"abc", L"", false, 3, -1},
      {L"abc", L"B", false, 0, -1},  {L"abc", L"B", true, 0, 1},    {L"abc", L"c", false, 5, -1},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(FindTextW(c.text, c.pattern, c.ignoreCase, c.start), c.expected) << c.pattern;
}

TEST(TextConversions, GetParameterValue) {
  const char* meta = "http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"";
  struct Case {
    const char* text;
    const char* name;
    bool ignoreCase;
    const char* value;
    const char* foundName;
  };
  // A null name takes the first pair. The name is returned as the text spells it, so asking for
  // HTTP-EQUIV yields http-equiv. Blanks around the equals sign are allowed, and a quoted value is
  // passed over whole, so the blank in "a b.txt" does not hide the size after it. An empty quoted
  // value is found, unlike a missing one.
  const Case cases[] = {
      {meta, "HTTP-EQUIV", true, "Content-Type", "http-equiv"},
      {meta, "content", true, "text/html; charset=utf-8", "content"},
      {meta, "charset", true, "#", "#"},  // inside a quoted value: no pair
      {meta, "HTTP-EQUIV", false, "#", "#"},
      {"boundary=abc", nullptr, false, "abc", "boundary"},
      {" name = \"a b.txt\" size=3", "size", false, "3", "size"},
      {"type=text value=\"\"", "value", true, "", "value"},
      {"no pairs here", nullptr, false, "#", "#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + (c.name ? c.name : "(any)"));
    char* found = nullptr;
    // This call must come first, as it also fills in the name. Both results are separate buffers
    // and each is freed.
    EXPECT_EQ(TakeMarkingNull(GetParameterValue(c.text, c.name, c.ignoreCase, &found)), c.value);
    EXPECT_EQ(TakeMarkingNull(found), c.foundName);
  }
}

TEST(TextConversions, CompareVersionText) {
  struct Case {
    const char* first;
    const char* second;
    int code;
    bool expected;
  };
  // The code picks the relation to test: -1 less, -2 less or equal, 0 equal, 1 greater or equal, 2
  // greater, -3 not equal; the unknown code 7 is false. Parts compare as numbers, so 1.10 is
  // greater than 1.9, and missing parts count as 0.
  const Case cases[] = {
      // clang-format off
      {"1.2.3", "1.2.4", -1, true},  {"1.2.3", "1.2.4", -2, true}, {"1.2.3", "1.2.4", 0, false},
      {"1.2.3", "1.2.4", 1, false},  {"1.2.3", "1.2.4", 2, false}, {"1.2.3", "1.2.4", -3, true},
      {"1.2", "1.2.0.0", 0, true},   {"1.2", "1.2.0.0", -2, true}, {"1.2", "1.2.0.0", 1, true},
      {"1.2", "1.2.0.0", -1, false}, {"1.2", "1.2.0.0", -3, false}, {"1.10", "1.9", 2, true},
      {"1.2.3.4.9", "1.2.3.4.1", 0, true},  // only four parts count
      {"1", "2", 7, false},
      // clang-format on
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareVersionText(c.first, c.second, c.code), c.expected) << c.first << " " << c.code << " " << c.second;
}

TEST(TextConversions, NumberHelpers) {
  EXPECT_EQ(ColumnLettersToNumber("A", 0), 0);
  EXPECT_EQ(ColumnLettersToNumber("z", 0), 25);
  // The letters are base-26 digits with A as 0: B gives 1 * 26 and A adds 0. The second argument
  // limits the letters used, 0 meaning no limit, so with 1 just the B counts. A character that is
  // no letter ends the number, as in "B7".
  EXPECT_EQ(ColumnLettersToNumber("BA", 0), 26);
  EXPECT_EQ(ColumnLettersToNumber("BA", 1), 1);
  EXPECT_EQ(ColumnLettersToNumber("B7", 0), 1);

  // 62 little-endian in three bytes is "01"; a zero group writes nothing; the two bytes left are dropped.
  const char groups[8] = {62, 0, 0, 0, 0, 0, 1, 2};
  EXPECT_EQ(TakeMarkingNull(EncodeBase62Groups(groups, 8)), "01");

  EXPECT_TRUE(LowByteAsFlag(0x101));
  // 0x100 is not zero, but its low byte is.
  EXPECT_FALSE(LowByteAsFlag(0x100));
  // 1.234 is 123.4 hundredths, which goes up to 124; rounding to the nearest would give 1.23.
  EXPECT_DOUBLE_EQ(RoundUpToDecimals(1.234, 2), 1.24);
  EXPECT_DOUBLE_EQ(RoundUpToDecimals(2.5, 0), 3.0);
  // Works on the text by cutting digits off. Nothing is rounded, so -0.999 becomes -0.9, and short
  // fractions are not padded.
  EXPECT_EQ(TakeMarkingNull(TruncateDecimalsText("3.14159", 2)), "3.14");
  EXPECT_EQ(TakeMarkingNull(TruncateDecimalsText("3.1", 2)), "3.1");
  EXPECT_EQ(TakeMarkingNull(TruncateDecimalsText("42", 2)), "42");
  EXPECT_EQ(TakeMarkingNull(TruncateDecimalsTextW(L"-0.999", 1)), L"-0.9");

  std::vector<int> digits{1, 0, 0};  // 100 in base 2 is 4
  EXPECT_DOUBLE_EQ(DigitVectorLog(digits), 2.0);
  // The call uses up the vector it is given, so a caller that still needs the digits must copy
  // them first.
  EXPECT_TRUE(digits.empty());
  EXPECT_EQ(IntegerLogRatio(1000, 10), 2);  // ln 1000 / ln 10 is a hair below 3 in binary

  int clock[3] = {1, 0, 0};
  const int radices[3] = {10, 60, 60};
  // One second before 1:00:00 is 0:59:59: each borrow sets the position to its radix minus 1. A
  // number that is all zeros has nothing to borrow from and gives false.
  EXPECT_TRUE(DecrementMixedRadix(clock, radices, 3));
  EXPECT_EQ(std::vector<int>(clock, clock + 3), (std::vector<int>{0, 59, 59}));
  int zero[2] = {0, 0};
  EXPECT_FALSE(DecrementMixedRadix(zero, radices, 2));

  std::int32_t count = 0;
  // High zero bytes are left out, so 0x010203 takes three bytes, lowest first, with two spare
  // zeros behind them. Zero still takes one byte, and -1 needs all four.
  std::unique_ptr<unsigned char[]> bytes(IntToLittleEndianBytes(0x010203, &count));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::memcmp(bytes.get(), "\x03\x02\x01\0\0", 5), 0);
  bytes.reset(IntToLittleEndianBytes(0, &count));
  EXPECT_EQ(count, 1);
  bytes.reset(IntToLittleEndianBytes(-1, &count));
  EXPECT_EQ(count, 4);
}

TEST(TextConversions, CountProcessThreads) {
  EXPECT_GE(CountProcessThreads(static_cast<std::uint32_t>(::getpid())), 1);
  EXPECT_EQ(CountProcessThreads(0), 0);
}

namespace {

// With trim, the blanks at a token's edges go. With bracket, a stop character inside parentheses
// does not end the token. With keep, the stop character stays at the token's end.
struct TokenCase {
  const char* source;
  const char* stops;
  bool trim, bracket, keep;
  std::vector<std::string> tokens;  // each call's token, in turn
};

// Walks the whole source, one token per call; every token appends to one target.
std::vector<std::string> WalkTokens(const TokenCase& c, std::string* whole) {
  // The target must start as null with a length of 0. From then on "from" is the place to read on
  // in the source and "to" is the length of the target, so the text added by one call lies between
  // the old and the new "to".
  std::vector<std::string> tokens;
  char* target = nullptr;
  std::int32_t from = 0, to = 0;
  while (true) {
    const std::int32_t before = to;
    if (!CopyBracketedToken(c.source, &target, &from, &to, c.stops, c.trim, c.bracket, c.keep)) break;
    tokens.emplace_back(target + before, static_cast<std::size_t>(to - before));
    EXPECT_EQ(target[to], '\0');
    // No table row has more than four tokens; the bound ends the walk if the function never
    // reports the end.
    if (tokens.size() > 20) break;
  }
  *whole = target ? std::string(target, static_cast<std::size_t>(to)) : std::string();
  // Reaching the end of the source returns false but leaves the collected text with the caller,
  // who has to free it. For an empty source this is still null, which delete[] accepts.
  delete[] target;
  return tokens;
}

}  // namespace

TEST(TextConversions, CopyBracketedTokenWalksATextTokenByToken) {
  // A stop between two others gives an empty token, but a stop at the very end does not start
  // another one. The stops are a set of single characters, so " ;" splits at a blank as well as at
  // a semicolon.
  const TokenCase cases[] = {
      {"a,b,,c", ",", false, false, false, {"a", "b", "", "c"}},
      {"a,b,", ",", false, false, true, {"a,", "b,"}},
      {"f(a,b),g", ",", false, true, false, {"f(a,b)", "g"}},
      {"f(a,(b,c)),d", ",", false, true, false, {"f(a,(b,c))", "d"}},
      {"f(a,b),g", ",", false, false, false, {"f(a", "b)", "g"}},    // groups only with bracket
      {"\"x,y\",z", ",", false, false, false, {"\"x,y\"", "z"}},     // quoted runs always whole
      {"(\")\",a),b", ",", false, true, false, {"(\")\",a)", "b"}},  // a quoted ) does not close
      {"\"open,run", ",", false, false, false, {"\"open,run"}},      // unclosed quote: to the end
      {"x \t;y  ", ";", true, false, true, {"x;", "y"}},
      {"x \t;y  ", ";", false, false, false, {"x \t", "y  "}},
      {"a b;c", " ;", false, false, false, {"a", "b", "c"}},
      {"abc", nullptr, false, false, false, {"abc"}},
      {"", ",", false, false, false, {}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " stops " + (c.stops ? c.stops : "(none)"));
    std::string whole;
    EXPECT_EQ(WalkTokens(c, &whole), c.tokens);
    std::string joined;
    for (const auto& token : c.tokens) joined += token;
    EXPECT_EQ(whole, joined);
  }
}

TEST(TextConversions, CopyBracketedTokenFreesTheTargetOnAnUnclosedGroup) {
  char* target = nullptr;
  std::int32_t from = 0, to = 0;
  // The group after f( holds a closed inner group but never closes itself. The first call returns
  // "a;" and stands at offset 2. The second fails, frees the target and resets its length, but
  // leaves "from" at 2, so the caller can try again from the same place, as the call without
  // bracket does.
  const char* source = "a;f(b;(c);d";
  ASSERT_TRUE(CopyBracketedToken(source, &target, &from, &to, ";", false, true, true));
  EXPECT_STREQ(target, "a;");
  EXPECT_EQ(from, 2);
  EXPECT_FALSE(CopyBracketedToken(source, &target, &from, &to, ";", false, true, true));
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(to, 0);
  EXPECT_EQ(from, 2);
  // Without bracket the same text is plain tokens.
  ASSERT_TRUE(CopyBracketedToken(source, &target, &from, &to, ";", false, false, false));
  EXPECT_STREQ(target, "f(b");
  delete[] target;

  // Bad arguments change nothing.
  target = nullptr;
  from = 0;
  to = 3;  // a position in no buffer
  EXPECT_FALSE(CopyBracketedToken("abc", &target, &from, &to, ";", false, false, false));
  EXPECT_EQ(target, nullptr);
  to = 0;
  from = -1;
  EXPECT_FALSE(CopyBracketedToken("abc", &target, &from, &to, ";", false, false, false));
  // One past the end of "abc", whose length is 3.
  from = 4;
  EXPECT_FALSE(CopyBracketedToken("abc", &target, &from, &to, ";", false, false, false));
  EXPECT_FALSE(CopyBracketedToken(nullptr, &target, &from, &to, ";", false, false, false));
  EXPECT_EQ(target, nullptr);
}
