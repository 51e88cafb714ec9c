/*
 * Checks the conversions between date records, epoch seconds and text: formatters for database,
 * system, tm and OLE dates, a parser for three written forms, and short stamps made from the
 * clock. Most expected texts are literals, so padding and field order are pinned exactly. Tests
 * whose results depend on local time use the fixture, which holds a fixed zone. Those that read
 * the current time also need a TestHome, whose clock they set by hand before the calls.
 */
#include <gtest/gtest.h>

#include <sqltypes.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>

#include "foundation/DateTimeText.h"
#include "support/LocalTime.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;

namespace {

// Tests in Central European time (see FixedTimeZone).
class FixedTimeZone : public ::testing::Test {
 protected:
  static std::chrono::system_clock::time_point Local(int year, int month, int day, int hour, int minute, int second,
                                                     int milliseconds = 0) {
    return test::LocalTimePoint(year, month, day, hour, minute, second, milliseconds);
  }

  static std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    return std::chrono::system_clock::to_time_t(Local(year, month, day, hour, minute, second));
  }

 private:
  // Lives as long as the fixture, so it covers each test body. The test:: is needed because the
  // plain name means the enclosing class here.
  test::FixedTimeZone zone_;
};

// The fraction is in nanoseconds: 250000000 is 250 ms.
SQL_TIMESTAMP_STRUCT Stamp(int year, int month, int day, int hour, int minute, int second, unsigned fraction) {
  SQL_TIMESTAMP_STRUCT stamp{};
  stamp.year = static_cast<SQLSMALLINT>(year);
  stamp.month = static_cast<SQLUSMALLINT>(month);
  stamp.day = static_cast<SQLUSMALLINT>(day);
  stamp.hour = static_cast<SQLUSMALLINT>(hour);
  stamp.minute = static_cast<SQLUSMALLINT>(minute);
  stamp.second = static_cast<SQLUSMALLINT>(second);
  stamp.fraction = fraction;
  return stamp;
}

// Takes over an array made with new[] and copies it into the returned string before the array is
// freed. The text must not be null.
std::string Take(char* text) {
  std::unique_ptr<char[]> owned(text);
  return owned.get();
}

std::wstring Take(wchar_t* text) {
  std::unique_ptr<wchar_t[]> owned(text);
  return owned.get();
}

}  // namespace

TEST(DateTimeText, RecordsWithAFraction) {
  // 12 ms, as a database gives it in nanoseconds and the system time in milliseconds.
  const auto stamp = Stamp(2024, 3, 5, 14, 7, 9, 12000000);
  SYSTEMTIME system;
  system.wYear = 2024;
  system.wMonth = 3;
  system.wDay = 5;
  system.wHour = 14;
  system.wMinute = 7;
  system.wSecond = 9;
  system.wMilliseconds = 12;
  struct Case {
    bool slash;
    int type;
    const wchar_t* expected;
  };
  const Case cases[] = {
      // clang-format off
      {false, 0, L"05.03.2024 14:07:09.012"}, {true, 0, L"03/05/2024 14:07:09.012"},
      {false, 1, L"05.03.2024"},              {true, 1, L"03/05/2024"},
      {false, 2, L"14:07:09"},                {true, 3, L"14:07:09.012"},
      {false, 4, L""},                        {true, 4, L""},
      {false, 7, L""},                        {true, -1, L""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "slash " << c.slash << " type " << c.type);
    // One table serves both record kinds, so the two formatters have to agree. Types 0 to 3 give
    // date and time, date, time, and time with milliseconds; the other numbers tried give an empty
    // text.
    EXPECT_EQ(FormatDateTimeText(stamp, c.slash, c.type), c.expected);
    EXPECT_EQ(FormatSystemTimeText(system, c.slash, c.type), c.expected);
  }
  system.wMilliseconds = 45;
  EXPECT_EQ(FormatSystemTimeText(system, false, 3), L"14:07:09.045");
  // The short form puts the time first and the day before the month, and pads nothing.
  EXPECT_EQ(FormatTimestampShortText(stamp), L"14:7:9 5/3/2024");
}

