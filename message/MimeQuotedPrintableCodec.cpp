#include "message/MimeQuotedPrintableCodec.h"

namespace {

// The length of the soft line break at position (just after an "="): blanks
// and tabs, then CR LF or LF; 0 when there is none.
std::size_t SoftBreakLength(std::string_view text, std::size_t position) {
  std::size_t end = position;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  if (end < text.size() && text[end] == '\r') ++end;
  if (end < text.size() && text[end] == '\n') return end + 1 - position;
  return 0;
}

}  // namespace

std::string MimeQuotedPrintableCodec::Decode(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '=') {
      out += c;
      ++i;
      continue;
    }
    if (const std::size_t soft = SoftBreakLength(text, i + 1)) {
      i += 1 + soft;
      continue;
    }
    if (i + 2 >= text.size()) break;  // a cut-off escape at the very end
    const int high = HexDigitValue(text[i + 1]);
    const int low = HexDigitValue(text[i + 2]);
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 3;
    } else {
      ++i;  // a stray "=": what follows stays as text
    }
  }
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace vellamora::mail_text {

std::vector<std::string> QuotedPrintableLines(std::span<const std::string> lines) {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> encoded;
  encoded.reserve(lines.size());
  // An encoded line holds at most 75 characters and its soft break.
  char out[76];
  for (const auto& line : lines) {
    std::size_t used = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      bool lastOfLine = i + 1 == line.size();
      bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lastOfLine);
      // A soft break keeps every encoded line at 76 characters with its "=".
      if (used + (literal ? 1 : 3) > 75) {
        out[used++] = '=';
        encoded.emplace_back(out, used);
        used = 0;
      }
      if (literal) {
        out[used++] = static_cast<char>(c);
      } else {
        out[used++] = '=';
        out[used++] = kHex[c >> 4];
        out[used++] = kHex[c & 15];
      }
    }
    encoded.emplace_back(out, used);
  }
  return encoded;
}

}  // namespace vellamora::mail_text
