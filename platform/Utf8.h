#pragma once
// UTF-8 at the boundary with the operating system and the XML files.
// Wide text here is UTF-32; invalid input becomes U+FFFD, never lost silently in the middle.
#include <string>
#include <string_view>

namespace vellamora {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

}  // namespace vellamora
