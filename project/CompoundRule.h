#pragma once
// One condition of a rule.
#include <cstdint>
#include <string>

#include "project/RuleTypes.h"

class CompoundRule {
 public:
  CompoundRule() = default;

  RuleSourceField findtypefield = 0;  // the message field tested
  RuleOperator findworkfield = 0;     // the test
  std::int32_t findcond = kJoinAnd;   // ConditionJoin; ignored for a list's first condition
  std::wstring findmailtext;          // the comparison text (a word list for the word tests)
};
