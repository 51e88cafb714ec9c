#include "datasource/DatabaseRuleRows.h"

#include "foundation/DateTimeText.h"
#include "project/CompoundRuleList.h"
#include "project/CRule.h"

namespace vellamora {

namespace {
constexpr int kFirstActionText = 35;
// The column of the action has a title of its own: text 35 names find action 0.
constexpr int kActionTitleText = 40;
}  // namespace

std::vector<std::wstring> DatabaseRuleTitles(const SectionText& text) {
  return {text(30), text(31), text(32), text(33), text(34), text(kActionTitleText)};
}

std::vector<std::wstring> DatabaseRuleRow(const CRule& rule, const SectionText& text) {
  const int conditions = rule.conditions ? rule.conditions->GetCount() : 0;
  return {rule.table,
          rule.column,
          rule.name,
          YesNoTextOfInt(rule.usingcompound),
          std::to_wstring(conditions),
          text(kFirstActionText + rule.findaction)};
}

std::vector<std::vector<std::wstring>> DatabaseRuleRows(const RuleSet& rules, const SectionText& text) {
  std::vector<std::vector<std::wstring>> rows;
  for (std::int32_t i = 0; i < rules.GetCount(); ++i) rows.push_back(DatabaseRuleRow(*rules.GetRule(i), text));
  return rows;
}

}  // namespace vellamora
