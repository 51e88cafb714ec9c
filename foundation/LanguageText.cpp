#include "foundation/LanguageText.h"

#include <memory>

#include "foundation/TextConversions.h"

namespace vellamora {

std::vector<std::wstring> ParseLanguageLines(std::wstring_view text) {
  std::vector<std::wstring> values;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", position);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view line = text.substr(position, end - position);
    position = end + 1;
    if (line.find_first_not_of(L" \t") == std::wstring_view::npos) continue;
    std::size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos) continue;
    values.emplace_back(line.substr(equals + 1, kMaxLanguageValue));
  }
  return values;
}

std::wstring UnescapeLanguageText(std::wstring_view text) {
  // A value read from a file holds no zero; anything after one could not be passed on.
  const std::wstring source(text.substr(0, text.find(L'\0')));
  std::unique_ptr<wchar_t[]> unescaped(::UnescapeText(source.c_str()));
  // The bars became zeros, so the length is counted rather than searched for:
  // each escape pair became one character, every other character stays one.
  std::size_t length = source.size();
  for (std::size_t i = 0; i + 1 < source.size(); ++i)
    if (source[i] == L'\\' && std::wstring_view(L"tnr").find(source[i + 1]) != std::wstring_view::npos) --length;
  return std::wstring(unescaped.get(), length);
}

std::wstring FillLanguageText(std::wstring_view text, const std::vector<std::wstring>& values) {
  std::wstring filled;
  filled.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
      const std::size_t index = static_cast<std::size_t>(text[i + 1] - L'1');
      if (index < values.size()) {
        filled += values[index];
        ++i;
        continue;
      }
    }
    filled += text[i];
  }
  return filled;
}

}  // namespace vellamora
