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

}  // namespace vellamora
