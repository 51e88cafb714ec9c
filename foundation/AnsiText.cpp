/*
 * Converts between wide text and the ANSI code page, cutting at the first zero character both
 * before and after a conversion to ANSI. The two checks rest on the round trip: a character
 * belongs to the page if it comes back unchanged.
 */
#include "foundation/AnsiText.h"

#include <memory>

#include "foundation/CodePages.h"
#include "platform/CodePageConversion.h"

namespace vellamora {

std::wstring AnsiToWideText(std::string_view text) {
  std::wstring wide;
  if (text.empty()) return wide;
  CodePageToWide(text, ResolveCodePage(0), wide);
  if (const std::size_t end = wide.find(L'\0'); end != std::wstring::npos) wide.resize(end);
  return wide;
}

std::string WideToAnsiText(const std::wstring& text) {
  std::string narrow;
  WideToAnsiInto(text, narrow);
  return narrow;
}

void WideToAnsiInto(std::wstring_view text, std::string& out) {
  out.clear();
  text = text.substr(0, text.find(L'\0'));
  if (text.empty()) return;
  WideToCodePage(text, ResolveCodePage(0), out);
  if (const std::size_t end = out.find('\0'); end != std::string::npos) out.resize(end);
}

// A text with a zero character inside does not fit, since the conversion cuts it there.
bool FitsAnsiCodePage(const std::wstring& text) { return AnsiToWideText(WideToAnsiText(text)) == text; }

std::wstring CharactersOutsideAnsi(const std::wstring& text, std::size_t most) {
  std::wstring seen, outside;
  for (const wchar_t c : text) {
    if (outside.size() >= most) break;
    // ASCII is in every ANSI page; each other character is tried once.
    if (c < 0x80 || seen.find(c) != std::wstring::npos) continue;
    seen += c;
    // Tested alone, so that one missing character does not condemn its neighbours.
    if (!FitsAnsiCodePage(std::wstring(1, c))) outside += c;
  }
  return outside;
}

}  // namespace vellamora
