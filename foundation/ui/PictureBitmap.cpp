/*
 * Reads picture files and draws pictures onto device contexts. LoadPictureBitmap goes from a path
 * straight to a finished bitmap, while LoadPictureFromFile reads the bytes through
 * LoadFileToStream first and so can answer with an error number; RenderPicture then stretches such
 * an image. No state is kept between calls.
 */
#include "foundation/ui/PictureBitmap.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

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
  // A side given as 0 keeps the picture's own length, not its proportions: a 200 by 100 picture
  // asked for with width 50 and height 0 becomes 50 by 100.
  if (w != image.GetWidth() || h != image.GetHeight()) image.Rescale(w, h, wxIMAGE_QUALITY_HIGH);
  wxBitmap bitmap(w, h, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(background);
  dc.Clear();
  // The target bitmap has no alpha channel, so the picture's see-through parts take the brush's
  // colour here.
  dc.DrawBitmap(wxBitmap(image), 0, 0, true);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

void DrawTransparentBitmap(wxDC& target, int x, int y, const wxBitmap& bitmap, const wxColour& transparent) {
  if (!bitmap.IsOk()) return;
  wxBitmap masked = bitmap;
  // The bitmap takes ownership of the mask, so nothing deletes it here.
  masked.SetMask(new wxMask(bitmap, transparent));
  target.DrawBitmap(masked, x, y, true);
}

int LoadFileToStream(const std::string& path, std::unique_ptr<wxMemoryInputStream>* stream) {
  stream->reset();
  // Cleared so that an older error is not taken for this open's; a failure that sets none counts
  // as ENOENT.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno != 0 ? errno : ENOENT;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return EIO;
  // Made from an output stream, the input stream holds its own copy of the bytes.
  wxMemoryOutputStream copy;
  // An empty file gives an empty stream and 0; LoadPictureFromFile then answers EINVAL.
  copy.Write(bytes.data(), bytes.size());
  *stream = std::make_unique<wxMemoryInputStream>(copy);
  return 0;
}

int LoadPictureFromFile(const std::string& path, wxImage* picture) {
  *picture = wxImage();
  std::unique_ptr<wxMemoryInputStream> stream;
  if (const int error = LoadFileToStream(path, &stream); error != 0) return error;
  wxLogNull quiet;
  if (!picture->LoadFile(*stream, wxBITMAP_TYPE_ANY) || !picture->IsOk()) return EINVAL;
  return 0;
}

bool RenderPicture(wxDC& target, const wxRect& rectangle, const wxImage& picture) {
  if (!picture.IsOk() || rectangle.width <= 0 || rectangle.height <= 0) return false;
  const wxImage scaled = picture.Scale(rectangle.width, rectangle.height, wxIMAGE_QUALITY_HIGH);
  target.DrawBitmap(wxBitmap(scaled), rectangle.x, rectangle.y, true);
  return true;
}

}  // namespace vellamora
