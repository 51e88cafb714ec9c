#pragma once
// Encoding labels as browsers read them: every name the HTML standard's
// encoding table gives an encoding ("koi8", "latin1", "x-cp1251" ...), with
// the code page that converts that encoding here.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vellamora {

struct WebEncodingLabel {
  std::string_view label;  // in small letters
  std::int32_t codePage;
};
// Every label WebEncodingCodePage knows.
std::span<const WebEncodingLabel> WebEncodingLabels();

// The code page of the encoding a label names, its ASCII whitespace around it
// dropped and its letter case ignored: "  KOI8 " is koi8-r, "latin1" and
// "ascii" windows-1252, "utf-16" UTF-16LE, "x-user-defined" windows-1252.
// None for a label of no encoding, of one this system has no converter for
// (ISO-8859-10, -14, -16), and of the encodings a browser shows as a single
// replacement character (ISO-2022-KR, ISO-2022-CN, HZ-GB-2312), whose text
// would be lost so.
std::optional<std::int32_t> WebEncodingCodePage(std::string_view label);

// The code page a page names in its own meta tag: as WebEncodingCodePage, but
// a UTF-16 label means UTF-8, as browsers read such a tag: a page whose tag
// could be read as ASCII bytes is no UTF-16 page.
std::optional<std::int32_t> PageDeclaredCodePage(std::string_view label);

}  // namespace vellamora
