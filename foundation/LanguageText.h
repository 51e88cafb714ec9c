#pragma once
// The "key=value" line lists of the language files and the escapes of their texts.
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

// A value holds at most this many characters; a caption or a menu title list at most kMaxCaption.
inline constexpr std::size_t kMaxLanguageValue = 2048;
inline constexpr std::size_t kMaxCaption = 100;

// The values of a list of lines, in order. Lines end at CR or LF; lines that
// are empty or blank, and lines without "=", do not count. The key before the
// first "=" is ignored; the value is the rest of the line, cut to kMaxLanguageValue.
std::vector<std::wstring> ParseLanguageLines(std::wstring_view text);

// "\t", "\n" and "\r" become TAB, LF and CR; every "|" becomes a zero
// character, so a value can carry a file-dialog filter list.
std::wstring UnescapeLanguageText(std::wstring_view text);

// A language text with its marks filled: every "%1" takes the first value,
// "%2" the second and so on; a value's own marks are left as they are.
std::wstring FillLanguageText(std::wstring_view text, const std::vector<std::wstring>& values);

}  // namespace vellamora
