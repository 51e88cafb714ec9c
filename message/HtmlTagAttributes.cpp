/*
 * Scans HTML text for a tag by name and reads its name=value pairs character by character.
 * FindHtmlTag does the scanning and fills an HtmlTagAttributes through Add, after which Find looks
 * a value up by name. Names, values and valueStarts run in parallel, so one index serves all
 * three. A caller walks a text by passing the same position variable again until no tag comes
 * back.
 */
#include "message/HtmlTagAttributes.h"

#include <algorithm>
#include <cwctype>

#include "foundation/TextBuffers.h"

namespace {

wchar_t LowerAsciiInTag(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring LowerAsciiInTag(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = LowerAsciiInTag(c);
  return lower;
}

bool IsBlankOrTab(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsTagSpace(wchar_t c) { return IsBlankOrTab(c) || c == L'\r' || c == L'\n'; }

std::wstring_view TrimBlanksAndTabs(std::wstring_view text) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

void HtmlTagAttributes::Add(std::wstring_view name, std::wstring_view value) {
  names.push_back(LowerAsciiInTag(name));
  values.emplace_back(value);
}

const std::wstring* HtmlTagAttributes::Find(std::wstring_view name) const {
  const std::wstring wanted = LowerAsciiInTag(name);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == wanted) return &values[i];
  }
  return nullptr;
}

std::optional<HtmlTagAttributes> FindHtmlTag(std::wstring_view text, std::wstring_view tagName,
                                             std::int64_t& position) {
  if (position < 0) position = 0;
  const std::wstring tag = L"<" + std::wstring(tagName);
  // A negative position was raised to 0 above, because the cast to an unsigned size would
  // otherwise turn it into a huge offset.
  const std::size_t start = vellamora::FindIgnoringAsciiCase(text, tag, static_cast<std::size_t>(position));
  if (start == std::wstring_view::npos) return std::nullopt;
  std::size_t end = text.find(L'>', start);
  if (end == std::wstring_view::npos) end = text.size();

  HtmlTagAttributes attributes;
  attributes.start = start;
  std::size_t point = start + tag.size();
  while (point < end) {
    // Looked for inside the tag only: a page of tags without "=" is read once.
    const std::size_t equals = text.substr(0, end).find(L'=', point);
    if (equals == std::wstring_view::npos) break;
    // For <img src="a.png" alt=x> the first pass starts at 4, finds "=" at 8 and trims " src" to
    // "src"; the value is 10 to 14 and the next pass starts at 16, behind the closing quote.
    const std::wstring_view name = TrimBlanksAndTabs(text.substr(point, equals - point));
    std::size_t valueStart = equals + 1;
    while (valueStart < text.size() && IsTagSpace(text[valueStart])) ++valueStart;
    std::size_t valueEnd;
    std::size_t next;
    if (valueStart < text.size() && (text[valueStart] == L'"' || text[valueStart] == L'\'')) {
      const wchar_t quote = text[valueStart++];
      // A quote that is never closed gives npos, which min turns into the end of the text.
      valueEnd = std::min(text.find(quote, valueStart), text.size());
      next = valueEnd < text.size() ? valueEnd + 1 : valueEnd;
    } else {
      valueEnd = valueStart;
      while (valueEnd < text.size() && !IsTagSpace(text[valueEnd]) && text[valueEnd] != L'>') ++valueEnd;
      next = valueEnd;
    }
    attributes.Add(name, text.substr(valueStart, valueEnd - valueStart));
    // Add does not record this offset, so it must be pushed beside each Add to keep the lists the
    // same length.
    attributes.valueStarts.push_back(valueStart);
    point = next;
  }
  position = static_cast<std::int64_t>(end < text.size() ? end + 1 : text.size());
  return attributes;
}
