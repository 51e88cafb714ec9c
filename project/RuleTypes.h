#pragma once
// The numbers that say how a rule cuts its value out of a message and how a
// condition tests a message. They are stored in project files as plain
// integers, so they stay 32-bit signed values.
#include <cstdint>

// How a rule cuts its value out of the text.
enum RuleKind : std::int32_t {
  kRuleBetweenTexts = 0,
  kRuleByLineNumbers = 1,
  kRuleAfterTitle = 2,
  kRuleWholeText = 3,
  kRuleMessageBody = 4,
};

// The message field a condition tests, 0 to 25; 25 is a header named by the rule.
using RuleSourceField = std::int32_t;
inline constexpr RuleSourceField kRuleSourceFieldCount = 26;

// The test of a condition: 0 contains ... 12 (word counts).
using RuleOperator = std::int32_t;
inline constexpr RuleOperator kRuleOperatorCount = 13;

// How a condition's result joins the result of the conditions before it.
enum ConditionJoin : std::int32_t {
  kJoinAnd = 0,
  kJoinOr = 1,
  kJoinAndNot = 2,
  kJoinOrNot = 3,
};
