#pragma once
// What the rule list and the rule editor show of a rule and what the editor
// writes back into it. The editor works on these values; the rule changes
// only when the editor is confirmed with a name.
#include <cstdint>
#include <string>
#include <vector>

#include "project/CompoundRule.h"

class CRule;
class LangWindow;

namespace vellamora {

// Texts of the window section "listrules".
inline constexpr int kListRulesLabelText = 0;
inline constexpr int kListRulesAddText = 1;
inline constexpr int kListRulesEditText = 2;
inline constexpr int kListRulesDeleteText = 3;
inline constexpr int kListRulesDeleteAllText = 4;
inline constexpr int kListRulesNameColumnText = 5;
inline constexpr int kListRulesKindColumnText = 6;
inline constexpr int kListRulesDeleteQuestionText = 8;
inline constexpr int kListRulesQuestionCaptionText = 9;
inline constexpr int kListRulesDeleteAllQuestionText = 10;
inline constexpr int kListRulesChooseText = 11;

// Texts of the window section "rules".
inline constexpr int kRulesBeforeLabelText = 5;
inline constexpr int kRulesAfterLabelText = 6;
inline constexpr int kRulesBracketsText = 7;
inline constexpr int kRulesNumbersLabelText = 9;
inline constexpr int kRulesWholeLinesText = 10;
inline constexpr int kRulesRestrictionLabelText = 11;
inline constexpr int kRulesNumbersHintText = 12;
inline constexpr int kRulesFirstOperatorText = 14;
inline constexpr int kRulesFirstFieldText = 27;
inline constexpr int kRulesKindLabelText = 53;
inline constexpr int kRulesFirstJoinText = 58;
inline constexpr int kRulesNameLabelText = 62;
inline constexpr int kRulesFirstButtonTipText = 63;
inline constexpr int kRulesDeleteConditionText = 67;
inline constexpr int kRulesConditionCaptionText = 68;
inline constexpr int kRulesDeleteAllConditionsText = 69;
inline constexpr int kRulesNoNameCaptionText = 70;
inline constexpr int kRulesNoNameText = 71;
inline constexpr int kRulesFirstColumnText = 72;
inline constexpr int kRulesTitleLabelText = 78;
inline constexpr int kRulesTitleDelimLabelText = 79;
inline constexpr int kRulesTitleMultilineText = 80;
inline constexpr int kRulesTitleEndLabelText = 81;
inline constexpr int kRulesTitlesCaptionText = 85;
inline constexpr int kRulesUseConditionsText = 88;
inline constexpr int kRuleKindCount = 5;
inline constexpr int kConditionJoinCount = 4;

// The kind list's texts in list order; the position in the list is the kind.
int RuleKindText(int kind);

// The second column of the rule list: the conditions switch, "//" and the kind.
std::wstring RuleListFlagsText(const CRule& rule);

// The four cells of a condition row: join, field, operator as the drop-down
// lists name them, and the comparison text. A number outside its list shows
// as an empty cell.
std::vector<std::wstring> ConditionRowTexts(const CompoundRule& condition, const LangWindow& texts);

struct RuleEditorValues {
  std::wstring name;
  bool useConditions = false;
  std::int32_t kind = 0;
  // Between two texts.
  std::wstring beforeText;
  std::wstring afterText;
  bool brackets = false;
  // By line numbers.
  std::wstring numbers;
  bool wholeLines = false;
  std::wstring restriction;
  // After a title.
  std::wstring titleName;
  std::wstring titleDelim;
  bool titleMultiline = false;
  std::wstring titleEnd;
  // The condition editor's preselection and the conditions themselves.
  std::int32_t conditionJoin = 0;
  std::int32_t conditionField = 0;
  std::int32_t conditionOperator = 0;
  std::wstring conditionText;
  std::vector<CompoundRule> conditions;
};

// The editor's values for the rule: an existing rule shows its name,
// switches and conditions; a new one starts without conditions.
RuleEditorValues LoadRuleEditor(const CRule& rule, bool existing);

// Writes the confirmed editor into the rule: the name, the conditions switch,
// the values of the selected kind only, the kind and the conditions. False,
// and the rule untouched, when the name is empty.
bool StoreRuleEditor(const RuleEditorValues& values, CRule& rule);

// What the line-numbers box lets be typed: digits, and the separators
// between numbers (blank ; , . :) so that more than one line can be named.
bool IsLineNumberText(const std::wstring& text);

}  // namespace vellamora
