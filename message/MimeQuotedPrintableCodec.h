#pragma once
// Quoted-printable (RFC 2045) and the Q form of header words (RFC 2047):
// the decoders of received bodies and words beside the encoder of the
// bodies the program sends.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class MimeQuotedPrintableCodec {
 public:
  // "=" and two hexadecimal digits (either letter case) become that byte; "="
  // at a line end (blanks and tabs before the line end allowed) is a soft
  // line break and goes with the line end; an "=" in the last two bytes of the
  // text is dropped with what follows it; any other "=" is dropped and the
  // bytes after it stay as text.
  std::string Decode(std::string_view text) const;
};

// The Q decoding of an encoded word's text: "=" and two hexadecimal digits
// (either letter case) become that byte; every other byte, a lone "=" too, is
// copied. Underscores are the caller's business.
std::string DecodeQuotedPrintable(std::string_view text);

// The value of a hexadecimal digit in either letter case, -1 for any other byte.
int HexDigitValue(char c);

namespace vellamora::mail_text {

// The body lines as quoted-printable lines (RFC 2045), each at most 76 characters.
std::vector<std::string> QuotedPrintableLines(std::span<const std::string> lines);
inline std::vector<std::string> QuotedPrintableLines(std::initializer_list<std::string> lines) {
  return QuotedPrintableLines(std::span<const std::string>(lines.begin(), lines.size()));
}

}  // namespace vellamora::mail_text
