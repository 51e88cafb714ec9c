#pragma once
// Texts the settings and recents.lst keep in the ANSI code page.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellamora {

// As MultiByteToWideAlloc and WideToMultiByteAlloc convert with code page 0,
// up to the first zero character.
std::wstring AnsiToWideText(std::string_view text);
std::string WideToAnsiText(const std::wstring& text);
// The text in the ANSI code page into out, whose room is kept for the next text.
void WideToAnsiInto(std::wstring_view text, std::string& out);

// Whether the ANSI code page holds every character of the text, so that it
// comes back whole from WideToAnsiText.
bool FitsAnsiCodePage(const std::wstring& text);
// The distinct characters of the text that the ANSI code page lacks, in the
// order they first appear, at most the given number of them.
std::wstring CharactersOutsideAnsi(const std::wstring& text, std::size_t most);

}  // namespace vellamora
