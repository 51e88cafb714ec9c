#pragma once
// The editor's character sizes in a wx font, measured one character at a time.
#include <wx/dcmemory.h>
#include <wx/font.h>

#include "editors/TextMeasurer.h"

namespace vellamora {

class WxTextMeasurer : public TextMeasurer {
 public:
  explicit WxTextMeasurer(const wxFont& font);
  void SetFont(const wxFont& font);
  const wxFont& Font() const { return font_; }

  std::int32_t CharacterWidth(wchar_t character) override;
  std::int32_t SpacesWidth(std::int32_t count) override;
  std::int32_t CellWidth() override { return cellWidth_; }
  std::int32_t CellHeight() override { return cellHeight_; }

 private:
  wxBitmap bitmap_;
  wxMemoryDC dc_;
  wxFont font_;
  std::int32_t cellWidth_ = 1;
  std::int32_t cellHeight_ = 1;
  std::int32_t spaces_[9] = {};
};

}  // namespace vellamora
