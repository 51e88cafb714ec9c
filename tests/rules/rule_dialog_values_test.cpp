// What the rule dialogs read from a rule set and write back into it: the
// editor's values of each kind, the list's second column, and the working
// copy that reaches the set only when the dialog is confirmed.
#include <gtest/gtest.h>

#include "project/CRule.h"
#include "project/CompoundRule.h"
#include "project/CompoundRuleList.h"
#include "project/RuleSet.h"
#include "rules/RuleEditorValues.h"
#include "rules/RuleSetDraft.h"

using namespace vellamora;

namespace {

// A rule with a value in every field, so that a field written where it must
// not be, or not written where it must, shows.
void FillRule(CRule& rule, const std::wstring& name, std::int32_t kind) {
  rule.name = name;
  rule.findaction = kind;
  rule.beforetext = L"Order:";
  rule.aftertext = L"\r\n";
  rule.bracketsoption = 1;
  rule.numbers = L"1;3";
  rule.usingallstring = 1;
  rule.restriction = L",";
  rule.titlename = L"Total";
  rule.titledelim = L":";
  rule.usingtitlesmultiline = 1;
  rule.titleendstring = L"END";
  rule.usingcompound = 1;
  rule.conditionfield = 13;
  rule.conditionoperator = 4;
  rule.conditiontext = L"invoice";
  rule.table = L"orders";
  rule.column = L"total";
  rule.usingsemanticbrackets = 1;
  rule.usinglines = 1;
  rule.usingtitles = 1;
  auto* condition = new CompoundRule;
  condition->findtypefield = 2;
  condition->findworkfield = 8;
  condition->findcond = kJoinOr;
  condition->findmailtext = L"order invoice";
  rule.conditions->Add(condition);
}

// Keeps a heap rule for one test and releases it through DeleteRule, also when a failed ASSERT
// leaves the test early.
struct RuleHolder {
  CRule* rule = new CRule;
  ~RuleHolder() { DeleteRule(rule); }
};

std::vector<CompoundRule> Conditions(const CRule& rule) {
  std::vector<CompoundRule> result;
  for (std::int32_t i = 0; i < rule.conditions->GetCount(); ++i) result.push_back(*rule.conditions->GetAt(i));
  return result;
}

// Compares by content; whether the object itself was kept is a separate question, which the tests
// ask by comparing pointers.
bool SameCondition(const CompoundRule& a, const CompoundRule& b) {
  return a.findtypefield == b.findtypefield && a.findworkfield == b.findworkfield && a.findcond == b.findcond &&
         a.findmailtext == b.findmailtext;
}

}  // namespace

// The text is usingcompound, two slashes and findaction, as plain numbers: a rule of kind 4 with
// conditions on shows as 1//4.
TEST(RuleListRow, ShowsTheConditionSwitchAndTheKind) {
  struct Case {
    std::int32_t compound, kind;
    const wchar_t* expected;
  } cases[] = {{1, 2, L"1//2"}, {1, 4, L"1//4"}, {0, 0, L"0//0"}, {0, 7, L"0//7"}};
  for (const auto& c : cases) {
    CRule rule;
    rule.usingcompound = c.compound;
    rule.findaction = c.kind;
    EXPECT_EQ(RuleListFlagsText(rule), c.expected);
    delete rule.conditions;
  }
}

TEST(RuleEditorValues, ConfirmingUnchangedGivesTheRuleBackForEveryKind) {
  for (std::int32_t kind = 0; kind < kRuleKindCount; ++kind) {
    SCOPED_TRACE(kind);
    RuleHolder held;
    FillRule(*held.rule, L"Total", kind);
    const RuleEditorValues values = LoadRuleEditor(*held.rule, true);
    EXPECT_EQ(values.name, L"Total");
    EXPECT_EQ(values.kind, kind);
    EXPECT_TRUE(values.useConditions);
    EXPECT_EQ(values.conditionField, 13);
    EXPECT_EQ(values.conditionOperator, 4);
    EXPECT_EQ(values.conditionText, L"invoice");
    ASSERT_EQ(values.conditions.size(), 1u);

    // A second rule filled the same way stands for the state before the store, since held is
    // written in place. Both are read back through the editor and compared value by value.
    RuleHolder expected;
    FillRule(*expected.rule, L"Total", kind);
    ASSERT_TRUE(StoreRuleEditor(values, *held.rule));
    RuleEditorValues again = LoadRuleEditor(*held.rule, true);
    RuleEditorValues before = LoadRuleEditor(*expected.rule, true);
    EXPECT_EQ(again.name, before.name);
    EXPECT_EQ(again.beforeText, before.beforeText);
    EXPECT_EQ(again.numbers, before.numbers);
    EXPECT_EQ(again.titleEnd, before.titleEnd);
    // What the editor never touches stays.
    EXPECT_EQ(held.rule->table, L"orders");
    EXPECT_EQ(held.rule->column, L"total");
    EXPECT_EQ(held.rule->usingsemanticbrackets, 1);
    EXPECT_EQ(held.rule->usinglines, 1);
    EXPECT_EQ(held.rule->usingtitles, 1);
    EXPECT_EQ(held.rule->conditiontext, L"invoice");
    ASSERT_EQ(held.rule->conditions->GetCount(), 1);
    EXPECT_TRUE(SameCondition(*held.rule->conditions->GetAt(0), *expected.rule->conditions->GetAt(0)));
  }
}

