#pragma once
// Pictures of the virtual display: kept in build/test-artifacts for people
// to look at, and read straight from the X server for tests that check what
// a window shows.
#include <filesystem>
#include <string>
#include <vector>

namespace vellamora::test {

// The screen area (in screen pixels) saved as a PNG file of that name.
std::filesystem::path SaveScreenArea(const std::string& name, int x, int y, int width, int height);

// Rows of red, green and blue bytes.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};
// The screen area as the X server of DISPLAY holds it now; empty when it cannot be read.
RgbPicture ReadScreenArea(int x, int y, int width, int height);

}  // namespace vellamora::test
