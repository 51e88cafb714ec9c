/*
 * Turns bytes into Base64 text and back, three bytes to four characters, by packing each group
 * into a 24-bit number. The wide and global-memory forms share one encoding loop and one decoding
 * loop, which differ only in where the result goes. The std::string forms have loops of their own,
 * and their decoder treats stray characters and unpadded endings differently, so the two decoders
 * are not interchangeable.
 */
#include "foundation/Base64.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "foundation/MemoryManager.h"

namespace {

constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::uint32_t ValueOf(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c - L'A';
  if (c >= L'a' && c <= L'z') return c - L'a' + 26;
  if (c >= L'0' && c <= L'9') return c - L'0' + 52;
  if (c == L'+') return 62;
  if (c == L'/') return 63;
  return 0;
}

bool IsWhiteSpace(wchar_t c) { return c == L'\r' || c == L'\n' || c == L' ' || c == L'\t'; }

// Hands the text of count bytes to put, one character at a time.
template <typename Put>
void EncodeGroups(const void* bytes, std::int32_t count, Put&& put) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  // A short last group keeps zero bits for its missing bytes, and "=" replaces the characters that
  // would hold nothing else. The two bytes 4D 61 make the group 4D6100, whose six-bit values 19,
  // 22 and 4 give "TWE=".
  for (std::int32_t i = 0; i < count; i += 3) {
    const std::int32_t groupSize = std::min(3, count - i);
    std::uint32_t group = in[i] << 16;
    if (groupSize > 1) group |= in[i + 1] << 8;
    if (groupSize > 2) group |= in[i + 2];
    put(kAlphabet[(group >> 18) & 0x3F]);
    put(kAlphabet[(group >> 12) & 0x3F]);
    put(groupSize > 1 ? kAlphabet[(group >> 6) & 0x3F] : L'=');
    put(groupSize > 2 ? kAlphabet[group & 0x3F] : L'=');
  }
}

// Decodes the first end characters of text into out; returns the bytes written.
template <typename Char>
std::int32_t DecodeGroups(const Char* text, std::size_t end, unsigned char* out) {
  std::int32_t written = 0;
  std::uint32_t group = 0;
  int position = 0;
  for (std::size_t j = 0; j < end; ++j) {
    // Going through the unsigned type keeps a byte such as E9 at 233 where plain char is signed,
    // instead of widening it to a negative value.
    const wchar_t c = static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(text[j]));
    // Mail wraps Base64 at 76 characters: a line break takes no position.
    if (IsWhiteSpace(c)) continue;
    if (c == L'=') {
      // Two characters before the "=" carry 12 bits, enough for one byte; three carry 18 bits,
      // enough for two. With fewer than two there is no whole byte to write.
      if (position >= 2) out[written++] = static_cast<unsigned char>(group >> 16);
      if (position == 3) out[written++] = static_cast<unsigned char>(group >> 8);
      break;
    }
    // The first character of a group lands in the top six bits, the next ones 6, 12 and 18 bits
    // lower, so the bytes can be cut off from bit 16 downwards.
    group |= ValueOf(c) << (18 - 6 * position);
    if (++position == 4) {
      out[written++] = static_cast<unsigned char>(group >> 16);
      out[written++] = static_cast<unsigned char>(group >> 8);
      out[written++] = static_cast<unsigned char>(group);
      group = 0;
      position = 0;
    }
  }
  // Characters of a group that neither reached four nor met "=" are dropped here: "TWE" yields 0
  // bytes, "TWE=" yields 2.
  return written;
}

// A zeroed block of global memory (kind 4), or null.
void* ZeroedGlobalBlock(std::size_t bytes) {
  void* block = XAllocate(bytes, 1, 4);
  if (block) std::memset(block, 0, bytes);
  return block;
}

}  // namespace

std::int32_t Base64EncodedLength(std::int32_t n) { return n > 0 ? 4 * ((n + 2) / 3) : 0; }

// Eight characters give room for 6 bytes and five give room for 4. Skipped line breaks count as
// characters too, so wrapped text gets more room than it fills.
std::int32_t Base64DecodedSize(std::int32_t n) { return n - n / 4; }

std::int32_t EncodeBase64(const void* bytes, std::int32_t count, std::wstring& output) {
  output.clear();
  std::wstring text;
  text.reserve(static_cast<std::size_t>(Base64EncodedLength(count)));
  EncodeGroups(bytes, count, [&](wchar_t c) { text += c; });
  output = std::move(text);
  return static_cast<std::int32_t>(output.size());
}

