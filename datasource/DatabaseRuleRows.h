#pragma once
// The rows of the database dialog's rule list: which rule fills which column
// of which table, whether it uses conditions, how many, and how it cuts its
// value out.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "project/RuleSet.h"

namespace vellamora {

// Language texts of the dialog's section, by number.
using SectionText = std::function<std::wstring(int)>;

// The column titles in list order: table, column, rule, uses conditions,
// number of conditions, action.
std::vector<std::wstring> DatabaseRuleTitles(const SectionText& text);
// The six cells of a rule's row; the action is named by text 35 + its find action.
std::vector<std::wstring> DatabaseRuleRow(const CRule& rule, const SectionText& text);
// Every rule of the set, in order.
std::vector<std::vector<std::wstring>> DatabaseRuleRows(const RuleSet& rules, const SectionText& text);

// The rule list as the user changes it. Add, Edit and Delete change only the
// rows; Apply (the dialog's OK) hands the changes to the rule set, so that
// Cancel leaves the set as it was. A row carries a rule when it was shown
// for that rule or the Rules button named one for it.
class DatabaseRuleRowList {
 public:
  struct Row {
    std::wstring table;
    std::wstring column;
    // Shown in the rule column; a chosen name that no rule has stays only here.
    std::wstring ruleName;
    CRule* rule = nullptr;
    // Added or edited here: the row outlives its rule's leaving and keeps its own table and column.
    bool userMade = false;
    bool edited = false;
  };

  // Brings the rows up to the set: rows the user did not touch follow their
  // rules (and go when their rule has left the set), a row the user made
  // loses a rule that has left, and every rule no row carries is appended,
  // except the rules whose rows were deleted.
  void Show(const RuleSet& rules);
  void Clear();

  std::size_t Count() const { return rows_.size(); }
  const Row& At(std::size_t row) const { return rows_.at(row); }
  // The six cells of the row; a row without a rule shows only its table, column and chosen name.
  std::vector<std::wstring> Cells(std::size_t row, const SectionText& text) const;

  // The new row's index.
  std::size_t Add(const std::wstring& table, const std::wstring& column);
  // False for a row that is not there.
  bool Edit(std::size_t row, const std::wstring& table, const std::wstring& column);
  bool Delete(std::size_t row);
  // The Rules button's choice for the row: the row shows the name, and the
  // rule of that name in the set takes the row's table and column at once.
  bool Link(std::size_t row, RuleSet& rules, const std::wstring& name);

  // The dialog's OK: each edited row gives its rule (still in the set) the
  // row's table and column; a rule whose rows were all deleted leaves the
  // set. Returns the rules that left it: they are not destroyed, since the
  // filtering job or another set may still hold them.
  std::vector<CRule*> Apply(RuleSet& rules);

 private:
  bool Carried(const CRule* rule) const;

  std::vector<Row> rows_;
  // Rules whose rows the user deleted.
  std::vector<CRule*> deleted_;
};

}  // namespace vellamora
