/*
 * Carries a rule's data between CRule and the plain values an editor window shows, and forms the
 * texts of the list rows. LoadRuleEditor copies out of the rule and StoreRuleEditor copies back,
 * so edits made in between touch only the copy. Numbers that pick a text are checked against their
 * range first.
 */
#include "rules/RuleEditorValues.h"

#include <algorithm>
#include <cwchar>

#include "foundation/LangWindow.h"
#include "project/CRule.h"
#include "project/CompoundRuleList.h"
#include "rules/RuleSetDraft.h"

namespace vellamora {

// The table is indexed by kind, so kind 2 gives text 86 and kind 3 gives 56. A kind outside 0 to 4
// gives -1.
int RuleKindText(int kind) {
  // The kind after a title came later and its text stands apart from the others.
  static constexpr int kTexts[kRuleKindCount] = {54, 55, 86, 56, 57};
  return kind >= 0 && kind < kRuleKindCount ? kTexts[kind] : -1;
}

// A rule with its conditions switched on and kind 2 shows as "1//2".
std::wstring RuleListFlagsText(const CRule& rule) {
  return std::to_wstring(rule.usingcompound) + L"//" + std::to_wstring(rule.findaction);
}

std::vector<std::wstring> ConditionRowTexts(const CompoundRule& condition, const LangWindow& texts) {
  // Consecutive texts follow the first one, so operator 3 is text 14 + 3 = 17. The range test
  // keeps a bad number from fetching a text of some other list.
  auto text = [&texts](std::int32_t value, std::int32_t count, int first) {
    return value >= 0 && value < count ? texts.GetLangText(first + value) : std::wstring();
  };
  return {text(condition.findcond, kConditionJoinCount, kRulesFirstJoinText),
          text(condition.findtypefield, kRuleSourceFieldCount, kRulesFirstFieldText),
          text(condition.findworkfield, kRuleOperatorCount, kRulesFirstOperatorText), condition.findmailtext};
}

RuleEditorValues LoadRuleEditor(const CRule& rule, bool existing) {
  RuleEditorValues values;
  values.beforeText = rule.beforetext;
  values.afterText = rule.aftertext;
  values.brackets = rule.bracketsoption != 0;
  values.numbers = rule.numbers;
  values.wholeLines = rule.usingallstring != 0;
  values.restriction = rule.restriction;
  values.titleName = rule.titlename;
  values.titleDelim = rule.titledelim;
  values.titleMultiline = rule.usingtitlesmultiline != 0;
  values.titleEnd = rule.titleendstring;
  // A new rule still brings its cutting texts and switches as starting values; everything below
  // keeps the defaults of RuleEditorValues.
  if (!existing) return values;
  values.name = rule.name;
  values.useConditions = rule.usingcompound != 0;
  values.kind = rule.findaction;
  values.conditionField = rule.conditionfield;
  values.conditionOperator = rule.conditionoperator;
  values.conditionText = rule.conditiontext;
  if (rule.conditions)
    for (std::int32_t i = 0; i < rule.conditions->GetCount(); ++i)
      if (const CompoundRule* condition = rule.conditions->GetAt(i)) values.conditions.push_back(*condition);
  return values;
}

bool StoreRuleEditor(const RuleEditorValues& values, CRule& rule) {
  // Tested before the first write, which is what leaves the rule untouched on refusal.
  if (values.name.empty()) return false;
  rule.name = values.name;
  rule.usingcompound = values.useConditions ? 1 : 0;
  // Fields of the other kinds keep what the rule had: saving as "after a title" leaves its line
  // numbers in place, ready if the kind is switched back.
  switch (values.kind) {
    case kRuleBetweenTexts:
      rule.beforetext = values.beforeText;
      rule.aftertext = values.afterText;
      rule.bracketsoption = values.brackets ? 1 : 0;
      break;
    case kRuleByLineNumbers:
      rule.numbers = values.numbers;
      rule.usingallstring = values.wholeLines ? 1 : 0;
      rule.restriction = values.restriction;
      break;
    case kRuleAfterTitle:
      rule.titlename = values.titleName;
      rule.titledelim = values.titleDelim;
      rule.usingtitlesmultiline = values.titleMultiline ? 1 : 0;
      rule.titleendstring = values.titleEnd;
      break;
    default: break;
  }
  rule.findaction = values.kind;
  // The project file marks a rule that cuts after a title; a mark from another kind is carried as it came.
  if (values.kind == kRuleAfterTitle) rule.usingtitles = 1;
  // The conditions are new objects: a pointer to a former one that somebody
  // still holds stays valid.
  if (rule.conditions == nullptr) rule.conditions = new CompoundRuleList;
  RetireConditions(*rule.conditions);
  for (const CompoundRule& condition : values.conditions) rule.conditions->Add(new CompoundRule(condition));
  return true;
}

bool IsLineNumberText(const std::wstring& text) {
  // These separators are the same set as kLineNumberSeparators in RuleEvaluation.cpp, which splits
  // the numbers again; change both together. An empty text passes.
  return std::all_of(text.begin(), text.end(),
                     [](wchar_t c) { return (c >= L'0' && c <= L'9') || std::wcschr(L" ;,.:", c) != nullptr; });
}

}  // namespace vellamora
