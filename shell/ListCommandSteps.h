#pragma once
// The decisions of the main window's list commands, apart from any window.
#include <string>
#include <vector>

#include "project/CTable.h"
#include "project/CTableCell.h"

namespace vellamora {

// Go to row: the index of the row the walk over the e-mail cells stops on,
// -1 when it runs past the last. Row numbers count from 1, as the dialog's
// label says: the first row is 1 and the last is the row count. With
// addressedOnly, rows without an address are passed over and not counted.
// The walk also stops at the first row whose address equals the text
// exactly (an empty text matches nothing).
int GoToRowTarget(const std::vector<std::wstring>& emailCells, int row, const std::wstring& text, bool addressedOnly);
// How many rows Go to row counts: all of them, or with addressedOnly those with an address.
int GoToRowCount(const std::vector<std::wstring>& emailCells, bool addressedOnly);

// The row selected after deleting row deleted, with remaining rows left:
// the one before it (the first when the first went); -1 when none is left.
long SelectionAfterDelete(long deleted, long remaining);

// Add message: an HTML message when the path's extension is htm or html, in any letter case.
bool IsHtmlMessageFile(const std::wstring& path);

// Rows taken out of the recipient list and its table, each with what the list
// showed of it, its cells (the very cells, shared) and its place, so that
// Undo puts them back as they were.
struct RemovedRecipientRows {
  struct Row {
    int position = 0;  // its index before any of these rows was taken out
    std::vector<std::wstring> shown;
    bool inTable = false;  // the table had a row there
    std::vector<CTableCellRef> cells;
  };
  std::vector<Row> rows;  // by position, ascending
};

// Takes the rows at the positions (ascending, each shown as the texts given)
// out of the table; a position past the table's rows takes only the list's row.
RemovedRecipientRows RemoveRecipientRows(CTable& table, const std::vector<int>& positions,
                                         std::vector<std::vector<std::wstring>> shown);
// Puts the rows back into the table at their places, with their cells.
void RestoreRecipientRows(CTable& table, const RemovedRecipientRows& removed);

}  // namespace vellamora
