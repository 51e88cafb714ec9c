/*
 * Splits language text into values by position and turns the escapes in a value into characters.
 */
#include "shell/LanguageText.h"

namespace vellamora {

std::vector<std::wstring> ParseLanguageLines(std::wstring_view text) {
  std::vector<std::wstring> values;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", position);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view line = text.substr(position, end - position);
    // Steps over one break character, so "\r\n" leaves an empty line that is then skipped. Skipped
    // lines take up no index in the result.
    position = end + 1;
    if (line.find_first_not_of(L" \t") == std::wstring_view::npos) continue;
    std::size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos) continue;
    // Only the first "=" separates: "a=b=c" gives "b=c".
    values.emplace_back(line.substr(equals + 1, kMaxLanguageValue));
  }
  return values;
}

std::wstring UnescapeLanguageText(std::wstring_view text) {
  std::wstring result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\\' && i + 1 < text.size()) {
      wchar_t next = text[i + 1];
      if (next == L't' || next == L'n' || next == L'r') {
        result.push_back(next == L't' ? L'\t' : next == L'n' ? L'\n' : L'\r');
        ++i;
        continue;
      }
    }
    // A backslash before any other character stays as it is, and "|" becomes a null character
    // inside the string.
    result.push_back(c == L'|' ? L'\0' : c);
  }
  return result;
}

}  // namespace vellamora
