/*
 * Turns rules into rows of six text cells and keeps the user's pending changes in a row list
 * beside the rule set. Show merges the set into the rows, Add, Edit and Delete touch the rows
 * alone, and Apply writes edited rows back and takes deleted rules out. Link is the exception,
 * since it changes the rule at once. Rows hold plain rule pointers, which Show and Apply look up
 * in the set by address before using the rule.
 */
#include "datasource/DatabaseRuleRows.h"

#include <algorithm>

#include "foundation/DateTimeText.h"
#include "project/CompoundRuleList.h"
#include "project/CRule.h"

namespace vellamora {

namespace {
constexpr int kFirstActionText = 35;
// The column of the action has a title of its own: text 35 names find action 0.
constexpr int kActionTitleText = 40;

// The rule's place in the set, or -1 when it has left it.
std::int32_t IndexIn(const RuleSet& rules, const CRule* rule) {
  for (std::int32_t i = 0; i < rules.GetCount(); ++i)
    if (rules.GetRule(i) == rule) return i;
  return -1;
}
}  // namespace

std::vector<std::wstring> DatabaseRuleTitles(const SectionText& text) {
  return {text(30), text(31), text(32), text(33), text(34), text(kActionTitleText)};
}

std::vector<std::wstring> DatabaseRuleRow(const CRule& rule, const SectionText& text) {
  const int conditions = rule.conditions ? rule.conditions->GetCount() : 0;
  // A findaction of 2 takes text 37.
  return {rule.table,
          rule.column,
          rule.name,
          YesNoTextOfInt(rule.usingcompound),
          std::to_wstring(conditions),
          text(kFirstActionText + rule.findaction)};
}

std::vector<std::vector<std::wstring>> DatabaseRuleRows(const RuleSet& rules, const SectionText& text) {
  std::vector<std::vector<std::wstring>> rows;
  for (std::int32_t i = 0; i < rules.GetCount(); ++i)
    if (const CRule* rule = rules.GetRule(i)) rows.push_back(DatabaseRuleRow(*rule, text));
  return rows;
}

void DatabaseRuleRowList::Clear() {
  rows_.clear();
  deleted_.clear();
}

// Needs a rule that is not null, as null would match a row without one.
bool DatabaseRuleRowList::Carried(const CRule* rule) const {
  return std::any_of(rows_.begin(), rows_.end(), [rule](const Row& row) { return row.rule == rule; });
}

void DatabaseRuleRowList::Show(const RuleSet& rules) {
  std::vector<Row> kept;
  for (Row& row : rows_) {
    if (row.rule && IndexIn(rules, row.rule) < 0) {
      if (!row.userMade) continue;
      row.rule = nullptr;
      row.ruleName.clear();
    }
    if (row.rule) {
      row.ruleName = row.rule->name;
      // An added row that was linked but not edited follows its rule, to which Link gave the row's
      // own table and column.
      if (!row.edited) {
        row.table = row.rule->table;
        row.column = row.rule->column;
      }
    }
    kept.push_back(std::move(row));
  }
  rows_ = std::move(kept);
  for (std::int32_t i = 0; i < rules.GetCount(); ++i) {
    CRule* rule = rules.GetRule(i);
    // Deleted rules stay in the set until Apply, so without the last test their rows would come
    // back here.
    if (!rule || Carried(rule) || std::find(deleted_.begin(), deleted_.end(), rule) != deleted_.end()) continue;
    rows_.push_back(Row{rule->table, rule->column, rule->name, rule});
  }
}

std::vector<std::wstring> DatabaseRuleRowList::Cells(std::size_t index, const SectionText& text) const {
  const Row& row = rows_.at(index);
  // The rule is read without a lookup, so Show has to run first after rules leave the set.
  std::vector<std::wstring> cells = row.rule ? DatabaseRuleRow(*row.rule, text) : std::vector<std::wstring>(6);
  // The row's own values replace the rule's, which stay old until Apply when the row was edited.
  cells[0] = row.table;
  cells[1] = row.column;
  cells[2] = row.ruleName;
  return cells;
}

std::size_t DatabaseRuleRowList::Add(const std::wstring& table, const std::wstring& column) {
  Row row;
  row.table = table;
  row.column = column;
  row.userMade = true;
  rows_.push_back(std::move(row));
  return rows_.size() - 1;
}

bool DatabaseRuleRowList::Edit(std::size_t index, const std::wstring& table, const std::wstring& column) {
  if (index >= rows_.size()) return false;
  Row& row = rows_[index];
  row.table = table;
  row.column = column;
  row.userMade = true;
  row.edited = true;
  return true;
}

bool DatabaseRuleRowList::Delete(std::size_t index) {
  if (index >= rows_.size()) return false;
  if (CRule* rule = rows_[index].rule) deleted_.push_back(rule);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool DatabaseRuleRowList::Link(std::size_t index, RuleSet& rules, const std::wstring& name) {
  if (index >= rows_.size()) return false;
  Row& row = rows_[index];
  row.ruleName = name;
  // With no match the row keeps just the name. The rule it carried before is let go, and the next
  // Show can append a row for it.
  row.rule = rules.FindRule(name, nullptr);
  if (row.rule) {
    row.rule->table = row.table;
    row.rule->column = row.column;
    // The rule now follows this row: an earlier edit of another row carrying it must not win on OK.
    for (Row& other : rows_)
      if (&other != &row && other.rule == row.rule) other.edited = false;
  }
  return true;
}

std::vector<CRule*> DatabaseRuleRowList::Apply(RuleSet& rules) {
  for (Row& row : rows_) {
    // If two edited rows carry one rule, the later row wins.
    if (row.edited && row.rule && IndexIn(rules, row.rule) >= 0) {
      row.rule->table = row.table;
      row.rule->column = row.column;
    }
    row.edited = false;
  }
  std::vector<CRule*> left;
  for (CRule* rule : deleted_) {
    // A rule the user gave to another row stays.
    if (Carried(rule)) continue;
    const std::int32_t index = IndexIn(rules, rule);
    // A rule deleted through two rows is listed twice; the second time it is no longer found.
    if (index < 0) continue;
    rules.RemoveRule(index);
    left.push_back(rule);
  }
  deleted_.clear();
  return left;
}

}  // namespace vellamora
