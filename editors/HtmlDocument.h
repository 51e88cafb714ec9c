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
// Reads the file and looks at its text as HtmlPageText reads it, so that a
// page in UTF-16 is a page too; a file that cannot be read is not HTML.
bool IsHtmlDocument(const std::string& path);

// The page's text, read as the HTML table import reads a page
// (DecodeHtmlPage): by a byte-order mark (UTF-8 or UTF-16), else by the first
// encoding label its head names outside comments, read as browsers read it
// (a UTF-16 label as UTF-8), else as UTF-8 when the bytes are, else in the
// ANSI code page.
std::wstring HtmlPageText(std::string_view bytes);
// The policy that lets a shown page run no script and load nothing but local
// files and inline data; put into the page's head by WithoutRemoteContent.
extern const wchar_t kLocalOnlyPolicy[];
// The page with kLocalOnlyPolicy before everything but a leading doctype, so
// that it is the first element of the head.
std::wstring WithoutRemoteContent(std::wstring page);

}  // namespace vellamora
