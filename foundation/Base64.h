#pragma once
// Base64 (RFC 4648: standard alphabet, "=" padding) between bytes and wide text.
//
// Buffer contract: EncodeBase64 fills a std::wstring, without line breaks.
// DecodeBase64 writes into the caller's buffer, which must hold at least
// Base64DecodedSize(count) bytes; it writes only the decoded bytes (no
// terminating zero: zero the buffer first when one is needed).
#include <cstdint>
#include <string>
#include <string_view>

// Empties output and fills it with the Base64 text of the bytes; returns its
// length, Base64EncodedLength(count).
std::int32_t EncodeBase64(const void* bytes, std::int32_t count, std::wstring& output);

// Decodes the first count characters of text (at most its length) and returns
// the number of bytes written. Line breaks, blanks and tabs are skipped, so
// wrapped mail bodies decode as they stand; any other character outside the
// alphabet counts as the value 0. Reading stops at the first "=".
std::int32_t DecodeBase64(std::wstring_view text, std::int32_t count, void* output);

// 4 * ceil(n / 3).
std::int32_t Base64EncodedLength(std::int32_t n);
// n - n / 4: never less than what DecodeBase64 writes for n characters.
std::int32_t Base64DecodedSize(std::int32_t n);
