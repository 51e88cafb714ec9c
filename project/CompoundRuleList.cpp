/*
 * A thin layer over a vector of condition pointers, in which each index passes through
 * CheckedRuleIndex with the current size before the vector is touched.
 */
#include "project/CompoundRuleList.h"

#include "project/RuleIndex.h"

void CompoundRuleList::Add(CompoundRule* condition) { conditions_.push_back(condition); }

void CompoundRuleList::RemoveAt(std::int32_t index) {
  // Later conditions move down one place, so indexes past this one go stale.
  conditions_.erase(conditions_.begin() + CheckedRuleIndex(index, conditions_.size()));
}

void CompoundRuleList::RemoveAll() { conditions_.clear(); }

CompoundRule* CompoundRuleList::GetAt(std::int32_t index) const {
  return conditions_[CheckedRuleIndex(index, conditions_.size())];
}

void CompoundRuleList::SetAt(std::int32_t index, CompoundRule* condition) {
  conditions_[CheckedRuleIndex(index, conditions_.size())] = condition;
}

std::int32_t CompoundRuleList::GetCount() const { return static_cast<std::int32_t>(conditions_.size()); }
