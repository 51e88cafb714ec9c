/*
 * Measures text through a memory DC, keeping the cell size and the widths of up to eight spaces
 * until the font changes.
 */
#include "editors/ui/WxTextMeasurer.h"

#include <algorithm>

namespace vellamora {

WxTextMeasurer::WxTextMeasurer(const wxFont& font) : bitmap_(8, 8) {
  // The DC needs a selected bitmap before it can measure.
  dc_.SelectObject(bitmap_);
  SetFont(font);
}

void WxTextMeasurer::SetFont(const wxFont& font) {
  font_ = font;
  dc_.SetFont(font_);
  const wxSize cell = dc_.GetTextExtent("A");
  cellWidth_ = std::max(1, cell.x);
  cellHeight_ = std::max(1, cell.y);
  for (int count = 0; count <= 8; ++count) spaces_[count] = count ? dc_.GetTextExtent(wxString(' ', count)).x : 0;
}

std::int32_t WxTextMeasurer::CharacterWidth(wchar_t character) {
  return dc_.GetTextExtent(wxString(wxUniChar(static_cast<wxUint32>(character)))).x;
}

std::int32_t WxTextMeasurer::SpacesWidth(std::int32_t count) {
  if (count >= 0 && count <= 8) return spaces_[count];
  // Longer runs are multiples of one space: 12 of 5 pixels give 60.
  return count * spaces_[1];
}

}  // namespace vellamora
