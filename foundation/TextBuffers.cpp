/*
 * Allocates, copies, trims, formats and checks zero-terminated texts, narrow and wide. Functions
 * that return fresh text hand it to the caller, who releases it with DeleteTextBuffer, since the
 * buffers come from new[] and not from malloc. Templates in the unnamed namespaces do the work
 * shared by both character widths, and the public functions choose the width, the removable
 * characters and the lock kind. The last part converts between integers and byte runs, in either
 * byte order.
 */
#include "foundation/TextBuffers.h"

#include <chrono>
#include <cinttypes>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "foundation/CXLockManager.h"
#include "foundation/CodePages.h"
#include "foundation/MemoryManager.h"
#include "foundation/Services.h"

namespace vellamora {

// The empty parentheses after new[] zero the whole buffer. A caller that writes at most n units
// therefore keeps two zeros behind the text and need not terminate it.
char* NewTextBuffer(std::size_t n, std::uint32_t lockKind) {
  XLockGuard guard(lockKind);
  return new char[n + 2]();
}

wchar_t* NewTextBufferW(std::size_t n, std::uint32_t lockKind) {
  XLockGuard guard(lockKind);
  return new wchar_t[n + 2]();
}

// Null returns before the lock is taken. The pointer must be the start of a new[] buffer, not a
// place inside one.
void DeleteTextBuffer(const char* text, std::uint32_t lockKind) {
  if (!text) return;
  XLockGuard guard(lockKind);
  delete[] text;
}

void DeleteTextBuffer(const wchar_t* text, std::uint32_t lockKind) {
  if (!text) return;
  XLockGuard guard(lockKind);
  delete[] text;
}

namespace {

template <typename Char>
Char LowerAscii(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + (Char('a') - Char('A'))) : c;
}

template <typename Char>
bool SameIgnoringAsciiCase(Char x, Char y) {
  return LowerAscii(x) == LowerAscii(y);
}

}  // namespace

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal reads as many units from b as a holds. Letters
  // outside A to Z must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameIgnoringAsciiCase<char>);
}

bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameIgnoringAsciiCase<wchar_t>);
}

// The index returned counts from the start of the text, not from `from`: "cd" in "abCD" from 1
// gives 2. An empty pattern is never found, unlike with wstring_view::find.
std::size_t FindIgnoringAsciiCase(std::wstring_view text, std::wstring_view pattern, std::size_t from) {
  if (pattern.empty() || from > text.size()) return std::wstring_view::npos;
  const auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), pattern.begin(),
                                 pattern.end(), SameIgnoringAsciiCase<wchar_t>);
  return found == text.end() ? std::wstring_view::npos : static_cast<std::size_t>(found - text.begin());
}

}  // namespace vellamora

using vellamora::NewTextBuffer;
using vellamora::NewTextBufferW;

