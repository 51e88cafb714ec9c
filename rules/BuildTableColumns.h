#pragma once
// The columns of the table that filtering builds, as the table-building
// dialog edits them: a caption and the name of the rule that fills it.
#include <string>
#include <vector>

class CTable;
class RuleSet;
class TableBuildSettings;

namespace vellamora {

// Texts of the window section "currentproperties" that the dialog uses.
inline constexpr int kBuildTableLabelText = 24;
inline constexpr int kBuildTableAddText = 25;
inline constexpr int kBuildTableEditText = 26;
inline constexpr int kBuildTableDeleteText = 27;
inline constexpr int kBuildTableDownText = 28;
inline constexpr int kBuildTableUpText = 29;
inline constexpr int kBuildTableCaptionText = 42;
inline constexpr int kBuildTableDeleteCaptionText = 51;
inline constexpr int kBuildTableDeleteQuestionText = 52;
inline constexpr int kBuildTableClearText = 53;
inline constexpr int kBuildTableColumnPromptText = 60;
// The name a new column is offered with.
inline constexpr int kBuildTableNewColumnText = 61;
inline constexpr int kBuildTableClearQuestionText = 62;
inline constexpr int kBuildTableClearCaptionText = 63;
inline constexpr int kBuildTableCaptionColumnText = 75;
inline constexpr int kBuildTableRuleColumnText = 76;
inline constexpr int kBuildTableFileLabelText = 77;
inline constexpr int kBuildTableBrowseTitleText = 78;
inline constexpr int kBuildTableBrowseFilterText = 79;
inline constexpr int kBuildTableRulesText = 80;

// The column names of the column table, the same the project file reader gives it.
inline constexpr const wchar_t* kBuildTableCaptionColumnName = L"Колонка";
inline constexpr const wchar_t* kBuildTableRuleColumnName = L"Шаблон вставляемого правила";

struct BuildTableRow {
  std::wstring caption;
  std::wstring rule;
  bool operator==(const BuildTableRow&) const = default;
};

// One row per row of the column table: cell 0 and cell 1 (empty when missing).
std::vector<BuildTableRow> LoadBuildTableRows(const CTable& columns);

// The column table becomes the rows (its two columns named as the project
// file reader names them), the build settings' column list the rows' rule
// names, and the file the table is saved to the given path.
void StoreBuildTable(const std::vector<BuildTableRow>& rows, const std::wstring& file, CTable& columns,
                     TableBuildSettings& settings);

// The row moved one place up or down, its rule with it; the index it now
// has, or the given one when it cannot move.
int MoveBuildTableRow(std::vector<BuildTableRow>& rows, int selected, bool down);

// The row takes the chosen rule's name, and the rule of that name (when the
// set has it) takes the row's caption as its column.
void ChooseBuildTableRule(std::vector<BuildTableRow>& rows, int selected, const std::wstring& ruleName, RuleSet& rules);

}  // namespace vellamora
