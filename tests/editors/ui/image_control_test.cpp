// The picture control as the About box uses it: a picture over the control's
// background, or the red placard when the file is missing, read off the screen.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <functional>

#include "support/ui/EditorWindowTestSupport.h"
#include "support/ScreenPixels.h"
#include "editors/ui/ImageLoadPic.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

constexpr int kPictureControlId = 1262;

// The control's client area as the screen shows it once painted as the test
// expects (or, past the bound, as it shows it then).
wxImage Shown(wxWindow* window, const std::function<bool(const wxImage&)>& expected) {
  return SettledScreen(
      wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()), [] { PumpAWhile(1); }, expected);
}

wxColour At(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

int RedPixels(const wxImage& image, const wxRect& area) {
  int count = 0;
  for (int y = area.y; y < area.GetBottom(); ++y)
    for (int x = area.x; x < area.GetRight(); ++x)
      if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80) ++count;
  return count;
}

struct PictureHost {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "About", wxPoint(0, 0), wxSize(320, 200));
  wxPanel* panel = new wxPanel(frame);
  ImageLoadPic* picture = nullptr;
  explicit PictureHost(const std::string& path) {
    panel->SetBackgroundColour(wxColour(0, 128, 0));
    picture = new ImageLoadPic(panel, kPictureControlId, wxPoint(10, 10), wxSize(200, 100));
    picture->ImagePath = path;
    frame->Show();
  }
  ~PictureHost() { frame->Destroy(); }
};

}  // namespace

using ImageControl = EditorWindowTest;

TEST_F(ImageControl, AMissingPictureShowsTheRedPlacardOnWhite) {
  PictureHost host((home.Root() / "Settings" / "Images" / "MainIcon.gif").string());
  ASSERT_TRUE(PumpUntil([&] { return host.picture->Loaded(); }));
  EXPECT_TRUE(host.picture->ShowsPlacard());
  const wxImage shown = Shown(host.picture, [](const wxImage& image) {
    return At(image, 190, 90) == *wxWHITE && RedPixels(image, wxRect(0, 0, 150, 40)) > 50 &&
           RedPixels(image, wxRect(0, 50, 200, 50)) == 0;
  });
  EXPECT_EQ(At(shown, 190, 90), *wxWHITE);
  EXPECT_GT(RedPixels(shown, wxRect(0, 0, 150, 40)), 50);
  EXPECT_EQ(RedPixels(shown, wxRect(0, 50, 200, 50)), 0);
  Screenshot("image_control_no_image.png", host.frame->GetScreenRect());
  // The path is looked at once: a picture that turns up later is not read.
  host.picture->ImagePath = "/nonexistent-changed";
  host.picture->Refresh();
  PumpAWhile(5);
  EXPECT_FALSE(host.picture->HasPicture());
  EXPECT_EQ(host.picture->GetId(), kPictureControlId);
}

TEST_F(ImageControl, ASmallPictureStandsTopLeftOverTheBackground) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const std::string path = (home.Root() / "MainIcon.png").string();
  // Left half blue, right half fully transparent.
  wxImage image(40, 20);
  image.SetRGB(wxRect(0, 0, 40, 20), 0, 0, 255);
  image.InitAlpha();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) image.SetAlpha(x, y, x < 20 ? 255 : 0);
  ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
  PictureHost host(path);
  ASSERT_TRUE(PumpUntil([&] { return host.picture->Loaded(); }));
  ASSERT_TRUE(host.picture->HasPicture());
  const wxImage shown = Shown(host.picture, [](const wxImage& image) {
    return At(image, 5, 5) == wxColour(0, 0, 255) && At(image, 30, 5) == wxColour(0, 128, 0) &&
           At(image, 150, 80) == wxColour(0, 128, 0);
  });
  EXPECT_EQ(At(shown, 5, 5), wxColour(0, 0, 255));
  EXPECT_EQ(At(shown, 30, 5), wxColour(0, 128, 0));
  EXPECT_EQ(At(shown, 150, 80), wxColour(0, 128, 0));
  Screenshot("image_control_picture.png", host.frame->GetScreenRect());
}
