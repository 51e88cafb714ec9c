#pragma once
// What a file viewer's data handler needs of its window: the client height,
// the scroll bars, and text measured and drawn in the window's font. The
// window implements it over its device context; tests use fixed cells.
#include <cstdint>

#include "foundation/AssociatedProgram.h"

namespace vellamora {

class ViewerCanvas {
 public:
  virtual ~ViewerCanvas() = default;
  virtual std::int32_t ClientHeight() = 0;
  virtual void SetScrollRanges(std::int32_t verticalMax, std::int32_t horizontalMax) = 0;
  virtual void SetVerticalThumb(std::int32_t position) = 0;
  // Width of the text; with expandTabs a tab reaches the next stop of eight
  // average character widths counted from the text's own start.
  virtual std::int32_t TextWidth(const wchar_t* text, std::int32_t count, bool expandTabs) = 0;
  // Draws the text with its cells painted opaque; tabs as in TextWidth, stops
  // counted from tabOrigin. Returns the width drawn.
  virtual std::int32_t DrawText(std::int32_t x, std::int32_t y, const wchar_t* text, std::int32_t count,
                                ColorRef foreground, ColorRef background, bool expandTabs, std::int32_t tabOrigin) = 0;
};

}  // namespace vellamora
