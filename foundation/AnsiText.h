#pragma once
// Texts the settings and recents.lst keep in the ANSI code page.
#include <string>
#include <string_view>

namespace vellamora {

std::wstring AnsiToWideText(std::string_view text);
std::string WideToAnsiText(const std::wstring& text);

}  // namespace vellamora
