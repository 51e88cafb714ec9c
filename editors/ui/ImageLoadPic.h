#pragma once
// A picture painted over the control's background; the file is looked at on
// the first paint only. A missing file shows a red "NO IMAGE" placard.
#include <wx/bitmap.h>
#include <wx/window.h>

#include <string>

namespace vellamora {

class ImageLoadPic : public wxWindow {
 public:
  ImageLoadPic(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

  std::string ImagePath;

  bool Loaded() const { return loaded_; }
  bool HasPicture() const { return picture_.IsOk(); }
  bool ShowsPlacard() const { return placard_; }

 private:
  void OnPaint(wxPaintEvent& event);

  wxBitmap picture_;
  bool loaded_ = false;
  bool placard_ = false;
};

}  // namespace vellamora
