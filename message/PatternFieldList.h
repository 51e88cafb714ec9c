#pragma once
// The pattern fields and files of the file-creating output, as the project
// settings keep them.
#include <cstdint>
#include <string>
#include <vector>

#include "message/PatternField.h"

class PatternFieldList {
 public:
  std::vector<PatternField> fields;
  std::wstring itemFile;
  std::int32_t deleteOldFiles = 0;
  std::int32_t useTitle = 0;
  std::wstring title;
  std::wstring patternDataFile;
};
