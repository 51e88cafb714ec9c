#pragma once
// Pictures from files in any format the toolkit's image handlers read, turned
// into bitmaps of a chosen size, and bitmaps drawn with one colour see-through.
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>

#include <string>

namespace vellamora {

// The picture on the background brush; a width or height above 0 replaces the
// picture's own. An invalid bitmap when the file holds no picture.
wxBitmap LoadPictureBitmap(const std::string& path, int width, int height, const wxBrush& background);
// Draws the bitmap at (x, y), leaving the target as it was under every pixel
// of the transparent colour.
void DrawTransparentBitmap(wxDC& target, int x, int y, const wxBitmap& bitmap, const wxColour& transparent);

}  // namespace vellamora
