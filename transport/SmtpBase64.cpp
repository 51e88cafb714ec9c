#include "transport/SmtpBase64.h"

#include <algorithm>

#include "foundation/Base64.h"

namespace {
int ValueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  return 63;
}
}  // namespace

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string Base64EncodeBytes(const void* bytes, std::size_t count) {
  // Whole groups of three bytes per call, so that any count fits the coder's 32-bit one.
  constexpr std::size_t kPiece = 3 * (1u << 28);
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::string text;
  text.reserve((count + 2) / 3 * 4);
  std::wstring piece;
  for (std::size_t done = 0; done < count; done += kPiece) {
    EncodeBase64(data + done, static_cast<std::int32_t>(std::min(kPiece, count - done)), piece);
    text.append(piece.begin(), piece.end());  // the alphabet is ASCII
  }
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
  if (filled == 2) {
    bytes += static_cast<char>((group >> 4) & 0xFF);
  } else if (filled == 3) {
    bytes += static_cast<char>((group >> 10) & 0xFF);
    bytes += static_cast<char>((group >> 2) & 0xFF);
  }
  return bytes;
}