TEST(RuleEditorValues, OnlyTheSelectedKindsValuesAreTaken) {
  struct Case {
    std::int32_t kind;
    bool between, lines, titles;
  } cases[] = {{0, true, false, false},
               {1, false, true, false},
               {2, false, false, true},
               {3, false, false, false},
               {4, false, false, false}};
  // Kinds 0, 1 and 2 each own a group of fields, and kinds 3 and 4 own none. With kind 1, numbers
  // goes from "1;3" to "7" while beforetext stays "Order:", so switching a rule's kind does not
  // lose what was entered for another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    RuleHolder held;
    FillRule(*held.rule, L"R", 0);
    RuleEditorValues values = LoadRuleEditor(*held.rule, true);
    values.kind = c.kind;
    // Each new value differs from what FillRule wrote, so the expectations below can tell a
    // written field from one left alone.
    values.beforeText = L"B";
    values.afterText = L"A";
    values.brackets = false;
    values.numbers = L"7";
    values.wholeLines = false;
    values.restriction = L";";
    values.titleName = L"T";
    values.titleDelim = L"=";
    values.titleMultiline = false;
    values.titleEnd = L"E";
    ASSERT_TRUE(StoreRuleEditor(values, *held.rule));
    const CRule& rule = *held.rule;
    EXPECT_EQ(rule.findaction, c.kind);
    EXPECT_EQ(rule.beforetext, c.between ? L"B" : L"Order:");
    EXPECT_EQ(rule.aftertext, c.between ? L"A" : L"\r\n");
    EXPECT_EQ(rule.bracketsoption, c.between ? 0 : 1);
    EXPECT_EQ(rule.numbers, c.lines ? L"7" : L"1;3");
    EXPECT_EQ(rule.usingallstring, c.lines ? 0 : 1);
    EXPECT_EQ(rule.restriction, c.lines ? L";" : L",");
    EXPECT_EQ(rule.titlename, c.titles ? L"T" : L"Total");
    EXPECT_EQ(rule.titledelim, c.titles ? L"=" : L":");
    EXPECT_EQ(rule.usingtitlesmultiline, c.titles ? 0 : 1);
    EXPECT_EQ(rule.titleendstring, c.titles ? L"E" : L"END");
  }
}

TEST(RuleEditorValues, ARuleCuttingAfterATitleIsMarkedSoInTheProjectFile) {
  for (std::int32_t kind = 0; kind < kRuleKindCount; ++kind) {
    SCOPED_TRACE(kind);
    RuleHolder held;
    FillRule(*held.rule, L"R", 0);
    // FillRule sets this mark, and storing another kind leaves it standing, as the unchanged round
    // trip above shows. It has to start at 0 for the expectation to say who set it.
    held.rule->usingtitles = 0;
    RuleEditorValues values = LoadRuleEditor(*held.rule, true);
    values.kind = kind;
    ASSERT_TRUE(StoreRuleEditor(values, *held.rule));
    EXPECT_EQ(held.rule->usingtitles, kind == kRuleAfterTitle ? 1 : 0);
  }
}

// The name decides before anything is written: the store returns false, and neither the changed
// kind and text nor the emptied condition list gets through.
TEST(RuleEditorValues, AnEmptyNameLeavesTheRuleAsItWas) {
  RuleHolder held;
  FillRule(*held.rule, L"Keep", 1);
  CompoundRule* condition = held.rule->conditions->GetAt(0);
  RuleEditorValues values = LoadRuleEditor(*held.rule, true);
  values.name.clear();
  values.kind = 0;
  values.beforeText = L"changed";
  values.conditions.clear();
  EXPECT_FALSE(StoreRuleEditor(values, *held.rule));
  EXPECT_EQ(held.rule->name, L"Keep");
  EXPECT_EQ(held.rule->findaction, 1);
  EXPECT_EQ(held.rule->beforetext, L"Order:");
  ASSERT_EQ(held.rule->conditions->GetCount(), 1);
  // The same pointer, not just an equal condition: a refused store does not even rebuild the list.
  EXPECT_EQ(held.rule->conditions->GetAt(0), condition);
}

