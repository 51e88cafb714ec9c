#pragma once
// Helpers the formula language needs from the helper library. They stand in
// here until the helper library has them; each keeps the contract the helper
// library's own version will have, with standard strings in place of new[]
// buffers. They live in their own namespace so the library's versions can
// arrive beside them without a clash.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora::formula_bridge {

// Token list of the tokenizer (stands in for TextVector).
using TextVector = std::vector<std::string>;

// Text in the ANSI code page (the setting "ACP", 1251 when unset) to and from wide text.
std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);

// True when every byte counts: a digit, a "-" in the first place of a text of
// two or more bytes, or (with allowDots) a "." in a text of two or more bytes.
// An empty text counts as true.
bool IsNumberText(std::string_view text, bool allowDots);
// A letter or "_" followed by letters, digits and "_".
bool IsIdentifierText(std::string_view text);
// At least one double-quoted string and nothing but blanks and tabs outside.
bool IsQuotedText(std::string_view text);
// What stands between the first quote (double or single) and the next
// unescaped quote of the same kind, escapes decoded. A text without a quote
// comes back unchanged.
std::string UnquoteText(std::string_view text);
bool HasHighBitChars(std::string_view text);

// The number with 40 significant digits (whole numbers without a point,
// exponent form outside 1e-1 .. 1e39); empty for an infinity or NaN.
std::wstring DoubleToTextW(double number);

// One step of a busy loop: gives the processor to other threads now and then.
void CpuFriendlyWait(int mode, int flag);

// Diagnostic lines of the compiler and tokenizer. Off unless a sink is set.
void SetDebugOutputSink(std::function<void(const std::wstring&)> sink);
void WriteDebugOutput(const std::wstring& text);
bool DebugOutputEnabled();

}  // namespace vellamora::formula_bridge
