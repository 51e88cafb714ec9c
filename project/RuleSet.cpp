/*
 * Keeps rules in the order added, as plain pointers that may repeat or be null. Access by index
 * goes through CheckedRuleIndex, so a bad index throws before the list changes.
 */
#include "project/RuleSet.h"

#include "project/CRule.h"
#include "project/RuleIndex.h"

bool RuleSet::AddRule(CRule* rule) {
  rules_.push_back(rule);
  return true;
}

CRule* RuleSet::GetRule(std::int32_t index) const { return rules_[CheckedRuleIndex(index, rules_.size())]; }

CRule* RuleSet::FindRule(const std::wstring& name, std::int32_t* index) const {
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    // AddRule and SetRule accept null, so such entries are passed over here.
    if (rules_[i] != nullptr && rules_[i]->name == name) {
      if (index != nullptr) *index = static_cast<std::int32_t>(i);
      return rules_[i];
    }
  }
  return nullptr;
}

bool RuleSet::SetRule(std::int32_t index, CRule* rule) {
  rules_[CheckedRuleIndex(index, rules_.size())] = rule;
  return true;
}

// Later rules move down one place, so an index obtained earlier from FindRule may now name another
// rule.
void RuleSet::RemoveRule(std::int32_t index) { rules_.erase(rules_.begin() + CheckedRuleIndex(index, rules_.size())); }

void RuleSet::RemoveAll() { rules_.clear(); }

std::int32_t RuleSet::GetCount() const { return static_cast<std::int32_t>(rules_.size()); }
