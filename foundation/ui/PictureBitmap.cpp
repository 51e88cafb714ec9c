#include "foundation/ui/PictureBitmap.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/log.h>

namespace vellamora {

wxBitmap LoadPictureBitmap(const std::string& path, int width, int height, const wxBrush& background) {
  wxImage image;
  {
    // An unreadable file is an ordinary answer here, not an error to show.
    wxLogNull quiet;
    if (!wxFileExists(wxString::FromUTF8(path)) || !image.LoadFile(wxString::FromUTF8(path)) || !image.IsOk())
      return wxBitmap();
  }
  const int w = width > 0 ? width : image.GetWidth();
  const int h = height > 0 ? height : image.GetHeight();
  if (w != image.GetWidth() || h != image.GetHeight()) image.Rescale(w, h, wxIMAGE_QUALITY_HIGH);
  wxBitmap bitmap(w, h, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(background);
  dc.Clear();
  dc.DrawBitmap(wxBitmap(image), 0, 0, true);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

void DrawTransparentBitmap(wxDC& target, int x, int y, const wxBitmap& bitmap, const wxColour& transparent) {
  if (!bitmap.IsOk()) return;
  wxBitmap masked = bitmap;
  masked.SetMask(new wxMask(bitmap, transparent));
  target.DrawBitmap(masked, x, y, true);
}

}  // namespace vellamora
