#pragma once
// One extraction rule: its options and its name. Names are what templates,
// table columns and the rule dialogs refer to a rule by, compared exactly.
#include <string>

#include "project/RuleOptions.h"

class CRule : public RuleOptions {
 public:
  CRule() = default;

  std::wstring name;
};
