#pragma once
// Texts the settings and recents.lst keep in the ANSI code page.
#include <string>
#include <string_view>

namespace vellamora {

// As MultiByteToWideAlloc and WideToMultiByteAlloc convert with code page 0,
// up to the first zero character.
std::wstring AnsiToWideText(std::string_view text);
std::string WideToAnsiText(const std::wstring& text);
// The text in the ANSI code page into out, whose room is kept for the next text.
void WideToAnsiInto(std::wstring_view text, std::string& out);

}  // namespace vellamora