TEST(DateTimeText, TmRecords) {
  std::tm value{};
  value.tm_year = 124;
  // A tm counts months from 0 and years from 1900, so 3 is April and 124 is 2024.
  value.tm_mon = 3;
  value.tm_mday = 13;
  value.tm_hour = 9;
  value.tm_min = 5;
  value.tm_sec = 7;
  struct Case {
    bool slash;
    int type;
    const wchar_t* expected;
  };
  const Case cases[] = {
      // clang-format off
      {false, 0, L"13.04.2024 09:05:07"}, {true, 0, L"04/13/2024 09:05:07"}, {false, 1, L"13.04.2024"},
      {false, 2, L"09:05:07"},            {true, 3, L"09:05:07"},            {true, 4, L"2024-04-13T09:05:07"},
      {false, 4, L""},                    {true, 5, L""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "slash " << c.slash << " type " << c.type);
    // A tm has no milliseconds, so types 2 and 3 read alike. Type 4 gives the ISO form, but only
    // with slash set.
    EXPECT_EQ(FormatTmText(value, c.slash, c.type), c.expected);
  }
}

TEST_F(FixedTimeZone, TimeTIsShownAsUtcWhateverTheZone) {
  // 2024-04-13 23:30:00 UTC is already the 14th in Central Europe.
  const std::time_t value = 1713051000;
  EXPECT_EQ(FormatTimeTText(value, false, 1), L"13.04.2024");
  EXPECT_EQ(FormatTimeTText(value, true, 0), L"04/13/2024 23:30:00.000");
}

