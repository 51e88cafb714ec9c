/*
 * Holds the row arithmetic and table changes behind the list commands, apart from any window.
 * RemoveRecipientRows returns a record of what it took out, which RestoreRecipientRows uses to put
 * the rows back; the record fits the table best while its rows are otherwise unchanged.
 */
#include "shell/ListCommandSteps.h"

#include <algorithm>
#include <cwctype>

namespace vellamora {

// The row number counts from 1, the result from 0. For cells "a", "", "b" and row 2, the result is
// 2 with addressedOnly and 1 without. The walk ends at whichever comes first, the counted row or a
// cell equal to the text.
int GoToRowTarget(const std::vector<std::wstring>& emailCells, int row, const std::wstring& text, bool addressedOnly) {
  int counted = 0;
  for (std::size_t i = 0; i < emailCells.size(); ++i) {
    const std::wstring& address = emailCells[i];
    if (!text.empty() && address == text) return static_cast<int>(i);
    if (addressedOnly && address.empty()) continue;
    if (++counted == row) return static_cast<int>(i);
  }
  return -1;
}

int GoToRowCount(const std::vector<std::wstring>& emailCells, bool addressedOnly) {
  if (!addressedOnly) return static_cast<int>(emailCells.size());
  return static_cast<int>(std::count_if(emailCells.begin(), emailCells.end(),
                                        [](const std::wstring& address) { return !address.empty(); }));
}

long SelectionAfterDelete(long deleted, long remaining) {
  if (remaining <= 0) return -1;
  // Picks the row before the deleted one, kept within the list: deleting row 0 with 3 left selects
  // 0, deleting row 3 with 3 left selects 2.
  return std::clamp(deleted - 1, 0L, remaining - 1);
}

bool IsHtmlMessageFile(const std::wstring& path) {
  // A point in a folder name does no harm: for "a.htm/b" the extension is "htm/b", which matches
  // neither.
  const std::size_t point = path.rfind(L'.');
  if (point == std::wstring::npos) return false;
  std::wstring extension = path.substr(point + 1);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L"htm" || extension == L"html";
}

// Positions must be in ascending order, as both the deletion from the end and the later restoring
// rely on it.
RemovedRecipientRows RemoveRecipientRows(CTable& table, const std::vector<int>& positions,
                                         std::vector<std::vector<std::wstring>> shown) {
  RemovedRecipientRows removed;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    RemovedRecipientRows::Row row;
    row.position = positions[i];
    if (i < shown.size()) row.shown = std::move(shown[i]);
    // A position outside the table is still recorded with its shown texts, but is neither deleted
    // here nor restored later.
    row.inTable = row.position >= 0 && row.position < table.GetRowCount();
    if (row.inTable)
      for (int column = 0; column < table.GetColumnCount(); ++column)
        row.cells.emplace_back(table.GetCell(row.position, column));
    removed.rows.push_back(std::move(row));
  }
  // From the last, so that each position still names its row.
  for (auto row = removed.rows.rbegin(); row != removed.rows.rend(); ++row)
    if (row->inTable) table.DeleteRow(row->position);
  return removed;
}

void RestoreRecipientRows(CTable& table, const RemovedRecipientRows& removed) {
  // Ascending order makes each position right again: after rows 1 and 3 were removed, putting 1
  // back first moves the later rows so that 3 fits.
  for (const RemovedRecipientRows::Row& row : removed.rows) {
    if (!row.inTable) continue;
    // If the table has become shorter meanwhile, the row goes to its end.
    const int position = std::min(row.position, table.GetRowCount());
    table.AddRow(position);
    // A column added since has an empty cell in the row.
    for (std::size_t column = 0; column < row.cells.size() && static_cast<int>(column) < table.GetColumnCount();
         ++column)
      if (row.cells[column]) table.SetCell(position, static_cast<int>(column), row.cells[column].get());
  }
}

}  // namespace vellamora
