#pragma once
// The font printing uses, as the program options keep it (the fields of a
// LOGFONT). The height is the option's font height; on paper it is taken as
// points (the height times ten, read as tenths of a point), a zero height
// giving the default size.
#include <cstdint>
#include <string>

struct LogFontRecord;

namespace vellamora {

struct PrintFont {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t weight = 0;  // 0 or 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::wstring faceName;  // empty: the default face

  static constexpr int kDefaultPoints = 10;
  int Points() const { return height == 0 ? kDefaultPoints : (height < 0 ? -height : height); }
};

// The print font of the program options ("PrintFont").
PrintFont PrintFontOf(const LogFontRecord& option);

}  // namespace vellamora
