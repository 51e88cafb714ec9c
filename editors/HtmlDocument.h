#pragma once
// Whether a stored message file is an HTML page (shown in the browser view)
// or anything else (shown as text).
#include <optional>
#include <string>
#include <string_view>

namespace vellamora {

// True when the text up to its first zero byte holds, in this order and in
// any letter case, "<html", "<body", "</body>" and "</html>"; a head section
// ("<head", "</head>") may stand between "<html" and "<body".
bool LooksLikeHtmlDocument(std::string_view text);
// Reads the file; one that cannot be read is not HTML.
bool IsHtmlDocument(const std::string& path);

// The charset a page declares: by a meta tag's charset attribute
// (<meta charset="utf-8">) or by a meta Content-Type; none when it declares
// none.
std::optional<std::wstring> HtmlDeclaredCharset(std::wstring_view page);
// The page's text: UTF-8 after a UTF-8 byte-order mark, else decoded by the
// charset it declares (the ANSI code page when it declares none or one not
// known).
std::wstring HtmlPageText(std::string_view bytes);
// The policy that lets a shown page run no script and load nothing but local
// files and inline data; put into the page's head by WithoutRemoteContent.
extern const wchar_t kLocalOnlyPolicy[];
// The page with kLocalOnlyPolicy before everything but a leading doctype, so
// that it is the first element of the head.
std::wstring WithoutRemoteContent(std::wstring page);

}  // namespace vellamora
