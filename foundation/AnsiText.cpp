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

}  // namespace vellamora
