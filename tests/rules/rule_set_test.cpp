/*
 * Checks how a rule collection finds, indexes and drops rules, and what a newly built rule holds.
 * The collection and the condition list are handed plain pointers, while the rules belong to the
 * tests as locals or unique_ptrs. A rule's conditions list outlives the rule, so each test deletes
 * the lists of its rules before they go out of scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"

TEST(RuleSet, FindByExactName) {
  RuleSet set;
  std::int32_t index = 42;
  // A miss returns null and leaves the index alone, which the 42 makes visible.
  EXPECT_EQ(set.FindRule(L"Total", &index), nullptr);
  EXPECT_EQ(index, 42);
  CRule first, second, other;
  first.name = second.name = L"Total";
  other.name = L"Sum";
  set.AddRule(&other);
  set.AddRule(&first);
  set.AddRule(&second);
  // Two rules share the name, and the earlier one wins: other sits at 0, first at 1.
  EXPECT_EQ(set.FindRule(L"Total", &index), &first);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(set.FindRule(L"total", &index), nullptr);
  EXPECT_EQ(index, 1);
  for (CRule* rule : {&first, &second, &other}) delete rule->conditions;  // a rule leaves its list to its owner
}

TEST(RuleSet, IndexesOutsideTheListThrowAndRemovalKeepsTheRule) {
  RuleSet set;
  auto a = std::make_unique<CRule>(), b = std::make_unique<CRule>(), c = std::make_unique<CRule>();
  set.AddRule(a.get());
  set.AddRule(b.get());
  set.AddRule(c.get());
  EXPECT_THROW(set.GetRule(3), std::invalid_argument);
  EXPECT_THROW(set.GetRule(-1), std::invalid_argument);
  EXPECT_THROW(set.SetRule(3, a.get()), std::invalid_argument);
  EXPECT_THROW(set.RemoveRule(3), std::invalid_argument);
  // Removing index 0 moves b and c down one place, so the count drops from 3 to 2.
  set.RemoveRule(0);
  EXPECT_EQ(set.GetCount(), 2);
  EXPECT_EQ(set.GetRule(0), b.get());
  EXPECT_EQ(set.GetRule(1), c.get());
  a->name = L"still here";  // the removed rule was not destroyed
  CompoundRuleList list;
  CompoundRule condition;
  list.Add(&condition);
  EXPECT_EQ(list.GetAt(0), &condition);
  EXPECT_THROW(list.GetAt(1), std::invalid_argument);
  for (CRule* rule : {a.get(), b.get(), c.get()}) delete rule->conditions;
}

TEST(CRule, ANewRuleIsEmpty) {
  CRule rule;
  EXPECT_EQ(rule.findaction, kRuleBetweenTexts);
  EXPECT_EQ(rule.usingcompound, 0);
  ASSERT_NE(rule.conditions, nullptr);
  EXPECT_EQ(rule.conditions->GetCount(), 0);
  EXPECT_TRUE(rule.name.empty() && rule.beforetext.empty() && rule.titleendstring.empty());
  delete rule.conditions;
}
