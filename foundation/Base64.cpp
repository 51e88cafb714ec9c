#include "foundation/Base64.h"

#include <algorithm>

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

}  // namespace

std::int32_t Base64EncodedLength(std::int32_t n) { return n > 0 ? 4 * ((n + 2) / 3) : 0; }

std::int32_t Base64DecodedSize(std::int32_t n) { return n - n / 4; }

std::int32_t EncodeBase64(const void* bytes, std::int32_t count, std::wstring& output) {
  output.clear();
  const auto* in = static_cast<const unsigned char*>(bytes);
  std::wstring text;
  text.reserve(static_cast<std::size_t>(Base64EncodedLength(count)));
  for (std::int32_t i = 0; i < count; i += 3) {
    const std::int32_t groupSize = std::min(3, count - i);
    std::uint32_t group = in[i] << 16;
    if (groupSize > 1) group |= in[i + 1] << 8;
    if (groupSize > 2) group |= in[i + 2];
    text += kAlphabet[(group >> 18) & 0x3F];
    text += kAlphabet[(group >> 12) & 0x3F];
    text += groupSize > 1 ? kAlphabet[(group >> 6) & 0x3F] : L'=';
    text += groupSize > 2 ? kAlphabet[group & 0x3F] : L'=';
  }
  output = std::move(text);
  return static_cast<std::int32_t>(output.size());
}

std::int32_t DecodeBase64(std::wstring_view text, std::int32_t count, void* output) {
  auto* out = static_cast<unsigned char*>(output);
  const std::size_t end = std::min(text.size(), count > 0 ? static_cast<std::size_t>(count) : 0);
  std::int32_t written = 0;
  std::uint32_t group = 0;
  int position = 0;
  for (std::size_t j = 0; j < end; ++j) {
    const wchar_t c = text[j];
    // Mail wraps Base64 at 76 characters: a line break takes no position.
    if (IsWhiteSpace(c)) continue;
    if (c == L'=') {
      if (position >= 2) out[written++] = static_cast<unsigned char>(group >> 16);
      if (position == 3) out[written++] = static_cast<unsigned char>(group >> 8);
      break;
    }
    group |= ValueOf(c) << (18 - 6 * position);
    if (++position == 4) {
      out[written++] = static_cast<unsigned char>(group >> 16);
      out[written++] = static_cast<unsigned char>(group >> 8);
      out[written++] = static_cast<unsigned char>(group);
      group = 0;
      position = 0;
    }
  }
  return written;
}
