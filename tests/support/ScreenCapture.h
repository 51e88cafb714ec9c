#pragma once
// Pictures of the virtual display for people to look at, kept in
// build/test-artifacts; what a window shows is checked through its state.
#include <filesystem>
#include <string>

namespace vellamora::test {

// The screen area (in screen pixels) saved as a PNG file of that name.
std::filesystem::path SaveScreenArea(const std::string& name, int x, int y, int width, int height);

}  // namespace vellamora::test
