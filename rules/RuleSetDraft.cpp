/*
 * Lets a rule set be edited through copies and written back while pointers to its rules stay
 * valid. The constructor fills a working set with one copy per rule and remembers each copy's
 * origin. Commit writes the copies back into their origins, hands new rules to the set and starts
 * over from a fresh copy. Rules dropped by Commit and replaced conditions are parked in one
 * program-wide store behind a mutex, and ReleaseCopy asks that store before deleting, so that a
 * retired rule is not freed there as well.
 */
#include "rules/RuleSetDraft.h"

#include <mutex>
#include <vector>

#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"

namespace vellamora {

namespace {

// Each object once, however often it was retired; released when the program ends.
struct RetiredObjects {
  ~RetiredObjects() {
    for (CompoundRule* condition : conditions) delete condition;
    for (CompoundRuleList* list : lists) delete list;
    for (const CRule* rule : rules) delete rule;
  }
  std::mutex lock;
  std::set<const CRule*> rules;
  std::set<CompoundRuleList*> lists;
  std::set<CompoundRule*> conditions;
};

RetiredObjects& Retired() {
  static RetiredObjects retired;
  return retired;
}

}  // namespace

// Takes the store's lock itself, and std::mutex is not recursive, so a caller must not already
// hold it.
void RetireConditions(CompoundRuleList& list) {
  auto& retired = Retired();
  std::lock_guard guard(retired.lock);
  for (std::int32_t i = 0; i < list.GetCount(); ++i) retired.conditions.insert(list.GetAt(i));
  list.RemoveAll();
}

void RetireRule(CRule* rule) {
  if (rule == nullptr) return;
  auto& retired = Retired();
  std::lock_guard guard(retired.lock);
  // Whoever still holds the rule sees it whole, conditions and all.
  if (CompoundRuleList* list = rule->conditions) {
    for (std::int32_t i = 0; i < list->GetCount(); ++i) retired.conditions.insert(list->GetAt(i));
    retired.lists.insert(list);
  }
  retired.rules.insert(rule);
}

// Compares addresses only. A retired rule is not freed before the program ends, so no new rule can
// get its address and be mistaken for it.
bool IsRetired(const CRule* rule) {
  auto& retired = Retired();
  std::lock_guard guard(retired.lock);
  return retired.rules.count(rule) != 0;
}

void DeleteRule(CRule* rule) {
  if (rule == nullptr) return;
  if (rule->conditions) {
    for (std::int32_t i = 0; i < rule->conditions->GetCount(); ++i) delete rule->conditions->GetAt(i);
    delete rule->conditions;
  }
  delete rule;
}

void CopyRuleValues(const CRule& source, CRule& target) {
  // Copying a rule onto itself would first empty its condition list and then find no conditions
  // left to copy.
  if (&source == &target) return;
  CompoundRuleList* conditions = target.conditions;
  // Every field but the condition list pointer, written out so that a new
  // field is not forgotten silently by a member-wise copy of the pointer.
  target.beforetext = source.beforetext;
  target.aftertext = source.aftertext;
  target.numbers = source.numbers;
  target.usingallstring = source.usingallstring;
  target.restriction = source.restriction;
  target.conditionfield = source.conditionfield;
  target.conditionoperator = source.conditionoperator;
  target.conditiontext = source.conditiontext;
  target.findaction = source.findaction;
  target.usingsemanticbrackets = source.usingsemanticbrackets;
  target.usinglines = source.usinglines;
  target.usingcompound = source.usingcompound;
  target.bracketsoption = source.bracketsoption;
  target.column = source.column;
  target.table = source.table;
  target.titlename = source.titlename;
  target.titledelim = source.titledelim;
  target.usingtitles = source.usingtitles;
  target.usingtitlesmultiline = source.usingtitlesmultiline;
  target.titleendstring = source.titleendstring;
  target.name = source.name;
  if (conditions == nullptr) conditions = target.conditions = new CompoundRuleList;
  RetireConditions(*conditions);
  if (source.conditions)
    for (std::int32_t i = 0; i < source.conditions->GetCount(); ++i)
      if (const CompoundRule* condition = source.conditions->GetAt(i)) conditions->Add(new CompoundRule(*condition));
}

RuleSetDraft::RuleSetDraft(RuleSet& original) : original_(original), working_(new RuleSet) { CopyOriginal(); }

RuleSetDraft::~RuleSetDraft() {
  ReleaseCopy();
  delete working_;
}

void RuleSetDraft::CopyOriginal() {
  for (std::int32_t i = 0; i < original_.GetCount(); ++i) {
    CRule* rule = original_.GetRule(i);
    CRule* copy = NewRule();
    if (rule) CopyRuleValues(*rule, *copy);
    origins_[copy] = rule;
    working_->AddRule(copy);
  }
}

void RuleSetDraft::ReleaseCopy() {
  // The copy may also hold rules another draft made and handed over to it.
  for (std::int32_t i = 0; i < working_->GetCount(); ++i) made_.insert(working_->GetRule(i));
  working_->RemoveAll();
  // A rule of the copy that a nested draft's commit dropped is retired already.
  for (CRule* rule : made_)
    if (!IsRetired(rule)) DeleteRule(rule);
  made_.clear();
  origins_.clear();
}

CRule* RuleSetDraft::NewRule() {
  CRule* rule = new CRule;
  made_.insert(rule);
  return rule;
}

// Example: the set holds A and B, copied as a and b; the dialog removes b and adds n. The values
// of a go into A, the set becomes A, n, and B is retired. Then a and b are freed and new copies of
// A and n are made.
void RuleSetDraft::Commit() {
  std::vector<CRule*> result;
  std::set<CRule*> kept;
  for (std::int32_t i = 0; i < working_->GetCount(); ++i) {
    CRule* rule = working_->GetRule(i);
    if (rule == nullptr) continue;
    const auto origin = origins_.find(rule);
    // A copy made for a null entry of the set has a null origin, so it joins the set as a new
    // rule.
    if (origin != origins_.end() && origin->second != nullptr) {
      CopyRuleValues(*rule, *origin->second);
      result.push_back(origin->second);
      kept.insert(origin->second);
    } else {
      result.push_back(rule);
      kept.insert(rule);
      made_.erase(rule);
    }
  }
  // Collected before the set is emptied, because afterwards its former rules could no longer be
  // listed.
  std::set<CRule*> dropped;
  for (std::int32_t i = 0; i < original_.GetCount(); ++i)
    if (CRule* rule = original_.GetRule(i); rule && !kept.count(rule)) dropped.insert(rule);
  original_.RemoveAll();
  for (CRule* rule : result) original_.AddRule(rule);
  for (CRule* rule : dropped) RetireRule(rule);
  // The copy's rules that became the set's own must not be released with it.
  working_->RemoveAll();
  // Frees the copies whose values went into the set's own rules, so pointers to them taken from
  // Working() before Commit are stale from here on.
  ReleaseCopy();
  CopyOriginal();
}

}  // namespace vellamora
