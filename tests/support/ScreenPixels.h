#pragma once
// What a window shows, read back from the display for window tests: a part
// of the screen taken once the window's painting has settled, and the ink of
// text in it by colour. Text is drawn anti-aliased, so few of its pixels
// have the text's colour exactly: a pixel of coloured text is that colour
// blended with the background, and it is counted as such whatever the font.
// Only for the tests of windows (it needs the toolkit), so it lives here alone.
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/ScreenCapture.h"

namespace vellamora::test {

// The screen area (screen pixels) as the display holds it now.
inline wxImage GrabScreen(const wxRect& area) {
  RgbPicture read = ReadScreenArea(area.x, area.y, area.width, area.height);
  if (read.rgb.empty()) return wxImage();
  wxImage picture(read.width, read.height, false);
  std::copy(read.rgb.begin(), read.rgb.end(), picture.GetData());
  return picture;
}

inline bool SamePixels(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// Takes the area until two takes in a row agree and `shows` holds for the
// picture, serving the toolkit's events between takes: a paint still on its
// way, or a busy machine, only makes it wait. Gives the last take when the
// bound passes first, for the test to tell what it shows instead.
inline wxImage SettledScreen(const wxRect& area, const std::function<void()>& serveEvents,
                             const std::function<bool(const wxImage&)>& shows = nullptr,
                             std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  wxImage previous;
  for (;;) {
    serveEvents();
    wxImage taken = GrabScreen(area);
    if (SamePixels(taken, previous) && (!shows || shows(taken))) return taken;
    if (std::chrono::steady_clock::now() >= deadline) return taken;
    previous = std::move(taken);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The picture as a PNG file of build/test-artifacts, for people to look at.
inline std::filesystem::path SaveArtifact(const wxImage& picture, const std::string& name) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const auto folder = std::filesystem::path(VELLAMORA_BINARY_DIR) / "test-artifacts";
  std::filesystem::create_directories(folder);
  const auto file = folder / name;
  picture.SaveFile(file.string(), wxBITMAP_TYPE_PNG);
  return file;
}

// The colour of a 0x00BBGGRR value (red in the low byte), as the program keeps colours.
inline wxColour ColourOf(std::uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

struct Ink {
  int pixels = 0;    // pixels drawn over the background
  int ofColour = 0;  // of them, those of the colour asked about, blended with the background
  double Share() const { return pixels ? double(ofColour) / pixels : 0; }
};

// The ink in an area of the picture, and how much of it is the colour.
inline Ink InkOf(const wxImage& picture, const wxRect& area, const wxColour& colour, const wxColour& background) {
  // Below this a pixel is the background; beside the blend, a pixel may be this far off.
  constexpr int kInkStep = 48;
  constexpr double kOffBlend = 12;
  const double towards[3] = {double(colour.Red() - background.Red()), double(colour.Green() - background.Green()),
                             double(colour.Blue() - background.Blue())};
  const double length = towards[0] * towards[0] + towards[1] * towards[1] + towards[2] * towards[2];
  Ink ink;
  const wxRect inside = area.Intersect(wxRect(picture.GetSize()));
  for (int y = inside.y; y < inside.GetBottom() + 1; ++y) {
    for (int x = inside.x; x < inside.GetRight() + 1; ++x) {
      const double off[3] = {double(picture.GetRed(x, y) - background.Red()),
                             double(picture.GetGreen(x, y) - background.Green()),
                             double(picture.GetBlue(x, y) - background.Blue())};
      if (std::abs(off[0]) < kInkStep && std::abs(off[1]) < kInkStep && std::abs(off[2]) < kInkStep) continue;
      ++ink.pixels;
      if (length == 0) continue;
      // How far along the way from the background to the colour the pixel stands.
      const double along = (off[0] * towards[0] + off[1] * towards[1] + off[2] * towards[2]) / length;
      if (along < 0.15 || along > 1.1) continue;
      bool blend = true;
      for (int c = 0; c < 3; ++c) blend = blend && std::abs(off[c] - along * towards[c]) <= kOffBlend;
      if (blend) ++ink.ofColour;
    }
  }
  return ink;
}

}  // namespace vellamora::test
