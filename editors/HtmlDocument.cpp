#include "editors/HtmlDocument.h"

#include <cwctype>
#include <fstream>
#include <iterator>

#include "datasource/HtmlTableImport.h"
#include "platform/Utf8.h"

namespace vellamora {

bool LooksLikeHtmlDocument(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  // The six marks in this order, in small letters, each looked for after the
  // one before: a page in capitals, one without a head or with its head after
  // its body is shown as text.
  std::string_view::size_type from = 0;
  for (const std::string_view mark : {"<html", "<head", "</head>", "<body", "</body>", "</html>"}) {
    const auto at = text.find(mark, from);
    if (at == std::string_view::npos) return false;
    from = at + mark.size();
  }
  return true;
}

bool IsHtmlDocument(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LooksLikeHtmlDocument(WideToUtf8(HtmlPageText(bytes)));
}

const wchar_t kLocalOnlyPolicy[] =
    L"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    L"img-src file: data: cid:; style-src 'unsafe-inline' file:; font-src file: data:; "
    L"media-src file: data:; form-action 'none'; base-uri 'none'\">";

std::wstring HtmlPageText(std::string_view bytes) {
  // One rule for a page wherever it is read: the viewer shows what the import reads.
  return DecodeHtmlPage(std::string(bytes));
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
