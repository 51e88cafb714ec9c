#pragma once
// Applying one extraction rule to one received message: its conditions decide
// whether it matches, its kind cuts the value out of the message's text.
// Comparisons and searches are exact and case-sensitive.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CPop3Mail;
class CProjectSettings;
class CRule;
class RuleSet;

// Which rule set of the project a rule index refers to.
enum RuleSetMode : std::int32_t {
  kDatabaseRules = 0,
  kFileRules = 1,
  kTableRules = 2,
};

// 1 when the last ExtractRuleValue matched, 0 when it did not.
extern std::atomic<std::int32_t> LastRuleMatched;

// The rule at that index of the mode's rule set applied to the message; text
// is the decoded text of the message. Empty when the rule does not match
// (LastRuleMatched tells that case from an empty value of a matching rule).
std::wstring ExtractRuleValue(const CProjectSettings& settings, std::int32_t ruleIndex, const CPop3Mail& message,
                              const std::wstring& text, std::int32_t mode);

namespace vellamora {

struct RuleResult {
  bool matched = false;
  std::wstring value;
};

// The rule set the mode names, or null for another mode.
const RuleSet* RuleSetOfMode(const CProjectSettings& settings, std::int32_t mode);

// The whole evaluation of one rule; writes nothing shared.
RuleResult EvaluateRule(const CRule& rule, const CPop3Mail& message, const std::wstring& text);

// Whether the rule's conditions hold (a rule without conditions in use always matches).
bool RuleConditionsHold(const CRule& rule, const CPop3Mail& message, const std::wstring& text);

// The value the rule's kind cuts out of the text.
std::wstring CutRuleValue(const CRule& rule, const CPop3Mail& message, const std::wstring& text);

// The pieces of the text between separator characters; runs of separators
// count as one and make no empty word.
std::vector<std::wstring> SplitWords(const std::wstring& text, const std::wstring& separators);

// The lines of the text, each without its line end (CR LF or LF); an empty
// line is kept whatever the line ends, and a final line end opens no line.
std::vector<std::wstring> SplitLines(const std::wstring& text);

}  // namespace vellamora
