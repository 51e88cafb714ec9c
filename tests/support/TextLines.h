#pragma once
// A text file's bytes written line by line, as a test's fixture shows them.
#include <initializer_list>
#include <string>
#include <string_view>

namespace vellamora::test {

// The lines, each followed by CR LF.
inline std::string CrLfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) (text += line) += "\r\n";
  return text;
}

}  // namespace vellamora::test
