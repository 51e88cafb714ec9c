#pragma once
// Text conversions, tests and searches on narrow texts (ANSI code page) and
// wide texts, and a few number helpers.
//
// Buffer contract: text results are new[] buffers with two spare zero units,
// freed by the caller with delete[]. A null text gives null (or false, -1)
// unless a function says otherwise.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A multi-text is a run of zero-terminated texts laid one after another.
// The sum of the lengths of its texts within size bytes, zeros not counted.
std::int64_t MultiTextLength(const char* text, std::int64_t size);
// "\t", "\n" and "\r" (backslash and letter) become TAB, LF and CR, then every
// "|" becomes a zero: one line of a language file turns into a multi-text.
wchar_t* UnescapeText(const wchar_t* text);
// TAB, LF and CR become "\t", "\n" and "\r".
std::wstring EscapeText(const wchar_t* text);
// The text as HTML shows it, never read as markup: "&", "<", ">", a double
// quote and an apostrophe become character references.
std::wstring EscapeHtmlText(std::wstring_view text);
// Only 0-9, a-z, A-Z, "_" and "-" are kept; null is taken as empty.
char* KeepNameCharacters(const char* text);
// Every CR LF pair removed; a lone CR or LF stays.
char* RemoveLineBreaks(const char* text);
// Blanks, tabs, CR and LF removed.
char* RemoveWhiteSpace(const char* text);
// Every "%" with two hexadecimal digits after it is the byte they give; the
// bytes of escapes standing together are read as UTF-8 when they are, as
// browsers read a file name's escapes, else in the ANSI code page. Each escape
// is decoded once; a "%" without two digits after it stays.
std::wstring DecodePercentEscapes(std::wstring text);
// The low seven bits of each byte laid end to end, least significant bit
// first, and read back eight at a time, the first bit as the most significant:
// eight bytes become seven. count + 2 bytes, zeroed.
char* PackSeptets(const char* bytes, std::int32_t count);

// Every character a hexadecimal digit; an empty text too.
bool IsHexText(const char* text);
// Where the text ends with the suffix, compared without ASCII letter case; null
// when it does not. An empty suffix gives the text's terminating zero.
const char* FindSuffixNoCase(const char* text, const char* suffix);
// The index of the first occurrence of the pattern at or after start, or -1.
std::int32_t FindTextW(const wchar_t* text, const wchar_t* pattern, bool ignoreCase, std::int32_t start);
// The value of the first name=value or name="value" pair whose name equals
// the wanted one (any pair when name is null), from a tag's attribute text or
// a header parameter; null when there is none. Blanks and tabs separate the
// pairs; an "=" inside a quoted value never starts a pair. *foundName, when
// given, receives a copy of the pair's name.
char* GetParameterValue(const char* text, const char* name, bool ignoreCase, char** foundName = nullptr);
// Compares dotted versions by their first four parts. Operator codes: -3
// differs, -2 at most, -1 less than, 0 equal, 1 at least, 2 greater than;
// any other code is false.
bool CompareVersionText(const char* first, const char* second, int operatorCode);

// Letters as a base-26 number, A (or a) 0 to Z 25, the last letter least
// significant; length 0 reads the whole text; a character that is not a
// letter ends it.
std::int32_t ColumnLettersToNumber(const char* text, std::int32_t length);
// Each whole group of three bytes as a little-endian 24-bit number in the
// digits of EncodeBase62; a group of value 0 writes nothing, one or two bytes
// left over are not written. count 0 is the text's length.
char* EncodeBase62Groups(const char* bytes, std::int32_t count);
bool LowByteAsFlag(int value);
// ceil(x * 10^n) / 10^n, repeated until the value stays the same.
double RoundUpToDecimals(double value, int decimals);
// The text cut count characters after its first "."; unchanged when it has
// none or ends sooner.
char* TruncateDecimalsText(const char* text, std::int32_t count);
wchar_t* TruncateDecimalsTextW(const wchar_t* text, std::int32_t count);
// The logarithm, to the base (largest element + 1), of the number the
// elements form as digits of that base, the first most significant. The
// vector is emptied. 0 for an empty vector or one of zeros only.
double DigitVectorLog(std::vector<int>& digits);
// The integer part of ln(a) / ln(b).
int IntegerLogRatio(int a, int b);
// Subtracts one from the last digit, borrowing towards the first; false when
// the first digit goes below zero.
bool DecrementMixedRadix(int* digits, const int* radices, int count);
// The value's bytes, little-endian, as few as hold it (at least one), with
// two zero bytes behind; *count gets their number.
unsigned char* IntToLittleEndianBytes(std::int32_t value, std::int32_t* count);
void* ReallocateBlock(void* block, int ignored, std::size_t size);

// Appends the token that starts at *sourcePos of the source to the text at
// *targetPos of *target, and moves both positions past what was read and
// written. The token runs up to the first of the stop characters, which the
// source position steps over and the target gets only with keep. A run in
// double quotes is copied whole (to the end of the text when unclosed); with
// bracket, so is a group in parentheses, nested groups counted (quoted ")"
// inside do not count). With trim the token loses its trailing blanks and tabs.
// *target is a new[] text buffer (or null with *targetPos 0) that is replaced
// by a larger one; the caller frees the last with delete[]. False, nothing
// changed, at the end of the source or for bad arguments. An unclosed group
// frees *target (null, *targetPos 0) and gives false.
bool CopyBracketedToken(const char* source, char** target, std::int32_t* sourcePos, std::int32_t* targetPos,
                        const char* stops, bool trim, bool bracket, bool keep);
