#pragma once
// How the editor learns the size of its characters. The window measures with
// its font; tests and the benchmark use a fixed cell.
#include <cstdint>

namespace vellamora {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Width of one character drawn on its own.
  virtual std::int32_t CharacterWidth(wchar_t character) = 0;
  // Width of the first count characters of a run of eight spaces.
  virtual std::int32_t SpacesWidth(std::int32_t count) = 0;
  // The character cell: the extent of "A"; its height is the line height.
  virtual std::int32_t CellWidth() = 0;
  virtual std::int32_t CellHeight() = 0;
};

// Every character one cell wide.
class FixedWidthMeasurer : public TextMeasurer {
 public:
  FixedWidthMeasurer(std::int32_t cellWidth, std::int32_t cellHeight) : width_(cellWidth), height_(cellHeight) {}
  std::int32_t CharacterWidth(wchar_t) override { return width_; }
  std::int32_t SpacesWidth(std::int32_t count) override { return count * width_; }
  std::int32_t CellWidth() override { return width_; }
  std::int32_t CellHeight() override { return height_; }

 private:
  std::int32_t width_;
  std::int32_t height_;
};

}  // namespace vellamora
