#pragma once
// One pattern field of the file-creating output: four texts.
#include <string>

class PatternField {
 public:
  void Clear() {
    first.clear();
    second.clear();
    third.clear();
    fourth.clear();
  }

  std::wstring first;
  std::wstring second;
  std::wstring third;
  std::wstring fourth;
};
