#pragma once
// Non-ASCII text in header fields: RFC 2047 encoded words
// ("=?" charset "?" B or Q "?" text "?=").
#include <string>
#include <string_view>

// The header text with every encoded word replaced by its text. A word whose
// charset is unknown or whose encoding is neither B nor Q, and a "=?" that
// does not start a word, stay as they stand. Blanks and line breaks between
// two encoded words are dropped (a long text is split into several words);
// all other text is kept as it stands. A word without its closing "?=" takes
// the rest of the text.
std::wstring DecodeEncodedWords(std::wstring_view text);

// The Q decoding of an encoded word's text: "=" and two hexadecimal digits
// (either letter case) become that byte; every other byte, a lone "=" too, is
// copied. Underscores are the caller's business.
std::string DecodeQuotedPrintable(std::string_view text);

// The value of a hexadecimal digit in either letter case, -1 for any other byte.
int HexDigitValue(char c);
