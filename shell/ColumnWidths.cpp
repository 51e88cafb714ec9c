/*
 * Shares a width among columns in proportion to their header lengths, each length capped first.
 */
#include "shell/ColumnWidths.h"

#include <algorithm>

namespace vellamora {

std::vector<int> ColumnWidthsByHeaders(int width, const std::vector<std::wstring>& headers) {
  std::vector<std::size_t> lengths;
  std::size_t total = 0;
  for (const std::wstring& header : headers) {
    lengths.push_back(std::min(header.size(), kMaxCountedHeaderChars));
    total += lengths.back();
  }
  // Guards the division below. With width 100, lengths 5 and 15 give 25 and 75; three equal
  // lengths give 33 each, leaving one unit over.
  if (total == 0) return {};
  std::vector<int> widths;
  for (const std::size_t length : lengths)
    widths.push_back(
        static_cast<int>(static_cast<float>(width) * static_cast<float>(length) / static_cast<float>(total)));
  return widths;
}

}  // namespace vellamora
