#pragma once
// The helper library as the formula language uses it: its new[] buffers held
// in standard strings, and two stand-ins (marked) for helpers the library
// does not have yet. Their own namespace keeps the library's versions from
// clashing with them when they arrive.
#include <cstddef>
#include <functional>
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

// STAND-IN until the helper library has CpuFriendlyWait: one step of a busy
// loop, giving the processor to other threads now and then.
void CpuFriendlyWait(int mode, int flag);

// STAND-IN until the helper library has a debug-output seam: diagnostic
// lines of the compiler and tokenizer, off unless a sink is set.
void SetDebugOutputSink(std::function<void(const std::wstring&)> sink);
void WriteDebugOutput(const std::wstring& text);
bool DebugOutputEnabled();

}  // namespace vellamora::formula_bridge
