#include "message/MimeQuotedPrintableCodec.h"

#include "message/HeaderCodecs.h"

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
