/*
 * Draws the control from scratch at each paint: the parent's colour first, then the placard or the
 * picture. The first paint decides which. A file that exists but cannot be decoded sets neither,
 * so only the background shows.
 */
#include "editors/ui/ImageLoadPic.h"

#include <wx/dcbuffer.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

namespace vellamora {

ImageLoadPic::ImageLoadPic(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxWindow(parent, id, position, size, wxFULL_REPAINT_ON_RESIZE) {
  // wxAutoBufferedPaintDC needs this style, which also stops the system from erasing the
  // background before the paint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &ImageLoadPic::OnPaint, this);
}

void ImageLoadPic::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  // The parent's colour stands for what lies under the control, so
  // transparent parts of the picture show it.
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  if (!loaded_) {
    // Set before the file is tried, so a failed load is not repeated at each repaint.
    loaded_ = true;
    const wxString path = wxString::FromUTF8(ImagePath);
    if (!wxFileName::FileExists(path)) {
      placard_ = true;
    } else {
      wxLogNull quiet;
      wxImage image;
      if (image.LoadFile(path) && image.IsOk()) picture_ = wxBitmap(image);
    }
  }
  if (placard_) {
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetFont(wxFont(wxFontInfo(20).FaceName("Times New Roman")));
    dc.SetTextForeground(*wxRED);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText("NO IMAGE", 0, 0);
  }
  if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0, true);
}

}  // namespace vellamora
