/*
 * Turns the text and sizes of prompt fields into plain values; the functions share no state and do
 * not call one another.
 */
#include "foundation/PromptValues.h"

#include <climits>
#include <cwctype>

namespace vellamora {

int RowNumberOfText(std::wstring_view text) {
  if (text.empty()) return -1;
  std::size_t at = 0;
  while (at < text.size() && std::iswspace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
  long long value = 0;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    value = value * 10 + (text[at] - L'0');
    // Holding the value at INT_MAX + 1 after each digit keeps long input from overflowing the long
    // long, yet leaves room for -2147483648, which lies one further from zero than INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int PromptDialogWidth(int dialogWidth, int editWidth, int captionLength) {
  return editWidth < 9 * captionLength ? 10 * captionLength : dialogWidth;
}

bool BothPromptFieldsFilled(std::wstring_view first, std::wstring_view second) {
  return !first.empty() && !second.empty();
}

}  // namespace vellamora