// Day 0 is 30 December 1899 and the fraction is the time of day. Below zero the fraction still
// counts forward: -1.25 is day -1, 29 December, plus a quarter of a day, 6:00. Dates out of range
// show -1 in every field.
TEST(DateTimeText, OleDates) {
  struct Case {
    DATE date;
    bool slash;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {45356.588298611, false, L"5.3.2024 14:7:9"},
      {45356.588298611, true, L"3/5/2024 14:7:9"},
      {0.0, false, L"30.12.1899 0:0:0"},
      {-1.25, false, L"29.12.1899 6:0:0"},
      {2.9999999, false, L"2.1.1900 0:0:0"},  // rounded to the next second, the next day
      {1e9, false, L"-1.-1.-1 -1:-1:-1"},
      {-1e9, true, L"-1/-1/-1 -1:-1:-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(FormatOleDateText(c.date, c.slash), c.expected);
  }
}

TEST_F(FixedTimeZone, RecordsToTimeTAreLocal) {
  SYSTEMTIME summer;
  summer.wYear = 2024;
  summer.wMonth = 7;
  summer.wDay = 1;
  summer.wHour = 12;
  // Noon in summer is 10:00 UTC; noon on 5 March (winter) is 11:00 UTC.
  EXPECT_EQ(SystemTimeToTimeT(summer), 1719828000);
  EXPECT_EQ(OleDateToTimeT(45356.5), 1709636400);
  EXPECT_EQ(OleDateToTimeT(1e9), -1);
}

TEST_F(FixedTimeZone, ParsesTheThreeForms) {
  const std::time_t expected = LocalTime(2024, 4, 13, 9, 5, 7);
  struct Case {
    const char* text;
    int format;
    std::time_t time;
    int milliseconds;
  };
  const Case cases[] = {
      {"2024-04-13T09:05:07.250", 0, expected, 250},
      {"04/13/2024 09:05:07", 1, expected, 0},
      {"13.04.2024 09:05:07", 2, expected, 0},
      {"13.04.2024 09:05:07.5", 2, expected, 5},
      {"2024-04-13", 0, LocalTime(2024, 4, 13, 0, 0, 0), 0},
      {"13.04.2024", 2, LocalTime(2024, 4, 13, 0, 0, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Format 0 is the ISO form, 1 has the month first with slashes, 2 the day first with points. A
    // text without a time means midnight. Digits after the seconds are read as a whole number of
    // milliseconds, not as a decimal fraction: .5 gives 5, not 500.
    const TimeB64 result = ParseDateTimeText(c.text, c.format);
    EXPECT_EQ(result.time, c.time);
    EXPECT_EQ(result.millitm, c.milliseconds);
    EXPECT_EQ(result.timezone, 0);
    EXPECT_EQ(result.dstflag, 0);
  }
  // Broken input does not fail: missing pieces are 0, so year 0, month 0 and
  // day 0 are 30 November of the year before year 0; an unknown form sets no
  // field, and the zeroed record is 31 December 1899 (both midnight, UTC+1).
  const Case broken[] = {
      {nullptr, 0, -62169987600, 0},
      {"", 1, -62169987600, 0},
      {"garbage", 2, -62169987600, 0},
      {"2024-04-13T09:05:07.250", 7, -2209078800, 0},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    const TimeB64 result = ParseDateTimeText(c.text, c.format);
    EXPECT_EQ(result.time, c.time);
    EXPECT_EQ(result.millitm, c.milliseconds);
  }
}

// The formatter writes the milliseconds with three digits, which the parser needs: .250 comes back
// as 250.
TEST_F(FixedTimeZone, FormattedTextsReadBack) {
  const auto stamp = Stamp(2024, 4, 13, 9, 5, 7, 250000000);
  const std::string slash = "04/13/2024 09:05:07.250";
  ASSERT_EQ(FormatDateTimeText(stamp, true, 0), std::wstring(slash.begin(), slash.end()));
  const TimeB64 result = ParseDateTimeText(slash.c_str(), 1);
  EXPECT_EQ(result.time, LocalTime(2024, 4, 13, 9, 5, 7));
  EXPECT_EQ(result.millitm, 250);
}

TEST_F(FixedTimeZone, CurrentDateTimeTextFollowsTheClock) {
  TestHome home;
  home.TestClock().SetNow(Local(2025, 1, 5, 9, 5, 7));
  EXPECT_EQ(CurrentDateTimeText(0), L"5.1.2025 9:5:7");
  EXPECT_EQ(CurrentDateTimeText(1), L"5.1.2025");
  EXPECT_EQ(CurrentDateTimeText(2), L"9:5:7");
  // Kind 3 tells whether daylight saving is in force: 0 in January, and 1 for the July date below.
  EXPECT_EQ(CurrentDateTimeText(3), L"0");
  EXPECT_EQ(CurrentDateTimeText(9), L"");
  home.TestClock().SetNow(Local(2025, 7, 5, 9, 5, 7));
  EXPECT_EQ(CurrentDateTimeText(3), L"1");
  EXPECT_EQ(Take(CurrentUnixTimeText()),
            std::to_string(std::chrono::system_clock::to_time_t(Local(2025, 7, 5, 9, 5, 7))));
}

TEST_F(FixedTimeZone, TimeStampsAreShortAndUnique) {
  TestHome home;
  // 13 April 2024 09:05:07.123, daylight saving in force.
  home.TestClock().SetNow(Local(2024, 4, 13, 9, 5, 7, 123));
  // Digits are base 62, lowest place first. 123 ms is 61 + 1 * 62, so z1; then come second 7,
  // minute 5 and hour 9. f1 is 41 + 62 = 103, the day of the year counted from 0; 3 is April
  // counted from 0, 02 is 124 years since 1900, and the last 1 is daylight saving.
  EXPECT_EQ(Take(MakeTimeStampText()), L"z1759f13021");

  // Fields have fixed widths: 5 ms and 7 s are not 0 ms and 57 s, or 575 ms and 0 s...
  home.TestClock().SetNow(Local(2024, 4, 14, 9, 5, 7, 5));
  const std::wstring fiveMilliseconds = Take(MakeTimeStampText());
  EXPECT_EQ(fiveMilliseconds, L"50759g13021");
  EXPECT_EQ(fiveMilliseconds.size(), 11u);

  // ... and calls within one millisecond still give different stamps.
  std::set<std::wstring> stamps{fiveMilliseconds};
  // The clock stands still here, so the stamps must differ by something other than the time.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(stamps.insert(Take(MakeTimeStampText())).second);
}

TEST(DateTimeText, Base62AndYesNo) {
  struct Case {
    std::int32_t value;
    const char* expected;
  };
  // Digits run 0-9, A-Z, a-z: 62 is 0 + 1 * 62, written 01, and 3844 is 62 * 62, written 001.
  const Case cases[] = {{0, "0"}, {9, "9"}, {10, "A"}, {36, "a"}, {61, "z"}, {62, "01"}, {3843, "zz"}, {3844, "001"}};
  for (const auto& c : cases) EXPECT_EQ(Take(EncodeBase62(c.value)), c.expected) << c.value;

  EXPECT_STREQ(YesNoText(true), L"yes");
  EXPECT_STREQ(YesNoText(false), L"no");
  // A negative number counts as yes too. The reverse check below takes only the exact lower-case
  // word, and null is no.
  EXPECT_STREQ(YesNoTextOfInt(-3), L"yes");
  EXPECT_STREQ(YesNoTextOfInt(0), L"no");
  EXPECT_TRUE(IsYesText(L"yes"));
  EXPECT_FALSE(IsYesText(L"Yes"));
  EXPECT_FALSE(IsYesText(nullptr));
}
