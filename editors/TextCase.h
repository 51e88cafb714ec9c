#pragma once
// Letter case and letter classes of any script, the same whatever locale the
// process runs in (the editor lower-cases Cyrillic words and compares them
// without case in the C locale too).
#include <string>
#include <string_view>

namespace vellamora {

wchar_t LowerCase(wchar_t character);
std::wstring LowerCase(std::wstring_view text);
// A letter of any script, or a digit.
bool IsLetterOrDigit(wchar_t character);

}  // namespace vellamora
