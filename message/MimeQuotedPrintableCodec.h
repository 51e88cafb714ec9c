#pragma once
// Quoted-printable bodies of messages and their parts.
#include <string>
#include <string_view>

class MimeQuotedPrintableCodec {
 public:
  // "=" and two hexadecimal digits (either letter case) become that byte; "="
  // at a line end (blanks and tabs before the line end allowed) is a soft
  // line break and goes with the line end; an "=" in the last two bytes of the
  // text is dropped with what follows it; any other "=" is dropped and the
  // bytes after it stay as text.
  std::string Decode(std::string_view text) const;
};
