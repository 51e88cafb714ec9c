#pragma once
// Base64 (RFC 4648: standard alphabet, "=" padding), the encoder beside the
// decoder: between bytes and wide text for message bodies and files, and
// between bytes and narrow text for attachments and login exchanges.
//
// Buffer contract: EncodeBase64 fills a std::wstring, without line breaks.
// DecodeBase64 writes into the caller's buffer, which must hold at least
// Base64DecodedSize(count) bytes; it writes only the decoded bytes (no
// terminating zero: zero the buffer first when one is needed).
#include <cstddef>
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

// The Base64 text of the bytes, narrow, in a new zeroed block of global memory
// (allocation kind 4) with a zero byte after the text; returns the text
// length. The caller frees the block with XFree(block, 1, 4). A count below 0,
// or one whose text would not fit a 32-bit length, gives 0 and no block.
std::int32_t EncodeBase64Global(const void* bytes, std::int32_t count, void*& block);

// Decodes length characters of narrow Base64 text (read as DecodeBase64 reads
// wide text) into a new zeroed block of global memory (allocation
// kind 4); returns the number of bytes decoded. The block holds at least one
// byte more than that, so the bytes always end in a zero byte. The caller
// frees it with XFree(block, 1, 4). A length below 0 gives 0 and no block.
std::int32_t DecodeBase64Global(const char* text, std::int32_t length, void*& block);

// The narrow forms, without line breaks.
std::string Base64EncodeBytes(const void* bytes, std::size_t count);
// The same, appended to the text.
void AppendBase64(std::string& text, const void* bytes, std::size_t count);
// Decodes from the start while the characters are Base64 characters; stops
// at "=" or at any other character (a CR ends a challenge line), and keeps
// the bytes of an unpadded last group. (DecodeBase64 reads on past line
// breaks, counts stray characters as zero bits and drops an unpadded last
// group, which suits message bodies, not one reply line.)
std::string Base64DecodeText(std::string_view text);
bool IsBase64Char(char c);
