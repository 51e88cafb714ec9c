#include "editors/HtmlDocument.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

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

}  // namespace vellamora
