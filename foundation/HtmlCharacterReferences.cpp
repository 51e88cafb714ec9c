/*
 * Replaces numeric and named HTML character references in a text with the characters they stand
 * for. One pass copies ordinary characters and, at each "&", tries a number after "#" or else the
 * longest known name. An "&" that starts no reference is copied alone, and the text after it is
 * read as usual.
 */
#include "foundation/HtmlCharacterReferences.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace vellamora {
namespace {

#include "foundation/HtmlNamedReferences.inc"

// Built on the first call and kept for the rest of the run; the entries point into the reference
// table.
const std::unordered_map<std::wstring, const HtmlNamedReference*>& NamedReferences() {
  static const auto* names = [] {
    auto* made = new std::unordered_map<std::wstring, const HtmlNamedReference*>();
    for (const HtmlNamedReference& reference : kHtmlNamedReferences) made->emplace(reference.name, &reference);
    return made;
  }();
  return *names;
}

// Bounds the name scan, so a long run of letters after "&" costs at most 33 lookups, the ";"
// included.
constexpr std::size_t kLongestReferenceName = 32;

// Numeric references to the C1 controls name the Windows-1252 characters at
// those places, as browsers read them; the five places that page leaves
// empty keep their code.
// clang-format off
constexpr char32_t kC1Replacements[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// clang-format on

bool IsAsciiAlphanumeric(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

}  // namespace

std::wstring DecodeHtmlCharacterReferences(const std::wstring& text, bool attribute) {
  if (text.find(L'&') == std::wstring::npos) return text;
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'&') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == L'#') {
      std::size_t at = i + 2;
      const bool hex = at < text.size() && (text[at] == L'x' || text[at] == L'X');
      if (hex) ++at;
      const std::size_t digitsStart = at;
      std::uint64_t code = 0;
      for (; at < text.size(); ++at) {
        const wchar_t c = text[at];
        const int digit = c >= L'0' && c <= L'9'          ? c - L'0'
                          : hex && c >= L'a' && c <= L'f' ? c - L'a' + 10
                          : hex && c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                          : -1;
        if (digit < 0) break;
        // Stops adding once the code is out of range, so long numbers cannot overflow, while their
        // remaining digits are still consumed.
        if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
      }
      if (at == digitsStart) {
        out += text[i];
        continue;
      }
      if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) code = 0xFFFD;
      // "&#150;" is 0x96, which takes entry 22, 0x2013.
      if (code >= 0x80 && code <= 0x9F) code = kC1Replacements[code - 0x80];
      out += static_cast<wchar_t>(code);
      // The ";" is optional. The index stays on the last character used because the loop steps on.
      i = at < text.size() && text[at] == L';' ? at : at - 1;
      continue;
    }
    // The longest name of the list that the text goes on with.
    std::size_t end = i + 1;
    while (end < text.size() && end - i - 1 < kLongestReferenceName && IsAsciiAlphanumeric(text[end])) ++end;
    if (end < text.size() && text[end] == L';') ++end;
    const HtmlNamedReference* found = nullptr;
    std::size_t length = end - i - 1;
    // Shortens from the end until a name matches: "&notit;" gets down to "not" and leaves "it;" as
    // text.
    for (; length > 0; --length) {
      const auto match = NamedReferences().find(text.substr(i + 1, length));
      if (match != NamedReferences().end()) {
        found = match->second;
        break;
      }
    }
    const std::size_t after = i + 1 + length;
    const bool bare = found && text[after - 1] != L';';
    // In an attribute, a name without ";" before a letter, digit or "=" stays text, so
    // "?a=1&copy=2" keeps its parameter.
    if (!found ||
        (attribute && bare && after < text.size() && (IsAsciiAlphanumeric(text[after]) || text[after] == L'='))) {
      out += text[i];
      continue;
    }
    out += static_cast<wchar_t>(found->first);
    // Some names stand for two characters; zero means there is no second.
    if (found->second) out += static_cast<wchar_t>(found->second);
    i = after - 1;
  }
  return out;
}

}  // namespace vellamora
