/*
 * Tells UTF-16 by its byte-order mark and otherwise separates text from binary by counting bytes
 * that are neither printable ASCII nor white space.
 */
#include "editors/ViewerDataType.h"

#include <algorithm>

namespace vellamora {

ViewerDataType DetectDataType(const std::uint8_t* bytes, std::uint32_t length, std::int32_t* markBytes) {
  const std::uint32_t n = std::min<std::uint32_t>(length, 500);
  *markBytes = 0;
  if (n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    *markBytes = 2;
    return bytes[0] == 0xFE ? kBigEndianUnicodeData : kUnicodeData;
  }
  std::uint32_t other = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    const bool printable = b >= 32 && b <= 126;
    const bool space = b >= 9 && b <= 13;
    if (!printable && !space) ++other;
  }
  // A tie counts as text: of 500 bytes, 250 others still give kAsciiData and 251 give kBinaryData.
  return other > n / 2 ? kBinaryData : kAsciiData;
}

}  // namespace vellamora
