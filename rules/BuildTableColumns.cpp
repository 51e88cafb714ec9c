/*
 * Turns the project's column table into plain rows of caption and rule name, and writes such rows
 * back. Moving rows touches only the caller's vector, so nothing reaches the table or the settings
 * until the rows are stored. Choosing a rule is different: it changes the rule set at once.
 */
#include "rules/BuildTableColumns.h"

#include <utility>

#include "foundation/TextBuffers.h"
#include "project/CRule.h"
#include "project/CTable.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"

namespace vellamora {

namespace {
std::wstring CellText(const CTable& table, int row, int column) {
  const CTableCell* cell = table.GetCell(row, column);
  return cell && cell->text ? std::wstring(cell->text) : std::wstring();
}
}  // namespace

std::vector<BuildTableRow> LoadBuildTableRows(const CTable& columns) {
  std::vector<BuildTableRow> rows;
  for (int row = 0; row < columns.GetRowCount(); ++row)
    rows.push_back({CellText(columns, row, 0), CellText(columns, row, 1)});
  return rows;
}

void StoreBuildTable(const std::vector<BuildTableRow>& rows, const std::wstring& file, CTable& columns,
                     TableBuildSettings& settings) {
  columns.DeleteAllRows();
  columns.DeleteAllColumns();
  settings.columns.clear();
  columns.AddColumn(kBuildTableCaptionColumnName);
  columns.AddColumn(kBuildTableRuleColumnName);
  for (const BuildTableRow& row : rows) {
    // The count is read after the append, so the third row gets index 2. The settings' list grows
    // in step: its entry i is the rule of row i, even when that is empty.
    columns.AddRow(-1);
    const int index = columns.GetRowCount() - 1;
    columns.SetCellText(index, 0, CopyToTextBuffer(std::wstring_view(row.caption)));
    columns.SetCellText(index, 1, CopyToTextBuffer(std::wstring_view(row.rule)));
    settings.columns.push_back(row.rule);
  }
  settings.SaveToTableName = file;
}

int MoveBuildTableRow(std::vector<BuildTableRow>& rows, int selected, bool down) {
  const int count = static_cast<int>(rows.size());
  if (selected < 0 || selected >= count) return selected;
  // Of three rows, row 1 moved up returns 0; row 2 moved down has target 3 and stays 2.
  const int target = down ? selected + 1 : selected - 1;
  if (target < 0 || target >= count) return selected;
  std::swap(rows[selected], rows[target]);
  return target;
}

void ChooseBuildTableRule(std::vector<BuildTableRow>& rows, int selected, const std::wstring& ruleName,
                          RuleSet& rules) {
  if (selected < 0 || selected >= static_cast<int>(rows.size())) return;
  rows[selected].rule = ruleName;
  std::int32_t index = -1;
  // The caption is copied as it stands now; a later caption change does not reach the rule.
  if (CRule* rule = rules.FindRule(ruleName, &index)) rule->column = rows[selected].caption;
}

}  // namespace vellamora
