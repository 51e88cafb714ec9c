/*
 * Checks that wide text survives the trip through UTF-8 and that broken bytes become U+FFFD
 * instead of failing the conversion.
 */
#include <gtest/gtest.h>

#include "platform/Utf8.h"

using namespace vellamora;

TEST(Utf8, RoundTripsEveryPlane) {
  // These characters take 1, 2, 2, 3 and 4 bytes in UTF-8.
  const std::wstring text = L"a\u00e9\u0416\u20ac\U0001F600";
  EXPECT_EQ(WideToUtf8(text), "a\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
}

TEST(Utf8, BrokenInputBecomesReplacementCharacters) {
  struct Case {
    std::string input;
    std::wstring expected;
  };
  // In these rows each bad byte gives its own U+FFFD, so the cut pair E2 82 gives two.
  const Case cases[] = {
      // clang-format off
      {"\xFF" "a", L"\xFFFD" L"a"},
      {"\xC3", L"\xFFFD"},                        // cut short
      {"\xC0\xAF", L"\xFFFD\xFFFD"},              // overlong "/"
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},    // surrogate
      {"ok\xE2\x82", L"ok\xFFFD\xFFFD"},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.input), c.expected) << c.input;
}
