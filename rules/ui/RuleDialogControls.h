#pragma once
// Small helpers the rule and output dialogs share for their controls.
#include <wx/listctrl.h>
#include <wx/window.h>

#include <string>
#include <vector>

#include "foundation/ui/WxText.h"

namespace vellamora {

inline constexpr const char* kRuleDialogTemplatesFile = "rule_dialogs.xrc";

// The dialog's control of that id and class, or null.
template <typename Control>
Control* FindControl(const wxWindow* dialog, int id) {
  return wxDynamicCast(dialog->FindWindow(id), Control);
}

// The list's selected row, -1 when none.
inline long SelectedRow(const wxListCtrl* list) {
  return list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

// Sets the cells of one row, adding the row when it is one past the last.
inline void SetListRow(wxListCtrl* list, long row, const std::vector<std::wstring>& cells) {
  if (row >= list->GetItemCount()) row = list->InsertItem(list->GetItemCount(), wxString());
  for (std::size_t column = 0; column < cells.size(); ++column)
    list->SetItem(row, static_cast<long>(column), ToWx(cells[column]));
}

inline void SelectListRow(wxListCtrl* list, long row) {
  if (row < 0 || row >= list->GetItemCount()) return;
  list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list->EnsureVisible(row);
}

}  // namespace vellamora
