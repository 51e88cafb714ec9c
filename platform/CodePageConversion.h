#pragma once
// Conversions between wide text (UTF-32 wchar_t) and the byte text of a
// Windows code page number, done with glibc iconv. They behave as the classic
// conversions do: a character the code page lacks becomes "?", a byte that
// does not begin a valid sequence in the code page becomes U+FFFD (in UTF-16
// and UTF-32 a whole unit does: a lone surrogate, a value past U+10FFFF, and
// the text goes on at the next unit), and in the single-byte Windows pages
// (874, 1250-1258) the bytes those pages leave undefined pass through as the
// characters of the same number, so such text survives a round trip unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

// The iconv name for a code page number; empty when this system has no
// converter for it. Code page 0 has no name: resolve it to the ANSI page first.
std::string_view IconvNameForCodePage(std::int32_t codePage);

// False, with the output emptied, when there is no converter for the code page.
bool WideToCodePage(std::wstring_view text, std::int32_t codePage, std::string& out);
bool CodePageToWide(std::string_view text, std::int32_t codePage, std::wstring& out);

// The positions in text of the characters the code page cannot hold (those
// WideToCodePage writes as "?"), in order; none when it holds them all. False
// when there is no converter for the code page.
bool CharactersNotInCodePage(std::wstring_view text, std::int32_t codePage, std::vector<std::size_t>& positions);

// Converts bytes between two charsets named as iconv knows them; invalid or
// unconvertible input becomes "?" and the rest is kept. False when iconv
// has no converter for the pair.
bool RecodeBytes(std::string_view bytes, const std::string& target, const std::string& source, std::string& out);

}  // namespace vellamora
