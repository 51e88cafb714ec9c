#pragma once
// What kind of data a file holds, judged from its first bytes, and so which
// handler the file viewer lays it out with.
#include <cstdint>

namespace vellamora {

enum ViewerDataType : std::int16_t {
  kDetectDataType = 0,
  kAsciiData = 1,
  kUnicodeData = 2,
  kBigEndianUnicodeData = 3,
  kBinaryData = 5,
};

// Looks at no more than the first 500 bytes. A UTF-16 byte-order mark sets
// *markBytes to 2 (the mark is not shown), anything else to 0.
ViewerDataType DetectDataType(const std::uint8_t* bytes, std::uint32_t length, std::int32_t* markBytes);

}  // namespace vellamora