TEST(RuleEditorValues, ANewRuleStartsEmptyAndTakesItsConditionsOnlyWhenConfirmed) {
  RuleHolder held;
  // Passing false asks for the values of a new rule, which start blank with kind 0 and conditions
  // off.
  const RuleEditorValues start = LoadRuleEditor(*held.rule, false);
  EXPECT_TRUE(start.name.empty());
  EXPECT_EQ(start.kind, 0);
  EXPECT_FALSE(start.useConditions);
  EXPECT_TRUE(start.conditions.empty());

  RuleEditorValues values = start;
  values.name = L"Sender";
  values.useConditions = true;
  values.kind = 4;
  CompoundRule first, second;
  first.findtypefield = 0;
  first.findworkfield = 0;
  first.findmailtext = L"shop";
  second.findcond = kJoinAndNot;
  second.findtypefield = 25;
  second.findworkfield = 12;
  second.findmailtext = L"X-Spam";
  // The values hold copies of the conditions, so editing them cannot reach the rule;
  // StoreRuleEditor is the step that fills the rule's own list.
  values.conditions = {first, second};
  // Until the editor is confirmed the rule has none of them.
  EXPECT_EQ(held.rule->conditions->GetCount(), 0);
  ASSERT_TRUE(StoreRuleEditor(values, *held.rule));
  EXPECT_EQ(RuleListFlagsText(*held.rule), L"1//4");
  const auto stored = Conditions(*held.rule);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(SameCondition(stored[0], first));
  EXPECT_TRUE(SameCondition(stored[1], second));
}

TEST(RuleEditorValues, AConditionSomebodyStillHoldsOutlivesItsReplacement) {
  RuleHolder held;
  FillRule(*held.rule, L"R", 0);
  // The pointer is taken before the store and read after it. Storing an empty list takes the
  // condition off the rule but must not free it, or code still working with the old condition
  // would read freed memory.
  CompoundRule* former = held.rule->conditions->GetAt(0);
  RuleEditorValues values = LoadRuleEditor(*held.rule, true);
  values.conditions.clear();
  ASSERT_TRUE(StoreRuleEditor(values, *held.rule));
  EXPECT_EQ(held.rule->conditions->GetCount(), 0);
  EXPECT_EQ(former->findmailtext, L"order invoice");  // still a live object
}

// Accepted are the ASCII digits, space, comma, semicolon, dot and colon, and the empty text. The
// Arabic-Indic digit is refused, so a check by Unicode digit class would not do; a minus sign and
// a tab are refused too.
TEST(RuleEditorValues, TheNumbersBoxTakesDigitsAndTheSeparatorsBetweenThem) {
  for (auto [text, accepted] : {std::pair{L"", true},
                                {L"0123456789", true},
                                {L"1;3", true},
                                {L"1 2,3.4:5", true},
                                {L"1-3", false},
                                {L"a", false},
                                {L"١", false},
                                {L"\t", false}}) {
    EXPECT_EQ(IsLineNumberText(text), accepted) << text;
  }
}

// Gives each test a set of the rules A, B and C and remembers their addresses, so that after a
// commit a kept rule object can be told from an equal copy.
class RuleSetDraftTest : public ::testing::Test {
 protected:
  RuleSetDraftTest() {
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
      auto* rule = new CRule;
      FillRule(*rule, name, 0);
      set_.AddRule(rule);
      originals_.push_back(rule);
    }
  }
  ~RuleSetDraftTest() override {
    // Goes through the set and not originals_, because a commit may have added rules that are not
    // in originals_ and taken out some that are.
    for (std::int32_t i = 0; i < set_.GetCount(); ++i) DeleteRule(set_.GetRule(i));
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (std::int32_t i = 0; i < set_.GetCount(); ++i) names.push_back(set_.GetRule(i)->name);
    return names;
  }
  RuleSet set_;
  std::vector<CRule*> originals_;
};

