#pragma once
// Where the characters of the editor's lines stand in pixels: the
// line-number margin, the tab rule and each character's own width. Widths of
// characters are asked of the measurer once and kept; the width of each line
// is kept with the line, so only changed lines are measured again.
#include <cstdint>
#include <vector>

#include "editors/EditorText.h"
#include "editors/TextMeasurer.h"

namespace vellamora {

class EditorLayout {
 public:
  static constexpr std::int32_t kTabWidth = 4;

  EditorLayout(EditorText& text, TextMeasurer& measurer) : text_(text), measurer_(&measurer) { Remeasure(); }

  // A new font: every width is asked again.
  void SetMeasurer(TextMeasurer& measurer);
  void Remeasure();

  std::int32_t CellWidth() const { return cellWidth_; }
  std::int32_t LineHeight() const { return lineHeight_; }
  // Decimal digits of the line count, and the margin they need: the numbers,
  // a separator and two cells of space.
  std::int32_t NumberDigits() const;
  std::int32_t MarginWidth() const { return cellWidth_ * (2 * NumberDigits() + 2); }

  // Columns a tab at index of a line occupies, given the index of the line's
  // previous tab (-1 when none) and whether the character before is a tab.
  static std::int32_t TabColumns(std::int32_t index, std::int32_t previousTab, bool afterTab);

  // Width of one character of a line at its index (tabs by the tab rule).
  std::int32_t CharacterWidth(wchar_t character) {
    const auto code = static_cast<std::uint32_t>(character);
    if (code < widths_.size()) {
      std::int16_t& cached = widths_[code];
      if (cached < 0) cached = static_cast<std::int16_t>(MeasureCharacter(character));
      return cached;
    }
    return MeasureCharacter(character);
  }
  std::int32_t SpacesWidth(std::int32_t count) { return measurer_->SpacesWidth(count); }

  // Calls visit(index, x, width) for each character of the line, x counted
  // from the start of the text (margin not included); stops when it answers false.
  template <typename Visit>
  void Walk(std::int32_t line, Visit&& visit) {
    const EditorLine& entry = text_.Line(line);
    std::int32_t x = 0;
    std::int32_t previousTab = -1;
    for (std::int32_t i = 0; i < entry.Length(); ++i) {
      const wchar_t c = entry.At(i);
      std::int32_t width;
      if (c == L'\t') {
        width = SpacesWidth(TabColumns(i, previousTab, i > 0 && entry.At(i - 1) == L'\t'));
        previousTab = i;
      } else {
        width = CharacterWidth(c);
      }
      if (!visit(i, x, width)) return;
      x += width;
    }
  }

  // x in the text plane (margin included) of a column of a line.
  std::int32_t ColumnToX(std::int32_t line, std::int32_t column);
  // The column whose character reaches x or beyond, else the line's length.
  std::int32_t ColumnFromX(std::int32_t line, std::int32_t x);
  // Width of a line's characters (margin not included), cached with the line.
  std::int32_t TextWidth(std::int32_t line);
  // Margin plus the widest line's characters.
  std::int32_t WidestLine();
  // Caches the widths of lines just changed.
  void MeasureLines(std::int32_t first, std::int32_t count);
  // How many times a line was measured whole, for checking that edits stay local.
  std::int64_t LinesMeasured() const { return linesMeasured_; }

 private:
  std::int32_t MeasureCharacter(wchar_t character);

  EditorText& text_;
  TextMeasurer* measurer_;
  std::vector<std::int16_t> widths_;
  std::int32_t cellWidth_ = 1;
  std::int32_t lineHeight_ = 1;
  std::int64_t linesMeasured_ = 0;
};

}  // namespace vellamora
