#pragma once
// What the toolkit's own list control leaves undone on this system, done for
// the lists of the program's windows: the header follows the rows when they
// are scrolled sideways, and a column added at the end is shown at once.
class wxListCtrl;

namespace vellamora {

// The header is painted again with the rows whenever their sideways scroll
// position changes, however they were scrolled (wheel, bar, keys).
void KeepHeaderWithRows(wxListCtrl* list);

// After a column has been added at the end: the list gives its scroll bar
// the room the column takes and scrolls sideways until the column is in view.
void ShowLastColumn(wxListCtrl* list);

}  // namespace vellamora
