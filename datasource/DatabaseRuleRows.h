#pragma once
// The rows of the database dialog's rule list: which rule fills which column
// of which table, whether it uses conditions, how many, and how it cuts its
// value out.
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

}  // namespace vellamora