namespace {

constexpr std::size_t kNumberBufferSize = 30;

template <typename Char>
std::size_t LengthOf(const Char* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Number texts fill 28 of the 30 units, so the buffer keeps its two spare zeros.
template <typename Char>
Char* FormatNumber(const char* format, auto value) {
  // The longest 64-bit values take 20 characters, sign included, so neither the digits nor the
  // copy is cut short.
  char digits[kNumberBufferSize] = {};
  std::snprintf(digits, sizeof digits, format, value);
  Char* result = vellamora::NewTextBufferOf<Char>(kNumberBufferSize - 2);
  for (std::size_t i = 0; digits[i]; ++i) result[i] = static_cast<Char>(digits[i]);
  return result;
}

template <typename Char>
Char* DuplicateOf(const Char* text, std::int32_t length) {
  if (!IsValidPointer(&text)) return nullptr;
  // A positive length is taken as given, with no search for a terminator, so the text must hold
  // that many units. Otherwise the text is measured up to its zero.
  const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : LengthOf(text);
  Char* copy = vellamora::NewTextBufferOf<Char>(n);
  std::copy(text, text + n, copy);
  return copy;
}

bool IsBlankOrTab(unsigned c) { return c == ' ' || c == '\t'; }
bool IsBlankTabOrLineEnd(unsigned c) { return IsBlankOrTab(c) || c == '\r' || c == '\n'; }

template <typename Char, typename Removable>
Char* TrimCopy(const Char* text, bool front, bool back, Removable removable, std::uint32_t lockKind) {
  // Narrows the range first..end from the chosen sides, then copies it. The back loop stops at
  // first, so a text of blanks alone gives an empty text. The buffer is sized for the untrimmed
  // length, and what the copy leaves over stays zero.
  const std::size_t length = LengthOf(text);
  std::size_t first = 0;
  std::size_t end = length;
  if (front)
    while (first < end && removable(static_cast<unsigned>(text[first]))) ++first;
  if (back)
    while (end > first && removable(static_cast<unsigned>(text[end - 1]))) --end;
  Char* result = vellamora::NewTextBufferOf<Char>(length, lockKind);
  std::copy(text + first, text + end, result);
  return result;
}

}  // namespace

// A count of 0 or less still gives a buffer, holding an empty text.
char* AllocText(std::int32_t n) { return NewTextBuffer(n > 0 ? n : 0, 2); }

wchar_t* AllocTextW(std::int32_t n) { return NewTextBufferW(n > 0 ? n : 0); }

wchar_t* AllocTextBufferW(std::int32_t n) { return AllocTextW(n); }

char* DuplicateText(const char* text, std::int32_t length) { return DuplicateOf(text, length); }

wchar_t* DuplicateTextW(const wchar_t* text, std::int32_t length) { return DuplicateOf(text, length); }

// Copies exactly n bytes, zeros among them included, where DuplicateText with length 0 would stop
// at the first zero.
char* CopyBytes(const void* bytes, std::int32_t n) {
  char* copy = AllocText(n);
  if (n > 0) std::memcpy(copy, bytes, static_cast<std::size_t>(n));
  return copy;
}

void CopyText(char* destination, const char* text) {
  RequireValidPointer(destination);
  RequireValidPointer(text);
  std::strcpy(destination, text);
}

void AssignText(char** held, const char* text) {
  if (!IsValidPointer(&text)) return;
  // Copied before the held text is deleted, so text may point into the text being replaced.
  char* copy = DuplicateText(text, 0);
  if (IsValidPointer(held)) vellamora::DeleteTextBuffer(*held);
  *held = copy;
}

void FillText(char* text, char byte, std::int32_t count) {
  RequireValidPointer(text);
  // A count of 0 or less overwrites the text up to its terminator, which stays. A positive count
  // writes just that many bytes and adds no terminator, so the buffer must have room.
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : LengthOf(text);
  std::memset(text, static_cast<unsigned char>(byte), n);
}

char* IntToText(std::int32_t value) { return FormatNumber<char>("%" PRId32, value); }
char* Int64ToText(std::int64_t value) { return FormatNumber<char>("%" PRId64, value); }
char* UInt64ToText(std::uint64_t value) { return FormatNumber<char>("%" PRIu64, value); }
wchar_t* IntToTextW(std::int32_t value) { return FormatNumber<wchar_t>("%" PRId32, value); }
wchar_t* Int64ToTextW(std::int64_t value) { return FormatNumber<wchar_t>("%" PRId64, value); }
wchar_t* UInt64ToTextW(std::uint64_t value) { return FormatNumber<wchar_t>("%" PRIu64, value); }

bool IntToTextInPlace(std::int32_t value, char* buffer) {
  RequireValidPointer(buffer);
  // The buffer must hold 12 bytes: -2147483648 has 11 characters, plus the zero.
  std::snprintf(buffer, 12, "%" PRId32, value);
  return true;
}

char* DoubleToText(double value) {
  char scratch[349] = {};
  // Up to 40 significant digits show the stored binary value: 0.5 stays 0.5, while 0.1 shows the
  // further digits of its nearest double. Very large and very small values come out with an
  // exponent.
  std::snprintf(scratch, sizeof scratch, "%.40g", value);
  const std::size_t length = std::strlen(scratch);
  if (length > 0 && scratch[length - 1] == '.') scratch[length - 1] = '\0';
  return DuplicateText(scratch, 0);
}

wchar_t* DoubleToTextW(double value) {
  // Infinities and NaN give null here, while DoubleToText writes them as words, so callers must
  // test the wide result.
  if (!std::isfinite(value)) return nullptr;
  char* narrow = DoubleToText(value);
  wchar_t* wide = MultiByteToWideAlloc(narrow, 0, 0);
  vellamora::DeleteTextBuffer(narrow);
  return wide;
}

bool IsEmptyText(const char* text) { return !IsValidPointer(&text) || text[0] == '\0'; }

bool IsEmptyTextW(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

bool IsNumberText(const char* text, bool allowPoint) {
  RequireValidPointer(text);
  return IsNumberTextOf(std::string_view(text, LengthOf(text)), allowPoint);
}

// Counts the characters that are allowed where they stand and passes when that is all of them.
// "-5" passes, "5-" and a lone "-" do not, and an empty text passes, as 0 equals 0.
bool IsNumberTextOf(std::string_view text, bool allowPoint) {
  const std::size_t length = text.size();
  std::size_t counted = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      ++counted;
    else if (c == '-' && i == 0 && length > 1)
      ++counted;
    else if (c == '.' && allowPoint && length > 1)
      ++counted;
  }
  return counted == length;
}

bool IsIdentifierText(const char* text) {
  RequireValidPointer(text);
  return IsIdentifierTextOf(std::string_view(text, LengthOf(text)));
}

bool IsIdentifierTextOf(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    // A digit is accepted from the second character on: "a1" passes, "1a" does not.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

bool HasHighBitChars(const char* text) {
  RequireValidPointer(text);
  // The cast matters where char is signed: there a byte of 0x80 or more is negative and would
  // never compare as high.
  for (std::size_t i = 0; text[i]; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  return false;
}

// The two TrimBlanks forms stop at line ends, so "a \n" keeps its blank; the one-sided trims below
// remove line ends too.
char* TrimBlanks(const char* text) { return TrimCopy(text, true, true, IsBlankOrTab, 2); }
wchar_t* TrimBlanksW(const wchar_t* text) { return TrimCopy(text, true, true, IsBlankOrTab, 5); }
char* TrimLeft(const char* text) { return TrimCopy(text, true, false, IsBlankTabOrLineEnd, 5); }
wchar_t* TrimLeftW(const wchar_t* text) { return TrimCopy(text, true, false, IsBlankTabOrLineEnd, 5); }
char* TrimRight(const char* text) { return TrimCopy(text, false, true, IsBlankTabOrLineEnd, 5); }
wchar_t* TrimRightW(const wchar_t* text) { return TrimCopy(text, false, true, IsBlankTabOrLineEnd, 5); }

std::int32_t GetDayOfWeekNumber() {
  const std::time_t now = std::chrono::system_clock::to_time_t(vellamora::GetClock().Now());
  std::tm local{};
  int weekday = 7;  // when the calendar time cannot be had
  if (localtime_r(&now, &local) && std::mktime(&local) != static_cast<std::time_t>(-1)) weekday = local.tm_wday;
  // Saturday wraps round to 1, so every day keeps its own number.
  const std::int32_t n = weekday + 2;
  // Sunday, 0, gives 2 and Friday, 5, gives 7. Saturday reaches 8 and becomes 1, and so does the 9
  // that comes from a failed conversion.
  return n <= 7 ? n : 1;
}

int ReportBadAllocSize(std::size_t) { return 0; }

// Reseeds the C library's shared generator, so other users of rand in the process are affected as
// well. The mask limits the result to 0..32767.
std::int32_t SeededRandom(std::uint32_t seed) {
  std::srand(seed);
  return std::rand() & 0x7FFF;
}

// Both ends are inclusive: 2 and 5 move four bytes to places 0 to 3. The copy in between is needed
// because the ranges may overlap, which memcpy does not allow. Bytes behind the moved ones keep
// their old values.
char* MoveBytesToFront(char* buffer, std::int32_t start, std::int32_t end) {
  const std::int32_t count = end - start + 1;
  if (count <= 0) return buffer;
  char* copy = CopyBytes(buffer + start, count);
  std::memcpy(buffer, copy, static_cast<std::size_t>(count));
  vellamora::DeleteTextBuffer(copy, 2);
  return buffer;
}

char* IntToShiftedBytes(std::int32_t value, std::int32_t start, std::int32_t last) {
  char* bytes = AllocText(last + 1);
  const auto bits = static_cast<std::uint32_t>(value);
  // Writes the value big-endian so that its lowest byte lands at last. For 0x01020304 with start 2
  // and last 5, places 2 to 5 hold 01 02 03 04, and the move then brings them to the front.
  for (std::int32_t i = 0; i < 4 && i <= last; ++i) bytes[last - i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return MoveBytesToFront(bytes, start, last);
}

// The result points to one static array: the next call overwrites it, and it must not be deleted.
const unsigned char* IntToBigEndianBytes(std::int32_t value) {
  static unsigned char bytes[4];
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
  return bytes;
}

namespace {

// Signed bytes summed in 32 bits (wrapping), the first or the last most significant.
std::int32_t SignedBytesToInt(const unsigned char* first, std::int32_t count, bool bigEndian) {
  std::uint32_t sum = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t place = bigEndian ? count - 1 - k : k;
    if (place >= 4) continue;  // shifted out of 32 bits
    const auto byte = static_cast<std::int32_t>(static_cast<signed char>(first[k]));
    // Bytes of 0x80 and above count as negative: FF 01, lowest first, gives -1 + 256 = 255. The
    // unsigned shift keeps the sum defined when it wraps.
    sum += static_cast<std::uint32_t>(byte) << (8 * place);
  }
  return static_cast<std::int32_t>(sum);
}

}  // namespace

std::int32_t ShiftIntBytes(std::int32_t value, std::int32_t start, std::int32_t last) {
  if (start < 0 || last < start) return 0;
  // Only the last four of the last + 1 big-endian bytes can be non-zero, and
  // only four places fit in 32 bits: the bytes needed are those of the value
  // itself, without building the buffer.
  unsigned char tail[4] = {};
  std::int32_t count = 0;
  const auto bits = static_cast<std::uint32_t>(value);
  // For 0x01020304 with start 2 and last 3, this takes 03 and 04, giving 3 * 256 + 4 = 772.
  for (std::int32_t j = std::max(start, last - 3); j <= last; ++j)
    tail[count++] = static_cast<unsigned char>(bits >> (8 * (last - j)));
  return SignedBytesToInt(tail, count, true);
}

// Lowest byte first; bytes from the fifth on are skipped without being read.
std::int32_t BytesToIntAt(const unsigned char* bytes, std::int32_t index, std::int32_t count) {
  if (bytes == nullptr || index < 0 || count <= 0) return 0;
  return SignedBytesToInt(bytes + index, count, false);
}

std::uint32_t LittleEndianBytesToInt(const unsigned char* bytes) {
  // Bytes count as unsigned here, so FF 01 00 00 gives 511, where BytesToIntAt gives 255. The top
  // byte is widened first because shifting a value of 0x80 or more by 24 would not fit an int.
  // Four bytes must be readable.
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}
