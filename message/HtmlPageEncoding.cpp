#include "message/HtmlPageEncoding.h"

#include <algorithm>
#include <fstream>

#include "foundation/Files.h"
#include "foundation/TextBuffers.h"
#include "foundation/UserTextFiles.h"
#include "foundation/WebEncodingLabels.h"
#include "message/HtmlTagAttributes.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"

namespace vellamora {
namespace {

constexpr auto npos = std::wstring_view::npos;

bool IsHtmlSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r'; }

std::wstring_view Trimmed(std::wstring_view text) {
  while (!text.empty() && IsHtmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsHtmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The comments of a text, asked about at positions that only grow.
class Comments {
 public:
  explicit Comments(std::wstring_view text) : text_(text) { Next(0); }

  bool Hold(std::size_t at) {
    while (begin_ != npos && at >= end_) Next(end_);
    return begin_ != npos && at >= begin_;
  }

 private:
  void Next(std::size_t from) {
    begin_ = text_.find(L"<!--", from);
    if (begin_ == npos) return;
    // "<!-->" ends where it begins, as browsers end it.
    const std::size_t close = text_.find(L"-->", begin_ + 2);
    end_ = close == npos ? text_.size() : close + 3;
  }

  std::wstring_view text_;
  std::size_t begin_ = npos;
  std::size_t end_ = 0;
};

// The charset a Content-Type's content names, as browsers extract it: after
// "charset", blanks, "=" and blanks, a quoted value or one up to a blank or ";".
std::optional<PageLabel> CharsetInContent(std::wstring_view content) {
  for (std::size_t from = 0;;) {
    const std::size_t at = FindIgnoringAsciiCase(content, L"charset", from);
    if (at == npos) return std::nullopt;
    from = at + 7;
    std::size_t point = from;
    while (point < content.size() && IsHtmlSpace(content[point])) ++point;
    if (point >= content.size() || content[point] != L'=') continue;
    ++point;
    while (point < content.size() && IsHtmlSpace(content[point])) ++point;
    if (point >= content.size()) return std::nullopt;
    if (content[point] == L'"' || content[point] == L'\'') {
      const std::size_t close = content.find(content[point], point + 1);
      if (close == npos) return std::nullopt;
      return PageLabel{point + 1, close - point - 1};
    }
    std::size_t end = point;
    while (end < content.size() && !IsHtmlSpace(content[end]) && content[end] != L';') ++end;
    return PageLabel{point, end - point};
  }
}

// The label one meta tag declares, placed in the page.
std::optional<PageLabel> DeclaredLabel(const HtmlTagAttributes& tag) {
  const auto value = [&tag](std::wstring_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < tag.names.size() && i < tag.valueStarts.size(); ++i)
      if (Trimmed(tag.names[i]) == name) return i;
    return std::nullopt;
  };
  std::optional<PageLabel> label;
  if (const auto charset = value(L"charset")) {
    const std::wstring_view text = tag.values[*charset];
    const std::wstring_view trimmed = Trimmed(text);
    label =
        PageLabel{tag.valueStarts[*charset] + static_cast<std::size_t>(trimmed.data() - text.data()), trimmed.size()};
  } else {
    const auto equiv = value(L"http-equiv"), content = value(L"content");
    if (!equiv || !content || !EqualIgnoringAsciiCase(Trimmed(tag.values[*equiv]), L"content-type"))
      return std::nullopt;
    label = CharsetInContent(tag.values[*content]);
    if (label) label->at += tag.valueStarts[*content];
  }
  if (!label || label->length == 0) return std::nullopt;
  return label;
}

// Calls visit with each declared label in order until it returns true.
template <typename Visit>
void VisitLabels(std::wstring_view page, Visit visit) {
  Comments comments(page);
  std::int64_t position = 0;
  while (const auto tag = FindHtmlTag(page, L"meta", position)) {
    // "<metadata" is no meta tag.
    const std::size_t after = tag->start + 5;
    if (after < page.size() && !IsHtmlSpace(page[after]) && page[after] != L'/' && page[after] != L'>') continue;
    if (comments.Hold(tag->start)) continue;
    if (const auto label = DeclaredLabel(*tag); label && visit(*label)) return;
  }
}

// The code page a label names, read as a page's own label is read, when this system converts it.
std::optional<std::int32_t> LabelCodePage(std::wstring_view label) {
  std::string narrow;
  for (const wchar_t c : label) {
    if (c <= 0 || c >= 0x80) return std::nullopt;  // labels are ASCII
    narrow += static_cast<char>(c);
  }
  const std::optional<std::int32_t> codePage = PageDeclaredCodePage(narrow);
  if (!codePage || IconvNameForCodePage(*codePage).empty()) return std::nullopt;
  return codePage;
}

// The bytes as text of the code page; none when they are no text of it here.
std::optional<std::wstring> TextInCodePage(std::string_view bytes, std::int32_t codePage) {
  if (codePage == kUtf8CodePage) {
    if (!IsValidUtf8(bytes)) return std::nullopt;
    return Utf8ToWide(bytes);
  }
  std::wstring text;
  if (!CodePageToWide(bytes, codePage, text) || (text.empty() && !bytes.empty())) return std::nullopt;
  return text;
}

// UTF-8 as browsers decode it: each sequence that is no UTF-8 (its longest
// start that could begin one, or a byte alone) a U+FFFD; with the number of
// characters outside ASCII the well-formed sequences give and where the runs
// of replacements begin.
struct Utf8Reading {
  std::wstring text;
  std::size_t wellFormed = 0;
  std::vector<std::size_t> unreadable;  // the first kMostPlacesNamed
  std::size_t unreadableCount = 0;
};

Utf8Reading ReadUtf8AsBrowsers(std::string_view bytes) {
  Utf8Reading reading;
  std::wstring& text = reading.text;
  text.reserve(bytes.size());
  bool lastReplaced = false;
  const auto replace = [&] {
    if (!lastReplaced && reading.unreadableCount++ < kMostPlacesNamed) reading.unreadable.push_back(text.size());
    text += L'\xFFFD';
    lastReplaced = true;
  };
  std::size_t needed = 0, seen = 0;
  char32_t code = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (byte < 0x80) {
        text += static_cast<wchar_t>(byte);
        lastReplaced = false;
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
        code = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
        code = byte & 0x0F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
        code = byte & 0x07;
      } else {
        replace();
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      // The byte is read again as the start of what follows.
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      replace();
      continue;
    }
    ++i;
    lower = 0x80;
    upper = 0xBF;
    code = (code << 6) | (byte & 0x3F);
    if (++seen < needed) continue;
    text += static_cast<wchar_t>(code);
    ++reading.wellFormed;
    lastReplaced = false;
    needed = seen = 0;
  }
  if (needed != 0) replace();
  return reading;
}

// Whether a page under a UTF-8 label or mark reads as UTF-8: it is UTF-8, or
// its well-formed characters outside ASCII outnumber its stray sequences.
bool ReadsAsUtf8(const Utf8Reading& reading) {
  return reading.wellFormed >= kUtf8CharactersPerStray * reading.unreadableCount;
}

// Each byte as the character of its number: enough to read an ASCII label in
// the bytes of any encoding a page's tag can be read in.
std::wstring Latin1(std::string_view bytes) {
  std::wstring text(bytes.size(), L'\0');
  std::transform(bytes.begin(), bytes.end(), text.begin(),
                 [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
  return text;
}

// The label of the "@charset" rule a style sheet begins with, as browsers
// read it: exactly '@charset "', the label, '";', within the first 1024 bytes.
std::optional<std::wstring> CharsetRuleLabel(std::string_view bytes) {
  constexpr std::string_view kOpening = "@charset \"";
  if (!bytes.starts_with(kOpening)) return std::nullopt;
  const std::size_t close = bytes.substr(0, 1024).find("\";", kOpening.size());
  if (close == std::string_view::npos) return std::nullopt;
  return Latin1(bytes.substr(kOpening.size(), close - kOpening.size()));
}

// Where a raw text element ("<style", "<script") next opens at or after from:
// a name that another letter does not go on.
std::size_t FindElement(std::wstring_view page, std::wstring_view opening, std::size_t from) {
  for (std::size_t at = FindIgnoringAsciiCase(page, opening, from); at != npos;
       at = FindIgnoringAsciiCase(page, opening, at + 1)) {
    const std::size_t after = at + opening.size();
    if (after >= page.size() || IsHtmlSpace(page[after]) || page[after] == L'>' || page[after] == L'/') return at;
  }
  return npos;
}

}  // namespace

std::vector<PageLabel> HtmlMetaCharsetLabels(std::wstring_view page) {
  std::vector<PageLabel> labels;
  VisitLabels(page, [&labels](const PageLabel& label) {
    labels.push_back(label);
    return false;
  });
  return labels;
}

std::optional<std::wstring> HtmlMetaCharset(std::wstring_view page) {
  std::optional<std::wstring> charset;
  VisitLabels(page, [&](const PageLabel& label) {
    charset = std::wstring(page.substr(label.at, label.length));
    return true;
  });
  return charset;
}

std::optional<std::int32_t> HtmlPageCodePage(std::wstring_view page) {
  // A label of no encoding is passed over, as browsers pass it over.
  std::optional<std::int32_t> codePage;
  VisitLabels(page, [&](const PageLabel& label) {
    codePage = LabelCodePage(page.substr(label.at, label.length));
    return codePage.has_value();
  });
  return codePage;
}

HtmlPageReading ReadHtmlPageBytes(std::string_view bytes) {
  // A mark says UTF-8 whatever the bytes after it are, as browsers take it.
  if (bytes.starts_with(kUtf8Mark)) {
    Utf8Reading read = ReadUtf8AsBrowsers(bytes.substr(kUtf8Mark.size()));
    return {std::move(read.text), std::move(read.unreadable), read.unreadableCount};
  }
  if (StartsWithByteOrderMark(bytes)) return {UserTextToWide(bytes), {}, 0};
  const std::string_view text = bytes.substr(0, bytes.find('\0'));
  if (const auto codePage = HtmlPageCodePage(Latin1(text))) {
    if (*codePage == kUtf8CodePage) {
      if (Utf8Reading read = ReadUtf8AsBrowsers(text); ReadsAsUtf8(read))
        return {std::move(read.text), std::move(read.unreadable), read.unreadableCount};
    } else if (auto read = TextInCodePage(text, *codePage)) {
      return {std::move(*read), {}, 0};
    }
  }
  return {UserTextToWide(text), {}, 0};
}

std::wstring HtmlPageBytesToText(std::string_view bytes) { return ReadHtmlPageBytes(bytes).text; }

bool HtmlPageFileIsMarked(const std::wstring& path) {
  if (path.empty()) return false;
  std::ifstream file(OsPathFromWide(path.c_str()), std::ios::binary);
  char head[4] = {};
  file.read(head, sizeof head);
  return StartsWithByteOrderMark(std::string_view(head, static_cast<std::size_t>(file.gcount())));
}

std::wstring TextPlaceLines(std::wstring_view text, std::span<const std::size_t> positions, std::size_t count) {
  constexpr std::size_t kReach = 24;
  const auto isBreak = [](wchar_t c) { return c == L'\n' || c == L'\r'; };
  std::wstring lines;
  std::size_t line = 1, counted = 0;
  for (std::size_t i = 0; i < positions.size() && i < kMostPlacesNamed; ++i) {
    const std::size_t at = std::min(positions[i], text.size());
    for (; counted < at; ++counted)
      if (text[counted] == L'\n') ++line;
    std::size_t begin = at, end = at;
    while (begin > 0 && !isBreak(text[begin - 1]) && at - begin < kReach) --begin;
    while (end < text.size() && !isBreak(text[end]) && end - at <= kReach) ++end;
    const bool cutBefore = begin > 0 && !isBreak(text[begin - 1]);
    const bool cutAfter = end < text.size() && !isBreak(text[end]);
    lines += (i ? L"\n" : L"") + std::to_wstring(line) + L": " + (cutBefore ? L"…" : L"") +
             std::wstring(text.substr(begin, end - begin)) + (cutAfter ? L"…" : L"");
  }
  const std::size_t named = std::min(positions.size(), kMostPlacesNamed);
  if (count > named) lines += L"\n… (+" + std::to_wstring(count - named) + L")";
  return lines;
}

std::wstring StyleSheetBytesToText(std::string_view bytes, std::optional<std::int32_t> pageCodePage) {
  if (StartsWithByteOrderMark(bytes)) return UserTextToWide(bytes);
  const std::string_view text = bytes.substr(0, bytes.find('\0'));
  std::optional<std::int32_t> codePage;
  if (const auto label = CharsetRuleLabel(text)) codePage = LabelCodePage(*label);
  for (const auto named : {codePage, pageCodePage})
    if (named)
      if (auto read = TextInCodePage(text, *named)) return std::move(*read);
  return UserTextToWide(text);
}

std::wstring RelabelHtmlPage(std::wstring page, std::wstring_view charset) {
  const std::vector<PageLabel> labels = HtmlMetaCharsetLabels(page);
  for (auto label = labels.rbegin(); label != labels.rend(); ++label) page.replace(label->at, label->length, charset);
  return page;
}

bool CharacterReferencesShowAt(std::wstring_view page, std::span<const std::size_t> positions) {
  constexpr std::wstring_view kStyle = L"<style", kScript = L"<script";
  std::size_t style = FindElement(page, kStyle, 0), script = FindElement(page, kScript, 0);
  for (auto next = positions.begin(); next != positions.end();) {
    const std::size_t open = std::min(style, script);
    if (open == npos) return true;
    const bool isStyle = open == style;
    const std::size_t tagEnd = page.find(L'>', open);
    const std::size_t textStart = tagEnd == npos ? page.size() : tagEnd + 1;
    const std::size_t textEnd =
        std::min(FindIgnoringAsciiCase(page, isStyle ? L"</style" : L"</script", textStart), page.size());
    next = std::lower_bound(next, positions.end(), textStart);
    if (next != positions.end() && *next < textEnd) return false;
    if (textEnd >= page.size()) return true;
    if (isStyle || style < textEnd) style = FindElement(page, kStyle, textEnd);
    if (!isStyle || script < textEnd) script = FindElement(page, kScript, textEnd);
  }
  return true;
}

}  // namespace vellamora
