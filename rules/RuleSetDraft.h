#pragma once
// The rules of one set as a dialog edits them: a working copy that the
// dialog changes freely and that reaches the set only on Commit. Cancelling
// a dialog drops the copy, so the set stays exactly as it was.
//
// Commit keeps the set's own rule objects where the copy still has them (the
// filtering job and other windows may hold their pointers) and gives them the
// edited values; rules that the copy no longer has leave the set but stay
// alive until the program ends.
#include <map>
#include <set>

class CRule;
class CompoundRuleList;
class RuleSet;

namespace vellamora {

class RuleSetDraft {
 public:
  explicit RuleSetDraft(RuleSet& original);
  // Releases every rule of the copy that Commit did not hand to the set.
  ~RuleSetDraft();
  RuleSetDraft(const RuleSetDraft&) = delete;
  RuleSetDraft& operator=(const RuleSetDraft&) = delete;

  // The copy the dialog edits; its rules belong to the draft.
  RuleSet& Working() { return *working_; }
  // A new empty rule belonging to the draft, for the dialog to add to the copy.
  CRule* NewRule();
  // The set takes the copy's rules and values, in the copy's order; the copy
  // is then a fresh copy of the set again.
  void Commit();

 private:
  void CopyOriginal();
  void ReleaseCopy();

  RuleSet& original_;
  RuleSet* working_;
  std::map<CRule*, CRule*> origins_;  // copy -> the set's rule it was made from
  std::set<CRule*> made_;             // every rule the draft made and still owns
};

// The rule's values and conditions (copies of them) given to another rule;
// the target's former conditions are retired.
void CopyRuleValues(const CRule& source, CRule& target);
// A rule, its condition list and its conditions, kept alive until the
// program ends: somebody may still hold a pointer taken from a set.
void RetireRule(CRule* rule);
bool IsRetired(const CRule* rule);
// Empties the list; its conditions stay alive until the program ends.
void RetireConditions(CompoundRuleList& list);
// Frees a rule that nobody else can have seen, with its conditions.
void DeleteRule(CRule* rule);

}  // namespace vellamora
