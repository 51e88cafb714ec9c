#include "editors/HtmlDocument.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <fstream>
#include <iterator>

#include "foundation/AnsiText.h"
#include "foundation/CodePages.h"
#include "message/CMailMessage.h"
#include "message/HtmlTagAttributes.h"
#include "platform/Utf8.h"

namespace vellamora {

namespace {
std::string_view::size_type FindNoCase(std::string_view text, std::string_view mark, std::string_view::size_type from) {
  if (from > text.size()) return std::string_view::npos;
  const auto it = std::search(text.begin() + from, text.end(), mark.begin(), mark.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it == text.end() ? std::string_view::npos : static_cast<std::string_view::size_type>(it - text.begin());
}
}  // namespace

bool LooksLikeHtmlDocument(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  auto at = FindNoCase(text, "<html", 0);
  if (at == std::string_view::npos) return false;
  at += 5;
  // The head section is optional; when present it must close before the body.
  const auto head = FindNoCase(text, "<head", at);
  const auto body = FindNoCase(text, "<body", at);
  if (body == std::string_view::npos) return false;
  if (head != std::string_view::npos && head < body) {
    const auto headEnd = FindNoCase(text, "</head>", head + 5);
    if (headEnd == std::string_view::npos || headEnd > body) return false;
  }
  at = FindNoCase(text, "</body>", body + 5);
  if (at == std::string_view::npos) return false;
  return FindNoCase(text, "</html>", at + 7) != std::string_view::npos;
}

bool IsHtmlDocument(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LooksLikeHtmlDocument(text);
}

const wchar_t kLocalOnlyPolicy[] =
    L"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    L"img-src file: data: cid:; style-src 'unsafe-inline' file:; font-src file: data:; "
    L"media-src file: data:; form-action 'none'; base-uri 'none'\">";

std::optional<std::wstring> HtmlDeclaredCharset(std::wstring_view page) {
  std::int64_t position = 0;
  while (auto tag = FindHtmlTag(page, L"meta", position)) {
    if (const std::wstring* charset = tag->Find(L"charset")) {
      const std::size_t first = charset->find_first_not_of(L" \t\r\n");
      if (first == std::wstring::npos) continue;
      return charset->substr(first, charset->find_last_not_of(L" \t\r\n") - first + 1);
    }
  }
  return HtmlMetaCharset(page);
}

std::wstring HtmlPageText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  // A UTF-8 byte-order mark outranks whatever the meta tag says.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf8ToWide(bytes.substr(3));
  // The meta tag is ASCII in every charset it can name.
  const std::wstring head = AnsiToWideText(bytes.substr(0, 4096));
  std::int32_t codePage = 0;
  if (const auto charset = HtmlDeclaredCharset(head)) {
    const std::string name(charset->begin(), charset->end());
    codePage = CharsetToCodePage(name.c_str());
  }
  if (bytes.empty()) return {};
  wchar_t* wide = MultiByteToWideAlloc(bytes.data(), static_cast<std::int32_t>(bytes.size()), codePage);
  std::wstring text = wide != nullptr ? std::wstring(wide) : std::wstring();
  delete[] wide;
  return text;
}

std::wstring WithoutRemoteContent(std::wstring page) {
  // First in the document, so that no comment or markup of the page can hide
  // it: the parser opens the head for it. Only a leading doctype goes before.
  std::size_t at = 0;
  const std::size_t start = page.find_first_not_of(L" \t\r\n\uFEFF");
  if (start != std::wstring::npos && page.size() - start >= 9) {
    std::wstring mark = page.substr(start, 9);
    for (wchar_t& c : mark) c = c < 128 ? static_cast<wchar_t>(std::towlower(c)) : c;
    if (mark == L"<!doctype") {
      const std::size_t close = page.find(L'>', start);
      if (close != std::wstring::npos) at = close + 1;
    }
  }
  page.insert(at, kLocalOnlyPolicy);
  return page;
}

}  // namespace vellamora
