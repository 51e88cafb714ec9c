/*
 * Converts between columns and pixel positions by walking a line's characters from its start.
 * ColumnToX, ColumnFromX and TextWidth share Walk and thus one tab rule; the first two include the
 * margin, TextWidth does not. Line widths are handed to EditorText, which tracks the maximum that
 * WidestLine reads. Remeasure drops the character and line caches together, since both depend on
 * the measurer.
 */
#include "editors/EditorLayout.h"

#include <algorithm>

namespace vellamora {

void EditorLayout::SetMeasurer(TextMeasurer& measurer) {
  measurer_ = &measurer;
  Remeasure();
}

void EditorLayout::Remeasure() {
  widths_.assign(0x10000, -1);
  cellWidth_ = std::max<std::int32_t>(1, measurer_->CellWidth());
  lineHeight_ = std::max<std::int32_t>(1, measurer_->CellHeight());
  text_.ForgetLineWidths();
}

std::int32_t EditorLayout::MeasureCharacter(wchar_t character) {
  // Control characters (a lone CR among them) take the room of a blank.
  if (character < 0x20) return measurer_->SpacesWidth(1);
  // The bounds fit the 16-bit cache in CharacterWidth: nothing above 0x7FFF would survive the
  // cast, and a negative width would be taken for the -1 that means not asked yet.
  return std::clamp<std::int32_t>(measurer_->CharacterWidth(character), 0, 0x7FFF);
}

std::int32_t EditorLayout::NumberDigits() const {
  std::int32_t digits = 1;
  for (std::int32_t count = text_.LineCount(); count >= 10; count /= 10) ++digits;
  return digits;
}

std::int32_t EditorLayout::TabColumns(std::int32_t index, std::int32_t previousTab, bool afterTab) {
  if (previousTab < 0 || afterTab) return kTabWidth;
  // With a tab at index 0 and the next at index 3, excess is 3 and the tab takes 4 - 3 + 1 = 2
  // columns; at index 4 excess is 0 and it takes 4.
  const std::int32_t excess = (index - previousTab) % kTabWidth;
  return excess != 0 ? kTabWidth - excess + 1 : kTabWidth;
}

std::int32_t EditorLayout::ColumnToX(std::int32_t line, std::int32_t column) {
  std::int32_t result = 0;
  bool reached = false;
  Walk(line, [&](std::int32_t index, std::int32_t x, std::int32_t width) {
    if (index >= column) {
      result = x;
      reached = true;
      return false;
    }
    result = x + width;
    return true;
  });
  if (!reached && column <= 0) result = 0;
  return MarginWidth() + result;
}

std::int32_t EditorLayout::ColumnFromX(std::int32_t line, std::int32_t x) {
  std::int32_t sum = MarginWidth();
  std::int32_t found = -1;
  Walk(line, [&](std::int32_t index, std::int32_t, std::int32_t width) {
    sum += width;
    // A character's right edge still belongs to it: with a margin of 40 and widths of 10, x = 50
    // gives column 0 and x = 51 gives column 1. In a line with characters, an x within the margin
    // gives column 0.
    if (sum >= x) {
      found = index;
      return false;
    }
    return true;
  });
  if (found >= 0) return found;
  return text_.LineLength(line);
}

std::int32_t EditorLayout::TextWidth(std::int32_t line) {
  const EditorLine& entry = text_.Line(line);
  if (entry.width >= 0) return entry.width;
  ++linesMeasured_;
  std::int32_t total = 0;
  Walk(line, [&](std::int32_t, std::int32_t, std::int32_t width) {
    total += width;
    return true;
  });
  text_.SetLineWidth(line, total);
  return total;
}

std::int32_t EditorLayout::WidestLine() {
  // Edits measure the lines they change at once; only a new text or a new
  // font leaves lines to measure here.
  if (text_.UnmeasuredLines() > 0) {
    for (std::int32_t line = 0; line < text_.LineCount(); ++line) {
      if (text_.Line(line).width < 0) TextWidth(line);
    }
  }
  return MarginWidth() + text_.Widest();
}

void EditorLayout::MeasureLines(std::int32_t first, std::int32_t count) {
  for (std::int32_t line = first; line < first + count && line < text_.LineCount(); ++line) TextWidth(line);
}

}  // namespace vellamora