// A return of 0 can mean failure or an empty input; the block tells them apart. It is null after a
// failure, while a count of 0 still yields a one-byte block that the caller must free.
std::int32_t EncodeBase64Global(const void* bytes, std::int32_t count, void*& block) {
  block = nullptr;
  // The text of the largest count whose length still fits 32 bits.
  constexpr std::int32_t kLargestCount = std::numeric_limits<std::int32_t>::max() / 4 * 3;
  // The limit works out at 1610612733 bytes, whose text has 2147483644 characters; one byte more
  // would need 2147483648, past the signed 32-bit range.
  if (count < 0 || count > kLargestCount) return 0;
  if (count > 0) RequireValidPointer(bytes);
  const std::int32_t length = Base64EncodedLength(count);
  auto* text = static_cast<char*>(ZeroedGlobalBlock(static_cast<std::size_t>(length) + 1));
  if (!text) return 0;
  std::int32_t at = 0;
  EncodeGroups(bytes, count, [&](wchar_t c) { text[at++] = static_cast<char>(c); });
  block = text;
  return length;
}

// As with the encoder, look at the block and not at the returned size to detect failure: empty
// text gives 0 together with a block to free.
std::int32_t DecodeBase64Global(const char* text, std::int32_t length, void*& block) {
  block = nullptr;
  if (length < 0) return 0;
  if (length > 0) RequireValidPointer(text);
  void* bytes = ZeroedGlobalBlock(static_cast<std::size_t>(Base64DecodedSize(length)) + 1);
  if (!bytes) return 0;
  block = bytes;
  return DecodeGroups(text, static_cast<std::size_t>(length), static_cast<unsigned char*>(bytes));
}

std::int32_t DecodeBase64(std::wstring_view text, std::int32_t count, void* output) {
  // A count of 0 or less reads nothing, and one beyond the text is cut to its length.
  const std::size_t end = std::min(text.size(), count > 0 ? static_cast<std::size_t>(count) : 0);
  return DecodeGroups(text.data(), end, static_cast<unsigned char*>(output));
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The string is grown once to its final size and then filled in place. The bytes must not lie
// inside the same string, since the resize may move its storage.
void AppendBase64(std::string& text, const void* bytes, std::size_t count) {
  static constexpr char kNarrowAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* in = static_cast<const unsigned char*>(bytes);
  const std::size_t start = text.size();
  text.resize(start + (count + 2) / 3 * 4);
  char* out = text.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    *out++ = kNarrowAlphabet[group >> 18];
    *out++ = kNarrowAlphabet[(group >> 12) & 0x3F];
    *out++ = kNarrowAlphabet[(group >> 6) & 0x3F];
    *out++ = kNarrowAlphabet[group & 0x3F];
  }
  // One or two bytes remain. The second character already holds bits of the first byte, so only
  // the last two characters can turn into "=".
  if (i < count) {
    const bool two = i + 1 < count;
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (two ? std::uint32_t{in[i + 1]} << 8 : 0);
    *out++ = kNarrowAlphabet[group >> 18];
    *out++ = kNarrowAlphabet[(group >> 12) & 0x3F];
    *out++ = two ? kNarrowAlphabet[(group >> 6) & 0x3F] : '=';
    *out++ = '=';
  }
}

std::string Base64EncodeBytes(const void* bytes, std::size_t count) {
  std::string text;
  AppendBase64(text, bytes, count);
  return text;
}

std::string Base64DecodeText(std::string_view text) {
  std::string bytes;
  std::uint32_t group = 0;
  int filled = 0;
  for (char c : text) {
    if (!IsBase64Char(c)) break;
    // Each new character enters at the low end, so a full group has its first byte at bit 16, but
    // a partial one sits lower and needs the other shifts used after the loop.
    group = (group << 6) | ValueOf(static_cast<unsigned char>(c));
    if (++filled == 4) {
      bytes += static_cast<char>((group >> 16) & 0xFF);
      bytes += static_cast<char>((group >> 8) & 0xFF);
      bytes += static_cast<char>(group & 0xFF);
      group = 0;
      filled = 0;
    }
  }
  // Two characters hold 12 bits, of which the low 4 are filler; three hold 18, with 2 of filler.
  // "TWE" gives 79236, and shifting by 10 and by 2 yields 4D and 61. A single leftover character
  // holds too few bits for a byte and is ignored.
  if (filled == 2) {
    bytes += static_cast<char>((group >> 4) & 0xFF);
  } else if (filled == 3) {
    bytes += static_cast<char>((group >> 10) & 0xFF);
    bytes += static_cast<char>((group >> 2) & 0xFF);
  }
  return bytes;
}
