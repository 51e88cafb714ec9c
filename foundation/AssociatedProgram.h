#pragma once
// Handing a document or web address to the program the desktop associates
// with it, and the small colour helper that goes with the picture helpers.
#include <cstdint>
#include <string>

namespace vellamora {

using ColorRef = std::uint32_t;

// Starts the desktop's opener (xdg-open) with the text as its one argument,
// never through a shell. True once the opener has started.
bool OpenWithAssociatedProgram(const std::string& documentOrAddress);

// Red in the lowest byte, then green, then blue.
constexpr ColorRef MakeColorRef(unsigned red, unsigned green, unsigned blue) {
  return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}

}  // namespace vellamora
