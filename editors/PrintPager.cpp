#include "editors/PrintPager.h"

#include <algorithm>

#include "editors/EditorText.h"

namespace vellamora {

namespace {

bool IsDelimiter(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

PrintPager::PrintPager(const PrintMetrics& metrics, MeasureText measure)
    : metrics_(metrics), measure_(std::move(measure)) {
  currentY_ = metrics_.topMargin;
}

void PrintPager::PrintRow(std::wstring_view text) {
  if (pages_.empty() || currentY_ > metrics_.pageHeight - metrics_.topMargin) {
    PrintedPage page;
    page.number = static_cast<std::int32_t>(pages_.size()) + 1;
    pages_.push_back(std::move(page));
    currentY_ = metrics_.topMargin;
  }
  pages_.back().rows.push_back({currentY_, std::wstring(text)});
}

std::size_t PrintPager::PieceEnd(std::wstring_view text, std::size_t start) const {
  const std::int32_t available = metrics_.pageWidth - 2 * metrics_.leftMargin;
  std::size_t kept = start;  // end of the last token that fits, with its delimiter
  std::size_t position = start;
  while (true) {
    while (position < text.size() && IsDelimiter(text[position])) ++position;
    if (position >= text.size()) return kept;  // no token left: all taken so far
    while (position < text.size() && !IsDelimiter(text[position])) ++position;
    const std::size_t after = std::min(position + 1, text.size());
    if (measure_(text.substr(start, after - start)) >= available) break;
    kept = after;
    position = after;
  }
  if (kept > start) return kept;
  // A single word wider than the page: as many characters as fit, one at least.
  std::size_t end = start + 1;
  while (end < text.size() && measure_(text.substr(start, end + 1 - start)) < available) ++end;
  return end;
}

void PrintPager::PrintLine(std::wstring_view text) {
  const std::int32_t available = metrics_.pageWidth - 2 * metrics_.leftMargin;
  if (measure_(text) <= available) {
    PrintRow(text);
  } else {
    auto onlyBlanksFrom = [&](std::size_t from) {
      return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), IsDelimiter);
    };
    // Blanks left after the last word would print as an empty row.
    for (std::size_t start = 0; start < text.size() && !onlyBlanksFrom(start);) {
      if (start > 0) currentY_ += metrics_.lineHeight;
      const std::size_t end = PieceEnd(text, start);
      PrintRow(text.substr(start, end - start));
      start = end;
    }
  }
  currentY_ += metrics_.lineHeight;
}

std::vector<std::wstring> LinesToPrint(const EditorText& text) {
  std::vector<std::wstring> lines;
  std::wstring line;
  // The empty line after the text's final line end holds nothing to print.
  std::int32_t count = text.LineCount();
  if (count > 1 && text.LineLength(count - 1) == 0 && text.LineEndLength(count - 1) == 0) --count;
  for (std::int32_t i = 0; i < count; ++i) {
    text.CopyLine(i, line);
    std::size_t start = 0;
    for (std::size_t cr = line.find(L'\r'); cr != std::wstring::npos; cr = line.find(L'\r', start)) {
      lines.push_back(line.substr(start, cr - start));
      start = cr + 1;
    }
    lines.push_back(line.substr(start));
  }
  return lines;
}

}  // namespace vellamora
