// Pictures read through the toolkit's image handlers and bitmaps drawn with a
// see-through colour, checked pixel by pixel.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "foundation/ui/PictureBitmap.h"
#include "support/TestHome.h"
#include "support/ui/WindowToolkitScope.h"

using namespace vellamora;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;

namespace {
// Converts the whole bitmap to an image to read one pixel, because an image offers its red, green
// and blue bytes by position. x and y must lie inside the bitmap.
wxColour PixelOf(const wxBitmap& bitmap, int x, int y) {
  const wxImage image = bitmap.ConvertToImage();
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}
}  // namespace

TEST(PictureBitmap, LoadsAPictureAtItsOwnOrAChosenSize) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  // The handler is needed both for SaveFile below and for loading. The image library takes
  // ownership of it, so it is not deleted here, and the check keeps a second one from being added.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  TestHome home;
  const std::string path = (home.Root() / "p.png").string();
  wxImage picture(40, 20);
  picture.SetRGB(wxRect(0, 0, 40, 20), 0, 0, 255);
  // Columns 0 to 19 become red and 20 to 39 stay blue.
  picture.SetRGB(wxRect(0, 0, 20, 20), 255, 0, 0);
  ASSERT_TRUE(picture.SaveFile(path, wxBITMAP_TYPE_PNG));

  const wxBitmap own = LoadPictureBitmap(path, 0, 0, *wxWHITE_BRUSH);
  ASSERT_TRUE(own.IsOk());
  EXPECT_EQ(own.GetSize(), wxSize(40, 20));
  EXPECT_EQ(PixelOf(own, 5, 5), *wxRED);
  EXPECT_EQ(PixelOf(own, 35, 5), wxColour(0, 0, 255));

  // A size of 0 keeps the picture's own measure, here the height of 20. The width grows by 100 /
  // 40 = 2.5, so the colours now meet at x 50: column 45 comes from about 18 (red) and 95 from 38
  // (blue).
  const wxBitmap wide = LoadPictureBitmap(path, 100, 0, *wxWHITE_BRUSH);
  ASSERT_TRUE(wide.IsOk());
  EXPECT_EQ(wide.GetSize(), wxSize(100, 20));
  // Stretched: the red half now reaches past x 40.
  EXPECT_EQ(PixelOf(wide, 45, 10), *wxRED);
  EXPECT_EQ(PixelOf(wide, 95, 10), wxColour(0, 0, 255));

  WriteFileBytes(home.Root() / "not.png", "not a picture at all");
  EXPECT_FALSE(LoadPictureBitmap((home.Root() / "not.png").string(), 0, 0, *wxWHITE_BRUSH).IsOk());
  EXPECT_FALSE(LoadPictureBitmap((home.Root() / "missing.png").string(), 0, 0, *wxWHITE_BRUSH).IsOk());
}

TEST(PictureBitmap, TheTransparentColourLeavesTheTargetAsItWas) {
  WindowToolkitScope toolkit;
  ASSERT_TRUE(toolkit.Started());
  wxBitmap target(30, 30, 24);
  {
    // The bitmap stays selected into the memory DC until the block ends, and must be released
    // before it is drawn from or read.
    wxMemoryDC dc(target);
    dc.SetBackground(*wxGREEN_BRUSH);
    dc.Clear();
  }
  wxBitmap sprite(10, 10, 24);
  {
    wxMemoryDC dc(sprite);
    dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
    dc.Clear();
    dc.SetBrush(*wxBLUE_BRUSH);
    dc.SetPen(*wxBLUE_PEN);
    // The blue square fills 4 to 5 both ways. Drawn at (10, 10) it lands on 14 to 15, while (11,
    // 11) and (19, 19) fall on the sprite's see-through colour and (2, 2) lies outside it.
    dc.DrawRectangle(4, 4, 2, 2);
  }
  {
    wxMemoryDC dc(target);
    DrawTransparentBitmap(dc, 10, 10, sprite, wxColour(255, 0, 255));
  }
  EXPECT_EQ(PixelOf(target, 11, 11), *wxGREEN);
  EXPECT_EQ(PixelOf(target, 19, 19), *wxGREEN);
  EXPECT_EQ(PixelOf(target, 14, 14), *wxBLUE);
  EXPECT_EQ(PixelOf(target, 2, 2), *wxGREEN);
}
