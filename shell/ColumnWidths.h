#pragma once
// The recipient list's columns of a project opened from a file: each as wide
// as its share of the header texts' lengths.
#include <string>
#include <vector>

namespace vellamora {

// The most characters of a header text that count.
inline constexpr std::size_t kMaxCountedHeaderChars = 199;

// Width j is the whole part of width × len(j) / Σ len, worked out in single
// precision; empty when there is no column or every header is empty.
std::vector<int> ColumnWidthsByHeaders(int width, const std::vector<std::wstring>& headers);

}  // namespace vellamora
