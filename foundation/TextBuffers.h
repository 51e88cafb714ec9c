#pragma once
// Plain zero-terminated text buffers: narrow texts are bytes in the ANSI code
// page, wide texts (names ending in W) are wchar_t.
//
// Buffer contract of every helper that returns a text: the result is a new[]
// buffer the caller owns and frees with delete[]; it is zeroed and carries at
// least two zero units after the text. Each new[] and delete[] of a helper
// holds lock kind 5 (kind 2 where noted) for the allocation only. Arguments
// marked "tested" go through IsValidPointer and a failure throws
// std::bad_alloc, unless noted otherwise. Lengths and counts are 32-bit; a
// length of 0 means the whole text.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellamora {

// n zeroed units plus the two spare zero units, the new[] under the lock kind.
char* NewTextBuffer(std::size_t n, std::uint32_t lockKind = 5);
wchar_t* NewTextBufferW(std::size_t n, std::uint32_t lockKind = 5);
template <typename Char>
Char* NewTextBufferOf(std::size_t n, std::uint32_t lockKind = 5) {
  if constexpr (sizeof(Char) == 1)
    return NewTextBuffer(n, lockKind);
  else
    return NewTextBufferW(n, lockKind);
}
// A copy of the text in a new buffer of at least room units (and the spare zeros).
template <typename Char>
Char* CopyToTextBuffer(std::basic_string_view<Char> text, std::size_t room = 0) {
  Char* copy = NewTextBufferOf<Char>(text.size() > room ? text.size() : room);
  for (std::size_t i = 0; i < text.size(); ++i) copy[i] = text[i];
  return copy;
}
// delete[] under the lock kind; null is ignored.
void DeleteTextBuffer(const char* text, std::uint32_t lockKind = 5);
void DeleteTextBuffer(const wchar_t* text, std::uint32_t lockKind = 5);

// Equal when only ASCII letter case differs (charset names, domain labels, HTML names).
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);
bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);
// Where the pattern first stands in the text at or after from, ASCII letter
// case ignored; npos when it does not, or when the pattern is empty.
std::size_t FindIgnoringAsciiCase(std::wstring_view text, std::wstring_view pattern, std::size_t from = 0);

}  // namespace vellamora

// Buffers and copies.
char* AllocText(std::int32_t n);  // lock kind 2
wchar_t* AllocTextW(std::int32_t n);
wchar_t* AllocTextBufferW(std::int32_t n);
// Null, not an exception, when the text (tested) fails the pointer test.
char* DuplicateText(const char* text, std::int32_t length);
wchar_t* DuplicateTextW(const wchar_t* text, std::int32_t length);
char* CopyBytes(const void* bytes, std::int32_t n);
// Copies the text (tested) with its zero into the destination (tested), which the caller sized.
void CopyText(char* destination, const char* text);
// Replaces *held by a copy of text (tested; nothing happens when it fails);
// the old buffer is freed only when it passes the pointer test.
void AssignText(char** held, const char* text);
// Overwrites the first count bytes (0: the whole text) of the text (tested).
void FillText(char* text, char byte, std::int32_t count);

// Numbers to decimal text, in buffers of 30 zeroed units.
char* IntToText(std::int32_t value);
char* Int64ToText(std::int64_t value);
char* UInt64ToText(std::uint64_t value);
bool IntToTextInPlace(std::int32_t value, char* buffer);  // buffer tested, at least 12 bytes
wchar_t* IntToTextW(std::int32_t value);
wchar_t* Int64ToTextW(std::int64_t value);
wchar_t* UInt64ToTextW(std::uint64_t value);
// 40 significant digits in the %g form, without a trailing point. An infinite
// or NaN value gives "inf", "-inf" or "nan" narrow and null wide.
char* DoubleToText(double value);
wchar_t* DoubleToTextW(double value);

// Tests.
bool IsEmptyText(const char* text);  // also true for a pointer that fails the test
bool IsEmptyTextW(const wchar_t* text);
// Every byte a digit, a leading "-" or (when allowed) a "." in a text of two or
// more bytes; so "" is a number and "1.2.3" too with points allowed, as the
// formula tokenizer expects.
bool IsNumberText(const char* text, bool allowPoint);
bool IsIdentifierText(const char* text);
// The same tests on a text the caller holds (no pointer test).
bool IsNumberTextOf(std::string_view text, bool allowPoint);
bool IsIdentifierTextOf(std::string_view text);
bool HasHighBitChars(const char* text);

// Trimmed copies; the argument is left as it is.
char* TrimBlanks(const char* text);  // blanks and tabs; lock kind 2
wchar_t* TrimBlanksW(const wchar_t* text);
char* TrimLeft(const char* text);  // blanks, tabs, CR and LF
wchar_t* TrimLeftW(const wchar_t* text);
char* TrimRight(const char* text);
wchar_t* TrimRightW(const wchar_t* text);

// Today's day in the templates' numbering: Saturday 1, Sunday 2 ... Friday 7.
std::int32_t GetDayOfWeekNumber();
// The failed-allocation handler: never asks for a retry.
int ReportBadAllocSize(std::size_t requestedSize);
// Seeds the process's generator and returns its next value, 0 to 32767.
std::int32_t SeededRandom(std::uint32_t seed);

// Byte helpers.
// Moves bytes start..end (inclusive) to the front of the buffer; overlap is safe.
char* MoveBytesToFront(char* buffer, std::int32_t start, std::int32_t end);
// last + 1 bytes holding the value big-endian, then bytes start..last moved to the front.
char* IntToShiftedBytes(std::int32_t value, std::int32_t start, std::int32_t last);
// The value big-endian in a static buffer that the next call overwrites.
const unsigned char* IntToBigEndianBytes(std::int32_t value);
std::uint32_t LittleEndianBytesToInt(const unsigned char* bytes);
// The last - start + 1 bytes that IntToShiftedBytes moves to the front, read
// back big-endian with each byte taken as signed, wrapping in 32 bits: bytes
// start..last of the value's big-endian form. 0 unless 0 <= start <= last.
std::int32_t ShiftIntBytes(std::int32_t value, std::int32_t start, std::int32_t last);
// The count bytes from bytes[index] on, the last of them most significant,
// each taken as signed, summed in 32 bits (wrapping). 0 for null bytes, a
// negative index or a count of 0 or less.
std::int32_t BytesToIntAt(const unsigned char* bytes, std::int32_t index, std::int32_t count);
