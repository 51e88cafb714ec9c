#pragma once
// The helper library as the formula language uses it: its new[] buffers held
// in standard strings.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora::formula_bridge {

// Token list of the tokenizer: owned texts.
using TextVector = std::vector<std::string>;

// Text in the ANSI code page to and from wide text (MultiByteToWideAlloc and
// WideToMultiByteAlloc with code page 0, held in strings).
std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);

// UnquoteText, always as a copy.
std::string Unquote(const std::string& text);

// The number text of the formula language: 40 significant digits, whole
// numbers without a point, exponent form (three digits) outside 1e-1 .. 1e39;
// empty for an infinity or NaN.
std::wstring FormulaNumberText(double number);

}  // namespace vellamora::formula_bridge
