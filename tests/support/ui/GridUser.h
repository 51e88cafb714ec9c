#pragma once
// What the grid tests' user does that two separate clicks cannot: a double
// click, sent in one go from the interface thread, since two clicks from the
// user's thread can fall apart in time on a busy machine; and a cell of the
// table dialog found and edited as a user does it.
#include <gtest/gtest.h>
#include <wx/gdicmn.h>
#include <wx/uiaction.h>

#include <X11/keysym.h>

#include <string>

#include "support/ui/UserDriver.h"
#include "datasource/ui/DBTableDlg.h"
#include "datasource/ui/DataGrid.h"

namespace vellamora::test {

inline void DoubleClickOnScreen(const wxPoint& point) {
  OnInterfaceThread<bool>([point] {
    wxUIActionSimulator mouse;
    mouse.MouseMove(point);
    mouse.MouseDblClick();
    return true;
  });
}

// The centre of a cell of the table dialog's grid on the screen (row -1: its header cell).
inline wxPoint Cell(DBTableDlg& dialog, int row, int column) {
  return OnInterfaceThread<wxPoint>([&dialog, row, column] {
    DataGridWindow* grid = dialog.grid.Window();
    const GridRect r = row < 0 ? grid->State().HeaderCellRect(column) : grid->State().CellRect(row, column);
    return grid->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  });
}

// Double-clicks a cell of the table dialog, types and, with enter, stores the text with Enter.
inline void EditCell(XKeyboard& keyboard, DBTableDlg& dialog, int row, int column, const std::wstring& typed,
                     bool enter) {
  DoubleClickOnScreen(Cell(dialog, row, column));
  if (!WaitOnInterface([&] { return dialog.grid.Window()->Editor()->HasFocus(); })) {
    ADD_FAILURE() << "the cell editor never took the keyboard";
    return;
  }
  keyboard.Type(typed);
  if (enter) {
    keyboard.PressKeySymbol(XK_Return);
    EXPECT_TRUE(WaitOnInterface([&] { return !dialog.grid.Window()->State().Editing(); }));
  }
}

}  // namespace vellamora::test