TEST_F(RuleSetDraftTest, DroppingTheDraftLeavesTheSetAsItWas) {
  {
    RuleSetDraft draft(set_);
    RuleSet& working = draft.Working();
    ASSERT_EQ(working.GetCount(), 3);
    EXPECT_NE(working.GetRule(0), originals_[0]);
    working.GetRule(0)->name = L"changed";
    // The draft copies the conditions lists too: emptying this one must leave the set's rule B
    // with its one condition.
    working.GetRule(1)->conditions->RemoveAll();
    working.RemoveRule(2);
    // New rules come from the draft and not from a plain new, so that a draft dropped without a
    // commit can release them.
    CRule* added = draft.NewRule();
    added->name = L"new";
    working.AddRule(added);
  }
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(set_.GetRule(i), originals_[i]);
  EXPECT_EQ(set_.GetRule(1)->conditions->GetCount(), 1);
}

TEST_F(RuleSetDraftTest, CommitKeepsTheSetsRuleObjectsAndGivesThemTheEdits) {
  CRule* removed = originals_[1];
  {
    RuleSetDraft draft(set_);
    RuleSet& working = draft.Working();
    RuleEditorValues values = LoadRuleEditor(*working.GetRule(0), true);
    values.name = L"A2";
    values.kind = 3;
    values.conditions.clear();
    ASSERT_TRUE(StoreRuleEditor(values, *working.GetRule(0)));
    working.RemoveRule(1);
    CRule* added = draft.NewRule();
    added->name = L"D";
    working.AddRule(added);
    draft.Commit();
    // After a commit the draft is a fresh copy of the set.
    EXPECT_EQ(draft.Working().GetCount(), 3);
    // Even the rule just added is a separate object in the new working copy, so further edits
    // again wait for a commit.
    EXPECT_NE(draft.Working().GetRule(2), set_.GetRule(2));
  }
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"A2", L"C", L"D"}));
  // The object is the same though its name went from A to A2, so a commit does not pair rules by
  // name. C likewise keeps its object while moving from index 2 to 1, so position does not decide
  // either.
  EXPECT_EQ(set_.GetRule(0), originals_[0]);
  EXPECT_EQ(set_.GetRule(0)->findaction, 3);
  EXPECT_EQ(set_.GetRule(0)->conditions->GetCount(), 0);
  EXPECT_EQ(set_.GetRule(1), originals_[2]);
  // The removed rule left the set but stays whole for whoever holds it.
  EXPECT_TRUE(IsRetired(removed));
  EXPECT_EQ(removed->name, L"B");
  EXPECT_EQ(removed->conditions->GetCount(), 1);
}

TEST_F(RuleSetDraftTest, ADraftOfADraftReachesTheSetOnlyThroughBothCommits) {
  {
    RuleSetDraft outer(set_);
    {
      RuleSetDraft inner(outer.Working());
      inner.Working().RemoveAll();
      CRule* added = inner.NewRule();
      added->name = L"only";
      inner.Working().AddRule(added);
      inner.Commit();
    }
    // The inner commit wrote into the outer draft's working set; set_ keeps its three rules until
    // the outer one commits.
    EXPECT_EQ(set_.GetCount(), 3);
    ASSERT_EQ(outer.Working().GetCount(), 1);
    EXPECT_EQ(outer.Working().GetRule(0)->name, L"only");
    {
      // A nested draft cancelled leaves the outer copy as the first one left it.
      RuleSetDraft inner(outer.Working());
      inner.Working().GetRule(0)->name = L"lost";
    }
    EXPECT_EQ(outer.Working().GetRule(0)->name, L"only");
    outer.Commit();
  }
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"only"});
  // The inner draft dropped all three originals and the outer commit carries that through. They
  // are retired rather than freed, so their pointers may still be used here.
  for (CRule* rule : originals_) EXPECT_TRUE(IsRetired(rule));
}

TEST_F(RuleSetDraftTest, AnOuterCancelReleasesWhatAnInnerCommitAdded) {
  RuleSetDraft outer(set_);
  {
    RuleSetDraft inner(outer.Working());
    for (int i = 0; i < 3; ++i) {
      CRule* added = inner.NewRule();
      added->name = L"n" + std::to_wstring(i);
      inner.Working().AddRule(added);
    }
    // Index 0 is the copy of A, so the inner commit both removes a rule of the outer working set
    // and adds new ones.
    inner.Working().RemoveRule(0);
    inner.Commit();
  }
  // Three rules plus three new ones less the removed one.
  EXPECT_EQ(outer.Working().GetCount(), 5);
  // Leaving scope releases them; the address sanitizer build sees a leak or a double release.
}
