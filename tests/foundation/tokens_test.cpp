/*
 * Checks the text helpers with tables of inputs and expected results: walking tokens, splitting
 * and joining lists, recognising and removing quotes, converting hex, and splitting a number from
 * its exponent. Many of them return arrays made with new[] that the caller must delete, so the
 * tests hold them in unique_ptr or delete them by hand. Results that may be the input itself or an
 * untouched pointer are compared before anything is deleted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/Tokens.h"

namespace {

// Collects the tokens of a text. NextToken keeps its place in position between calls and returns
// null at the end; each token is a fresh array, copied and then deleted here.
std::vector<std::string> Walk(const char* text, const char* delimiter, bool whole) {
  std::vector<std::string> tokens;
  std::int32_t position = 0;
  while (char* token = NextToken(text, delimiter, &position, whole)) {
    tokens.emplace_back(token);
    delete[] token;
    if (tokens.size() > 20) break;  // a walk that never ends is a failure, not a hang
  }
  return tokens;
}

using Tokens = std::vector<std::string>;

}  // namespace

TEST(NextToken, Walks) {
  struct Case {
    const char* text;
    const char* delimiter;
    bool whole;
    Tokens expected;
  };
  // With whole set the delimiter must match as a unit, so "::" leaves "b:c" together; without it a
  // single ':' ends a token. Two delimiters in a row give an empty token, but one at the end of
  // the text adds none: "a;b;" is two tokens.
  const Case cases[] = {
      {"a;b;;c", ";", false, {"a", "b", "", "c"}},
      {"a;b;;c", ";", true, {"a", "b", "", "c"}},
      {"a;b;", ";", true, {"a", "b"}},
      {"a;b;", ";", false, {"a", "b"}},
      {"a, b", ", ", false, {"a", "", "b"}},  // the blank left behind is a token
      {"a, b", ", ", true, {"a", "b"}},
      {"a::b:c", "::", true, {"a", "b:c"}},
      {"a::b:c", "::", false, {"a", "", "b", "c"}},  // the first tail found wins
      {"", ";", false, {}},
      {"abc", ";", false, {"abc"}},
      {"a;b", "", false, {"a;b"}},
      {"a;b", "", true, {"a;b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Walk(c.text, c.delimiter, c.whole), c.expected) << c.text << " by " << c.delimiter;

  // A position equal to the length is already the end, so no empty token comes back.
  std::int32_t atEnd = 3;
  EXPECT_EQ(NextToken("abc", ";", &atEnd, false), nullptr);
}

TEST(NextToken, WideTwin) {
  std::vector<std::wstring> tokens;
  std::int32_t position = 0;
  // The first token is a letter outside ASCII, so a walk that narrowed its characters would fail.
  while (wchar_t* token = NextTokenW(L"\u0436;b;;c;", L";", &position, false)) {
    tokens.emplace_back(token);
    delete[] token;
  }
  EXPECT_EQ(tokens, (std::vector<std::wstring>{L"\u0436", L"b", L"", L"c"}));
}

TEST(TextVector, SplitAndJoin) {
  TextVector split;
  split.Split("x;;y", ";", false);
  ASSERT_EQ(split.size(), 3u);
  EXPECT_STREQ(split[1], "");
  // Split allocates each entry, and the caller deletes them.
  for (char* text : split) delete[] text;

  // Entries on the stack: the vectors below are destroyed while holding these pointers, so a
  // TextVector must not free its entries.
  char a[] = "a";
  char b[] = "b";
  char c[] = "c";
  struct Case {
    std::vector<char*> entries;
    const char* join;
    const char* joinWithSeparator;
    const char* joinTrailing;
  };
  // A null entry joins as an empty text. The trailing form adds one separator after the last
  // entry, but an empty list stays empty.
  const Case cases[] = {
      {{a, nullptr, c}, "a;;c", "a;;c", "a;;c;"},
      {{a, b}, "a;b", "a;b", "a;b;"},
      {{}, "", "", ""},
  };
  for (const auto& k : cases) {
    TextVector vector;
    vector.assign(k.entries.begin(), k.entries.end());
    std::unique_ptr<char[]> join(vector.Join(";"));
    std::unique_ptr<char[]> separated(vector.JoinWithSeparator(";", false));
    std::unique_ptr<char[]> trailing(vector.JoinWithSeparator(";", true));
    EXPECT_STREQ(join.get(), k.join);
    EXPECT_STREQ(separated.get(), k.joinWithSeparator);
    EXPECT_STREQ(trailing.get(), k.joinTrailing);
  }
}

TEST(QuotedText, Test) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Several quoted parts may follow one another with blanks or tabs around them, and an escaped
  // quote does not close a part. An unclosed quote, text outside the quotes, apostrophes and an
  // empty text all fail.
  const Case cases[] = {
      {"\"\"", true},        {"\"a\" \"b\"", true}, {" \t\"a\"\t", true}, {"\"a\\\"b\"", true},
      {"\"a\\12\"\"", true}, {"\"abc", false},      {"\"a\"b", false},    {"abc", false},
      {"", false},           {"'a'", false},        {"\"a\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsQuotedText(c.text), c.expected) << c.text;
  EXPECT_THROW(IsQuotedText(nullptr), std::bad_alloc);
}

TEST(QuotedText, Unquote) {
  const char* bare = "no quotes";
  // Without quotes the argument itself comes back, not a copy, so a caller must compare pointers
  // before deleting the result.
  EXPECT_EQ(UnquoteText(bare), bare);

  struct Case {
    const char* text;
    std::string expected;
  };
  // A number is decoded only after an escaped backslash, and in decimal: the text \\\65 gives a
  // backslash and then character 65, 'A'. In C:\123\x the single backslashes are just dropped and
  // the digits stay.
  const Case cases[] = {
      {"\"a\\tb\"", "a\tb"},
      {"'x'", "x"},
      {"\"C:\\123\\x\"", "C:123x"},
      {"\"\\\\\\65\"", "\\A"},
      {"\"\\\\\\x\"", "\\"},  // a backslash and then no digits: a zero ends the text
      {"'it\\'s'", "it"},     // backslash-apostrophe ends an apostrophe-quoted text
      {"pre \"q\" post", "q"},
      {"\"abc", "abc"},
      {"\"a\\\"b\\?\\n\\r\"", "a\"b?\n\r"},
      {"\"\\\\\\321\"", "\\\x41"},  // 321 taken modulo 256
      {"\"a\\", "a"},
  };
  for (const auto& c : cases) {
    const char* result = UnquoteText(c.text);
    // Stops before the delete[] below could be given a string literal.
    ASSERT_NE(result, c.text);
    EXPECT_EQ(std::string(result), c.expected) << c.text;
    delete[] result;
  }
}

TEST(HexText, BytesAndDigits) {
  const unsigned char bytes[] = {0x00, 0x7F, 0xAB};
  std::unique_ptr<char[]> hex(BytesToHex(bytes, 3));
  EXPECT_STREQ(hex.get(), "007FAB");
  std::unique_ptr<unsigned char[]> back(HexToBytes(hex.get()));
  EXPECT_EQ(std::memcmp(back.get(), bytes, 3), 0);

  const unsigned char zeroEnded[] = {0x12, 0x34, 0x00, 0x56};
  // A count of 0 means up to the first zero byte, so 0x56 is not converted.
  std::unique_ptr<char[]> upToZero(BytesToHex(zeroEnded, 0));
  EXPECT_STREQ(upToZero.get(), "1234");

  std::unique_ptr<unsigned char[]> odd(HexToBytes("ABC"));
  // The lone last digit fills both halves of its byte, so "C" becomes 0xCC, and a zero byte
  // follows.
  EXPECT_EQ(std::memcmp(odd.get(), "\xAB\xCC\0", 3), 0);
  EXPECT_EQ(HexToBytes(nullptr), nullptr);
  std::unique_ptr<unsigned char[]> lower(HexToBytes("2c0aff"));
  EXPECT_EQ(std::memcmp(lower.get(), "\x2C\x0A\xFF", 3), 0);

  struct Case {
    char high;
    char low;
    unsigned char expected;
  };
  // A high character that is no digit counts as zero, so 'G' and '1' give 0x01. A low one that is
  // no digit repeats the high digit, so '1' and 'G' give 0x11.
  const Case cases[] = {
      // clang-format off
      {'a', '1', 0xA1},  // lower-case digits are digits
      {'2', 'c', 0x2C},  {'F', 'F', 0xFF}, {'G', '1', 0x01},
      {'1', 'G', 0x11},  {'0', '0', 0x00},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(HexPairToByte(c.high, c.low), c.expected) << c.high << c.low;
  EXPECT_EQ(HexDigit(0), '0');
  EXPECT_EQ(HexDigit(11), 'B');
}

TEST(SplitExponentText, MantissaAndExponent) {
  struct Case {
    const char* text;
    const char* mantissa;
    const char* exponent;  // null: left untouched
  };
  // Each e or E is a break and the pieces after the first are run together: "1E-2e3" leaves "-2"
  // and "3", giving "-23". With nothing after the e, the exponent is not set.
  const Case cases[] = {
      {"1.5e10", "1.5", "10"},
      {"1E-2e3", "1", "-23"},
      {"2", "2", nullptr},
      {"3e", "3", nullptr},
  };
  for (const auto& c : cases) {
    // A local array whose address shows whether the exponent pointer was replaced; it is deleted
    // only when it was.
    char untouched[] = "untouched";
    char* exponent = untouched;
    std::unique_ptr<char[]> mantissa(SplitExponentText(c.text, &exponent));
    EXPECT_STREQ(mantissa.get(), c.mantissa);
    if (c.exponent) {
      EXPECT_STREQ(exponent, c.exponent);
      delete[] exponent;
    } else {
      EXPECT_EQ(exponent, untouched);
    }
  }
  char* exponent = nullptr;
  EXPECT_THROW(SplitExponentText(nullptr, &exponent), std::bad_alloc);
}
