#include "foundation/AnsiText.h"

#include <memory>

#include "foundation/CodePages.h"

namespace vellamora {

std::wstring AnsiToWideText(std::string_view text) {
  if (text.empty()) return {};
  std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(text.data(), static_cast<std::int32_t>(text.size()), 0));
  return wide ? std::wstring(wide.get()) : std::wstring();
}

std::string WideToAnsiText(const std::wstring& text) {
  if (text.empty()) return {};
  std::unique_ptr<char[]> narrow(WideToMultiByteAlloc(text.c_str(), 0, 0));
  return narrow ? std::string(narrow.get()) : std::string();
}

bool FitsAnsiCodePage(const std::wstring& text) { return AnsiToWideText(WideToAnsiText(text)) == text; }

std::wstring CharactersOutsideAnsi(const std::wstring& text, std::size_t most) {
  std::wstring seen, outside;
  for (const wchar_t c : text) {
    if (outside.size() >= most) break;
    // ASCII is in every ANSI page; each other character is tried once.
    if (c < 0x80 || seen.find(c) != std::wstring::npos) continue;
    seen += c;
    if (!FitsAnsiCodePage(std::wstring(1, c))) outside += c;
  }
  return outside;
}

}  // namespace vellamora
