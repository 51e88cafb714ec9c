// The one form of every kind of value, whichever source gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>

#include "datasource/DbValue.h"
#include "datasource/ValueTexts.h"
#include "platform/Utf8.h"

using namespace vellamora;

namespace {

// The cases stand on both sides of each change of form: 0.000001 is written out but 1e-7 takes an
// exponent, and fifteen nines are written out but 1e15 becomes 1E+15. The exponent has a sign and
// at least two digits. Negative zero loses its sign.
TEST(ValueTexts, NumbersInTheFewestDigitsThatReadBack) {
  const struct {
    double value;
    const wchar_t* text;
  } cases[] = {
      // clang-format off
      {0.1, L"0.1"},           {0.0001, L"0.0001"},      {0.000001, L"0.000001"},    {1e-7, L"1E-07"},
      {2.5, L"2.5"},           {3, L"3"},                {-0.5, L"-0.5"},            {79000000001, L"79000000001"},
      {1.0 / 3, L"0.3333333333333333"}, {999999999999999, L"999999999999999"}, {1e15, L"1E+15"},
      {1.5e20, L"1.5E+20"},    {-1.25e-10, L"-1.25E-10"}, {0, L"0"},                  {-0.0, L"0"},
      {std::nan(""), L"NaN"},  {std::numeric_limits<double>::infinity(), L"Infinity"},
      {-std::numeric_limits<double>::infinity(), L"-Infinity"},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
  // Few digits must not cost precision: reading the text back has to give exactly the same double.
  // The list reaches from the smallest positive double, 5e-324, to the largest finite one. NaN
  // could not stand here, as it never equals itself.
  for (double value : {0.1, 1.0 / 3, 123.456, 1e-300, 5e-324, 1.7976931348623157e308}) {
    EXPECT_EQ(std::strtod(WideToUtf8(NumberText(value)).c_str(), nullptr), value);
  }
  // Single precision: 0.1f is not widened to 0.10000000149011612.
  EXPECT_EQ(FloatText(0.1f), L"0.1");
  // 16777217 is 2^24 + 1, which a float cannot hold. The literal itself is already rounded to
  // 16777216 before FloatText sees it.
  EXPECT_EQ(FloatText(16777217.0f), L"16777216");
}

// Whole numbers keep all 64 bits, whichever side of the 32-bit bounds they stand.
TEST(ValueTexts, WholeNumbersKeepEverySixtyFourBits) {
  // Besides the ends of the 64-bit range, these are the first values outside 32 bits: 2^31, -2^31
  // - 1 and 2^32. A detour through a 32-bit integer would change them. INT64_MIN has no positive
  // counterpart, so code that negates first would overflow.
  const struct {
    std::int64_t value;
    const wchar_t* text;
    // clang-format off
  } signedCases[] = {{INT64_MAX, L"9223372036854775807"}, {INT64_MIN, L"-9223372036854775808"},
                     {2147483648LL, L"2147483648"},        {-2147483649LL, L"-2147483649"},
                     {4294967296LL, L"4294967296"},        {79000000001LL, L"79000000001"},
                     {0, L"0"},                            {-7, L"-7"}};
  for (const auto& c : signedCases) {
    // clang-format on
    EXPECT_EQ(SignedText(c.value), c.text);
    // The same number as a source delivers it: kind tells which of the cell's value members is
    // filled. The text and the typed value must both keep it whole.
    DbCell cell;
    cell.kind = DbCell::kSigned;
    cell.bits = 64;
    cell.signedValue = c.value;
    EXPECT_EQ(VariantToText(cell), c.text);
    EXPECT_EQ(DbCellValue(cell).int64, c.value);
  }
  // Read as signed, these 64 bits would be -1, so the unsigned kind needs a path of its own, here
  // and through the cell below.
  EXPECT_EQ(UnsignedText(UINT64_MAX), L"18446744073709551615");
  EXPECT_EQ(UnsignedText(4294967295ULL), L"4294967295");
  DbCell huge;
  huge.kind = DbCell::kUnsigned;
  huge.bits = 64;
  huge.unsignedValue = UINT64_MAX;
  EXPECT_EQ(VariantToText(huge), L"18446744073709551615");
}

TEST(ValueTexts, DatesTimesAndSpansInOneForm) {
  // The shape decides how a text is completed: "2024-03-05" read as DateTime gains 00:00:00, while
  // a Date stays without a time. Hours of a Time may pass 24 or be negative, an offset +03 is
  // written +03:00, and the zero date is kept as it is.
  const struct {
    const wchar_t* given;
    CalendarValue::Shape shape;
    const wchar_t* shown;
    const wchar_t* english;
  } cases[] = {
      {L"1999-12-31", CalendarValue::Date, L"31.12.1999", L"12/31/1999"},
      {L"2024-03-05 14:07:09", CalendarValue::DateTime, L"05.03.2024 14:07:09", L"03/05/2024 14:07:09"},
      {L"2024-03-05", CalendarValue::DateTime, L"05.03.2024 00:00:00", L"03/05/2024 00:00:00"},
      {L"1850-06-15 06:00:00.5", CalendarValue::DateTime, L"15.06.1850 06:00:00.5", L"06/15/1850 06:00:00.5"},
      {L"2024-03-05 11:07:09.123+03", CalendarValue::DateTime, L"05.03.2024 11:07:09.123+03:00",
       L"03/05/2024 11:07:09.123+03:00"},
      {L"2024-03-05T14:07:09-05:30", CalendarValue::DateTime, L"05.03.2024 14:07:09-05:30",
       L"03/05/2024 14:07:09-05:30"},
      {L"0044-03-15 BC", CalendarValue::Date, L"15.03.0044 BC", L"03/15/0044 BC"},
      {L"12345-01-01", CalendarValue::Date, L"01.01.12345", L"01/01/12345"},
      {L"0000-00-00", CalendarValue::Date, L"00.00.0000", L"00/00/0000"},
      {L"infinity", CalendarValue::Date, L"infinity", L"infinity"},
      {L"-infinity", CalendarValue::DateTime, L"-infinity", L"-infinity"},
      {L"08:09:10", CalendarValue::Time, L"08:09:10", L"08:09:10"},
      {L"23:59:59.999", CalendarValue::Time, L"23:59:59.999", L"23:59:59.999"},
      {L"100:00:00", CalendarValue::Time, L"100:00:00", L"100:00:00"},
      {L"-05:00:00", CalendarValue::Time, L"-05:00:00", L"-05:00:00"},
      {L"14:00:00+03", CalendarValue::Time, L"14:00:00+03:00", L"14:00:00+03:00"},
      // An old local mean time keeps the seconds of its offset.
      {L"1850-01-01 00:00:00+02:30:17", CalendarValue::DateTime, L"01.01.1850 00:00:00+02:30:17",
       L"01/01/1850 00:00:00+02:30:17"},
      {L"1880-01-01 00:00:00-04:56:02", CalendarValue::DateTime, L"01.01.1880 00:00:00-04:56:02",
       L"01/01/1880 00:00:00-04:56:02"},
      {L"10:00:00+05:30:17", CalendarValue::Time, L"10:00:00+05:30:17", L"10:00:00+05:30:17"},
  };
  for (const auto& c : cases) {
    CalendarValue value;
    ASSERT_TRUE(ParseCalendarText(c.given, c.shape, value)) << WideToUtf8(c.given);
    // The language is shared by the whole process, so it is set before each comparison and put
    // back after the English one. Neither ASSERT in the loop stands between those two calls, so a
    // failure cannot leave English set for later tests.
    SetDbLanguage(L"", L"");
    EXPECT_EQ(CalendarText(value), c.shown) << WideToUtf8(c.given);
    SetDbLanguage(L"english", L"");
    EXPECT_EQ(CalendarText(value), c.english) << WideToUtf8(c.given);
    SetDbLanguage(L"", L"");
    // What is bound to find the value again reads back as the same value.
    CalendarValue again;
    ASSERT_TRUE(ParseCalendarText(CalendarIsoText(value), c.shape, again)) << WideToUtf8(CalendarIsoText(value));
    EXPECT_EQ(CalendarText(again), c.shown);
  }
  CalendarValue none;
  // A text counts as refused when at least one of the two shapes refuses it; once DateTime has,
  // Time is not tried.
  for (const wchar_t* text : {L"", L"notadate", L"2024-13-45", L"2024-01-01 25:00:00", L"12:61:00"})
    EXPECT_FALSE(ParseCalendarText(text, CalendarValue::DateTime, none) &&
                 ParseCalendarText(text, CalendarValue::Time, none))
        << WideToUtf8(text);
}

}  // namespace
