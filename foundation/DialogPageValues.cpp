/*
 * Reads control values out of a page's maps and turns typed text into numbers or single lines.
 * None of the functions changes its input or reports an error: what is missing or unreadable gives
 * a fixed fallback.
 */
#include "foundation/DialogPageValues.h"

#include <cmath>
#include <cwctype>
#include <cwchar>
#include <limits>

namespace vellamora {

bool CheckedIn(const PageValues& page, int control) {
  const auto found = page.checks.find(control);
  return found != page.checks.end() && found->second;
}

int SelectionIn(const PageValues& page, int control) {
  const auto found = page.selections.find(control);
  // Entry 0 is a real choice, so a missing control needs -1.
  return found == page.selections.end() ? -1 : found->second;
}

std::wstring TextIn(const PageValues& page, int control) {
  const auto found = page.texts.find(control);
  return found == page.texts.end() ? std::wstring() : found->second;
}

int ShownSelection(std::int32_t value, int entries) { return value >= 0 && value < entries ? value : -1; }

std::int32_t LeadingInteger(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Tested after every digit, so the 64-bit value cannot overflow however long the text. The
    // negative end lies one further out: "-99999999999" gives -2147483648.
    if (value > std::numeric_limits<std::int32_t>::max()) {
      value = std::numeric_limits<std::int32_t>::max() + std::int64_t{negative ? 1 : 0};
      break;
    }
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Marks out the longest plain number first and hands only that piece to wcstod, which would
// otherwise accept the other forms as well.
double LeadingDecimal(const std::wstring& text) {
  // Only the plain decimal form: hexadecimal, "inf" and "nan" are no numbers here.
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && std::iswdigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == L'.') {
    ++i;
    while (i < text.size() && std::iswdigit(text[i])) ++i, ++digits;
  }
  // Digits on either side of the point will do: ".5" and "5." are numbers, "." or a lone sign is
  // not.
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == L'+' || text[e] == L'-')) ++e;
    // The exponent counts only with a digit of its own, so "2e+" reads as 2.
    if (e < text.size() && std::iswdigit(text[e])) {
      i = e;
      while (i < text.size() && std::iswdigit(text[i])) ++i;
    }
  }
  const std::wstring number = text.substr(start, i - start);
  const double value = std::wcstod(number.c_str(), nullptr);
  // A number too large for a double, such as "1e999", becomes infinite and is returned as 0.
  return std::isfinite(value) ? value : 0;
}

std::wstring OneLine(const std::wstring& text) {
  std::wstring line;
  // The result can only be shorter, so one allocation is enough.
  line.reserve(text.size());
  for (wchar_t c : text)
    if (c != L'\r' && c != L'\n') line += c;
  return line;
}

}  // namespace vellamora
