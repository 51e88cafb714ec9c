#pragma once
// Whether a stored message file is an HTML page (shown in the browser view)
// or anything else (shown as text).
#include <string>
#include <string_view>

namespace vellamora {

// True when the text up to its first zero byte holds, in this order and in
// any letter case, "<html", "<body", "</body>" and "</html>"; a head section
// ("<head", "</head>") may stand between "<html" and "<body".
bool LooksLikeHtmlDocument(std::string_view text);
// Reads the file; one that cannot be read is not HTML.
bool IsHtmlDocument(const std::string& path);

}  // namespace vellamora
