/*
 * Pins down the exact results of text and byte helpers, many of which return a new buffer that the
 * caller must free with delete[]. The tests hand such buffers to a unique_ptr or to Take at once,
 * so a failed check does not leak them. Several comparisons read past the end of the text, because
 * the zeros after it are part of what the helpers promise. Null and otherwise bad pointers are
 * tested function by function, as the answer differs: a null result, no action, "empty", or
 * std::bad_alloc.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "foundation/TextBuffers.h"
#include "support/LocalTime.h"
#include "support/TestHome.h"

using namespace vellamora;
using vellamora::test::TestHome;

namespace {

// A pointer the pointer test refuses but that is not null.
const char* const kBadPointer = reinterpret_cast<const char*>(0x100);

// Takes ownership of a new[] buffer, copies it up to its first zero and frees it. Null becomes an
// empty string, so a test that must tell null from "" has to look at the pointer itself.
template <typename Char>
std::basic_string<Char> Take(Char* text) {
  std::unique_ptr<Char[]> owned(text);
  return owned ? std::basic_string<Char>(owned.get()) : std::basic_string<Char>();
}

}  // namespace

TEST(TextBuffers, AllocationsAndCopiesCarryTwoSpareZeros) {
  // Even a text of length zero has room for two zeros.
  std::unique_ptr<char[]> empty(AllocText(0));
  EXPECT_EQ(std::memcmp(empty.get(), "\0\0", 2), 0);
  std::unique_ptr<wchar_t[]> emptyWide(AllocTextW(0));
  EXPECT_EQ(emptyWide[0], L'\0');
  EXPECT_EQ(emptyWide[1], L'\0');

  // The second argument limits the characters copied: 2 of "abc" gives "ab" and its two zeros. A
  // limit of 0 means the whole text, as the "whole" case shows.
  std::unique_ptr<char[]> ab(DuplicateText("abc", 2));
  EXPECT_EQ(std::memcmp(ab.get(), "ab\0\0", 4), 0);
  std::unique_ptr<wchar_t[]> abWide(DuplicateTextW(L"abc", 2));
  EXPECT_EQ(std::wstring(abWide.get(), 4), std::wstring(L"ab\0\0", 4));
  EXPECT_EQ(Take(DuplicateText("whole", 0)), "whole");
  EXPECT_EQ(DuplicateText(kBadPointer, 0), nullptr);
  EXPECT_EQ(DuplicateText(nullptr, 0), nullptr);

  // CopyBytes goes by the count and does not stop at a zero inside: three bytes and two spare
  // zeros make the five compared.
  std::unique_ptr<char[]> bytes(CopyBytes("a\0b", 3));
  EXPECT_EQ(std::memcmp(bytes.get(), "a\0b\0\0", 5), 0);
}

TEST(TextBuffers, AssignCopyAndFill) {
  // The text must come from new[], as it is released with delete[] below. AssignText gets the
  // address of the pointer because the new, longer text needs another buffer.
  char* held = DuplicateText("old", 0);
  AssignText(&held, "new text");
  EXPECT_STREQ(held, "new text");
  AssignText(&held, kBadPointer);  // nothing happens
  EXPECT_STREQ(held, "new text");
  delete[] held;

  // Seven letters and a zero fill the array. Copying "abc" writes four bytes and leaves the
  // remaining "zzz" alone, so the rest is not padded with zeros as strncpy would do.
  char destination[8] = "zzzzzzz";
  CopyText(destination, "abc");
  EXPECT_EQ(std::memcmp(destination, "abc\0zzz", 8), 0);
  EXPECT_THROW(CopyText(destination, nullptr), std::bad_alloc);

  char text[] = "abc";
  // A count of 2 overwrites two characters; a count of 0 runs to the end of the text.
  FillText(text, 'x', 2);
  EXPECT_STREQ(text, "xxc");
  FillText(text, 'y', 0);
  EXPECT_STREQ(text, "yyy");
  // The q behind the terminator would change if a count of 0 wrote before testing for the end.
  char empty[] = "\0q";
  FillText(empty, 'x', 0);
  EXPECT_EQ(std::memcmp(empty, "\0q", 2), 0);
  EXPECT_THROW(FillText(nullptr, 'x', 1), std::bad_alloc);
}

TEST(TextBuffers, NumbersToText) {
  // The smallest values are the hard ones: their magnitude does not fit the signed type, so simply
  // negating them would overflow.
  EXPECT_EQ(Take(IntToText(std::numeric_limits<std::int32_t>::min())), "-2147483648");
  EXPECT_EQ(Take(Int64ToText(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(Take(UInt64ToText(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(Take(IntToTextW(-5)), L"-5");
  EXPECT_EQ(Take(Int64ToTextW(1234567890123)), L"1234567890123");
  EXPECT_EQ(Take(UInt64ToTextW(std::numeric_limits<std::uint64_t>::max())), L"18446744073709551615");
  // The longest 32-bit number, "-2147483648", has 11 characters; the twelfth is for the zero.
  char buffer[12];
  EXPECT_TRUE(IntToTextInPlace(-42, buffer));
  EXPECT_STREQ(buffer, "-42");
}

TEST(TextBuffers, DoublesToText) {
  TestHome home;
  struct Case {
    double value;
    const char* expected;
  };
  // The results have up to 40 significant digits with trailing zeros dropped, as printf's %.40g
  // gives them. That is why 0.1 shows its nearest binary value while 0.5, which is exact, stays
  // short. Exponent form starts below 1e-4 and at 1e40, where 40 digits no longer reach the units.
  const Case cases[] = {
      {5.0, "5"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1000000000000000055511151231257827021182"},
      {1e-5, "1.000000000000000081803053914031309545862e-05"},
      {1e40, "1.000000000000000030378602842700366689075e+40"},
      {0.0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Take(DoubleToText(c.value)), c.expected);
    std::unique_ptr<wchar_t[]> wide(DoubleToTextW(c.value));
    ASSERT_TRUE(wide);
    // Widening character by character is enough because the expected texts are plain ASCII.
    EXPECT_EQ(std::wstring(wide.get()), std::wstring(c.expected, c.expected + std::strlen(c.expected)));
  }
  // The wide form answers null for infinity and NaN, while the narrow form spells infinity out.
  EXPECT_EQ(DoubleToTextW(std::numeric_limits<double>::infinity()), nullptr);
  EXPECT_EQ(DoubleToTextW(std::nan("")), nullptr);
  EXPECT_EQ(Take(DoubleToText(-std::numeric_limits<double>::infinity())), "-inf");
}

TEST(TextBuffers, NumberAndIdentifierTests) {
  struct NumberCase {
    const char* text;
    bool allowPoint;
    bool expected;
  };
  // An empty text passes, but a text that is not empty needs a digit, so "-" and "." fail. A minus
  // is accepted in front only. With allowPoint the points are not counted, so "1.2.3" passes as
  // well.
  const NumberCase numbers[] = {
      // clang-format off
      {"", false, true},   {"-", false, false},  {"-5", false, true},   {"12a", false, false},
      {"3.5", false, false}, {"3.5", true, true}, {".", true, false},   {"1.", true, true},
      {"1.2.3", true, true}, {"5-", false, false}, {"007", false, true},
      // clang-format on
  };
  for (const auto& c : numbers) EXPECT_EQ(IsNumberText(c.text, c.allowPoint), c.expected) << c.text;

  struct IdentifierCase {
    const char* text;
    bool expected;
  };
  // The byte 0xC0 must be refused; where char is signed it is negative, and the C character tests
  // are undefined for such a value unless it is first converted to unsigned char.
  const IdentifierCase identifiers[] = {
      {"_a1", true}, {"1a", false}, {"", false}, {"Name", true}, {"a-b", false}, {"\xC0", false},
  };
  for (const auto& c : identifiers) EXPECT_EQ(IsIdentifierText(c.text), c.expected) << c.text;

  EXPECT_TRUE(HasHighBitChars("ab\x80"));
  EXPECT_FALSE(HasHighBitChars("abc~"));
  EXPECT_FALSE(HasHighBitChars(""));

  // Here a bad pointer counts as empty, whereas the three tests at the end of this block throw for
  // one.
  EXPECT_TRUE(IsEmptyText(nullptr));
  EXPECT_TRUE(IsEmptyText(kBadPointer));
  EXPECT_TRUE(IsEmptyText(""));
  EXPECT_FALSE(IsEmptyText(" "));
  EXPECT_TRUE(IsEmptyTextW(nullptr));
  EXPECT_FALSE(IsEmptyTextW(L"a"));

  EXPECT_THROW(IsNumberText(nullptr, true), std::bad_alloc);
  EXPECT_THROW(IsIdentifierText(kBadPointer), std::bad_alloc);
  EXPECT_THROW(HasHighBitChars(nullptr), std::bad_alloc);
}

TEST(TextBuffers, Trimming) {
  struct Case {
    const wchar_t* text;
    const wchar_t* blanks;
    const wchar_t* left;
    const wchar_t* right;
  };
  // TrimBlanks removes blanks and tabs but stops at line breaks: " a\r" becomes "a\r", and the
  // text that begins with \r and ends with \n is unchanged. TrimLeft and TrimRight remove line
  // breaks too, each at its own end.
  const Case cases[] = {
      {L"1", L"1", L"1", L"1"},
      {L" \t \t", L"", L"", L""},
      {L" a\r", L"a\r", L"a\r", L" a"},
      {L"\r\n\tx y \n", L"\r\n\tx y \n", L"x y \n", L"\r\n\tx y"},
      {L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Take(TrimBlanksW(c.text)), c.blanks);
    EXPECT_EQ(Take(TrimLeftW(c.text)), c.left);
    EXPECT_EQ(Take(TrimRightW(c.text)), c.right);
  }
  const wchar_t argument[] = L"  keep  ";
  // The result is not needed, but Take still frees it; the check is that the argument keeps its
  // blanks.
  Take(TrimRightW(argument));
  EXPECT_STREQ(argument, L"  keep  ");
  EXPECT_EQ(Take(TrimBlanks("\t a b \t")), "a b");
  EXPECT_EQ(Take(TrimLeft("\r\n x\r\n")), "x\r\n");
  EXPECT_EQ(Take(TrimRight("\r\n x\r\n")), "\r\n x");
}

// Saturday 1, Sunday 2 ... Friday 7: Friday no longer shares Saturday's number.
TEST(TextBuffers, DayOfWeekNumbers) {
  TestHome home;
  // The day number depends on local time, so the zone is fixed. Otherwise noon UTC could already
  // be the next day on the machine running the test.
  vellamora::test::FixedTimeZone utc("UTC0");
  using namespace std::chrono;
  const sys_days monday = year{2024} / January / 1;       // a Monday
  // Indexed by days after Monday: day 5 is Saturday 6 January and must give 1.
  const std::int32_t expected[] = {3, 4, 5, 6, 7, 1, 2};  // Monday to Sunday
  for (int day = 0; day < 7; ++day) {
    home.TestClock().SetNow(monday + days{day} + hours{12});
    EXPECT_EQ(GetDayOfWeekNumber(), expected[day]) << "day " << day;
  }
}

TEST(TextBuffers, RandomAndByteHelpers) {
  const std::int32_t first = SeededRandom(7);
  EXPECT_EQ(SeededRandom(7), first);
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 32767);

  char buffer[] = "abcdef";
  // The arguments are the first and last index, not a start and a count: bytes 2 to 4, "cde", go
  // to the front and the old "def" stays behind them.
  EXPECT_EQ(MoveBytesToFront(buffer, 2, 4), buffer);
  EXPECT_STREQ(buffer, "cdedef");

  // The value sits at the end of last + 1 = 6 bytes, 00 00 01 02 03 04. Moving bytes 2 to 5 to the
  // front gives 01 02 03 04, and the old 03 04 remains after it.
  std::unique_ptr<char[]> shifted(IntToShiftedBytes(0x01020304, 2, 5));
  EXPECT_EQ(std::memcmp(shifted.get(), "\x01\x02\x03\x04\x03\x04", 6), 0);

  EXPECT_EQ(std::memcmp(IntToBigEndianBytes(0x0A0B0C0D), "\x0A\x0B\x0C\x0D", 4), 0);
  const unsigned char little[] = {0x0D, 0x0C, 0x0B, 0xFA};
  // The top byte 0xFA has its high bit set, so the comparison is unsigned.
  EXPECT_EQ(LittleEndianBytesToInt(little), 0xFA0B0C0Du);
  EXPECT_EQ(ReportBadAllocSize(1u << 30), 0);
}

TEST(TextBuffers, ShiftedBytesReadBackAsSignedBigEndian) {
  struct Case {
    std::int32_t value, start, last, expected;
  };
  const Case cases[] = {
      {0x12345678, 0, 3, 0x12345678},
      {0x12345678, 2, 3, 0x5678},
      {0x12345678, 1, 2, 0x5678},      // three bytes 34 56 78, the last two moved
      {0x12345678, 3, 6, 0x12345678},  // leading zero bytes before the value
      {0x12345678, 0, 4, 0x12345678},  // a fifth byte shifts out of 32 bits
      {0x000000FF, 3, 3, -1},          // each byte is signed
      {0x00001280, 2, 3, 0x12 * 256 - 128},
      {INT32_MIN, 0, 3, INT32_MIN},
      {0x01020304, 2, 5, 0x01020304},
      {0x12345678, 2, 1, 0},   // an empty run
      {0x12345678, -1, 3, 0},  // a start before the buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.value << " " << c.start << ".." << c.last);
    EXPECT_EQ(ShiftIntBytes(c.value, c.start, c.last), c.expected);
  }
  // The same bytes as the shifted buffer holds at its front.
  std::unique_ptr<char[]> shifted(IntToShiftedBytes(0x7F80FF01, 1, 3));
  // The bytes are 80 FF 01, which as signed values give -128 * 65536 - 256 + 1 = -8388863. The
  // casts are needed because plain char may be unsigned.
  EXPECT_EQ(ShiftIntBytes(0x7F80FF01, 1, 3), static_cast<signed char>(shifted[0]) * 65536 +
                                                 static_cast<signed char>(shifted[1]) * 256 +
                                                 static_cast<signed char>(shifted[2]));
}

TEST(TextBuffers, BytesAtAnIndexReadLittleEndianAndSigned) {
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x7F, 0x80};
  struct Case {
    std::int32_t index, count, expected;
  };
  // Bytes are signed and added with their weight, so a negative high byte pulls the sum down: 04
  // FF gives 4 - 256 = -252. An empty run and a negative index give 0.
  const Case cases[] = {
      {0, 4, 0x04030201},
      {1, 2, 0x0302},
      {4, 1, -1},
      {3, 2, 0x04 - 256},  // the high byte 0xFF counts -1
      {5, 2, 0x7F - 128 * 256},
      {0, 7, 0x04030201},  // bytes past the fourth shift out of 32 bits
      {2, 0, 0},
      {-1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << "+" << c.count);
    EXPECT_EQ(BytesToIntAt(bytes, c.index, c.count), c.expected);
  }
  EXPECT_EQ(BytesToIntAt(nullptr, 0, 4), 0);
}
