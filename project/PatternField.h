#pragma once
// One record of the pattern fields that the file-creating settings of
// received mail keep: four texts that the project stores and loads back.
#include <string>

class PatternField {
 public:
  PatternField() = default;

  // Empties the four texts; true.
  bool Clear();

  std::wstring Text1;
  std::wstring Text2;
  std::wstring Text3;
  std::wstring Text4;
};
