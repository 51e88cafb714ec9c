#pragma once
// Pictures from files in any format the toolkit's image handlers read, turned
// into bitmaps of a chosen size, and bitmaps drawn with one colour see-through.
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <memory>
#include <string>

namespace vellamora {

// The picture on the background brush; a width or height above 0 replaces the
// picture's own. An invalid bitmap when the file holds no picture.
wxBitmap LoadPictureBitmap(const std::string& path, int width, int height, const wxBrush& background);
// Draws the bitmap at (x, y), leaving the target as it was under every pixel
// of the transparent colour.
void DrawTransparentBitmap(wxDC& target, int x, int y, const wxBitmap& bitmap, const wxColour& transparent);

// A stream over a copy of the whole file; 0, or the system's error number
// (ENOENT for a missing file) with no stream.
int LoadFileToStream(const std::string& path, std::unique_ptr<wxMemoryInputStream>* stream);
// The picture of a file read through LoadFileToStream; 0, the error of the
// read, or EINVAL when the bytes hold no picture.
int LoadPictureFromFile(const std::string& path, wxImage* picture);
// The whole picture stretched into the rectangle; false for no picture.
bool RenderPicture(wxDC& target, const wxRect& rectangle, const wxImage& picture);

}  // namespace vellamora
