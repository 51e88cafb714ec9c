#pragma once
// Lays plain text lines out on printed pages: half-inch margins, a new page
// when the next row would start below the page height less the top margin,
// and lines wider than the printable width wrapped at blanks and tabs (a
// word wider than the page on its own is broken inside). Every printed row,
// a wrapped line's pieces included, is checked against the page's end.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellamora {

class EditorText;

struct PrintMetrics {
  std::int32_t pageWidth = 0;   // printable width
  std::int32_t pageHeight = 0;  // printable height
  std::int32_t leftMargin = 0;  // also the right margin
  std::int32_t topMargin = 0;
  std::int32_t lineHeight = 0;
};

struct PrintedRow {
  std::int32_t y = 0;
  std::wstring text;
};

struct PrintedPage {
  std::int32_t number = 0;  // 1 for the first page
  std::vector<PrintedRow> rows;
};

class PrintPager {
 public:
  using MeasureText = std::function<std::int32_t(std::wstring_view)>;
  PrintPager(const PrintMetrics& metrics, MeasureText measure);

  void PrintLine(std::wstring_view text);
  const std::vector<PrintedPage>& Pages() const { return pages_; }
  const PrintMetrics& Metrics() const { return metrics_; }

 private:
  void PrintRow(std::wstring_view text);
  // The end of the next piece of a wrapped line that starts at start.
  std::size_t PieceEnd(std::wstring_view text, std::size_t start) const;

  PrintMetrics metrics_;
  MeasureText measure_;
  std::vector<PrintedPage> pages_;
  std::int32_t currentY_ = 0;
};

// The lines of the editor's text as they are printed: every line, empty ones
// too; a lone CR inside a line also starts a printed line.
std::vector<std::wstring> LinesToPrint(const EditorText& text);

}  // namespace vellamora
