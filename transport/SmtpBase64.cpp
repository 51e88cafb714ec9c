/*
 * Turns bytes into Base64 text and back, three bytes to four characters. Base64EncodeBytes is
 * AppendBase64 on an empty string, so both give the same output. Base64DecodeText gathers six bits
 * per character and lets IsBase64Char decide where the text ends.
 */
#include "transport/SmtpBase64.h"

#include <cstdint>

namespace {
int ValueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  // Any character not matched above gives 63, not just '/', so callers must ask IsBase64Char
  // first, as Base64DecodeText does.
  return 63;
}
}  // namespace

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

void AppendBase64(std::string& text, const void* bytes, std::size_t count) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* in = static_cast<const unsigned char*>(bytes);
  const std::size_t start = text.size();
  // Sized once for every group begun, so the writes through out stay in bounds: 4 bytes give (4 +
  // 2) / 3 * 4 = 8 characters, and 0 bytes add none.
  text.resize(start + (count + 2) / 3 * 4);
  char* out = text.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    *out++ = kAlphabet[group >> 18];
    *out++ = kAlphabet[(group >> 12) & 0x3F];
    *out++ = kAlphabet[(group >> 6) & 0x3F];
    *out++ = kAlphabet[group & 0x3F];
  }
  if (i < count) {
    const bool two = i + 1 < count;
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (two ? std::uint32_t{in[i + 1]} << 8 : 0);
    *out++ = kAlphabet[group >> 18];
    *out++ = kAlphabet[(group >> 12) & 0x3F];
    *out++ = two ? kAlphabet[(group >> 6) & 0x3F] : '=';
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
  unsigned group = 0;
  int filled = 0;
  for (char c : text) {
    if (!IsBase64Char(c)) break;
    group = (group << 6) | static_cast<unsigned>(ValueOf(c));
    if (++filled == 4) {
      bytes += static_cast<char>((group >> 16) & 0xFF);
      bytes += static_cast<char>((group >> 8) & 0xFF);
      bytes += static_cast<char>(group & 0xFF);
      group = 0;
      filled = 0;
    }
  }
  // Two characters hold 12 bits, one byte and four spare bits: "TQ" is 19 * 64 + 16 = 1232, and
  // 1232 >> 4 is 77, "M". A single leftover character holds too few bits and adds nothing.
  if (filled == 2) {
    bytes += static_cast<char>((group >> 4) & 0xFF);
  } else if (filled == 3) {
    bytes += static_cast<char>((group >> 10) & 0xFF);
    bytes += static_cast<char>((group >> 2) & 0xFF);
  }
  return bytes;
}
