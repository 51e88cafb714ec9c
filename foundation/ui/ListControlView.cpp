#include "foundation/ui/ListControlView.h"

#include <wx/listctrl.h>

#include <memory>

namespace vellamora {

void KeepHeaderWithRows(wxListCtrl* list) {
#ifndef __WXMSW__
  // The list draws its rows in the window it scrolls and its header in the
  // other child; the header takes the scroll position only when it is painted.
  wxWindow* rows = list->GetTargetWindow();
  wxWindow* header = nullptr;
  for (wxWindow* child : list->GetChildren())
    if (child != rows) header = child;
  if (!rows || !header) return;
  auto painted = std::make_shared<int>(0);
  rows->Bind(wxEVT_PAINT, [list, header, painted](wxPaintEvent& event) {
    event.Skip();
    int position = 0;
    list->GetViewStart(&position, nullptr);
    if (position == *painted) return;
    *painted = position;
    header->Refresh();
  });
#else
  (void)list;
#endif
}

void ShowLastColumn(wxListCtrl* list) {
  const int last = list->GetColumnCount() - 1;
  if (last < 0) return;
  // A new size lets the list measure its columns again, and its scroll bar with them.
  list->SendSizeEvent();
  int end = 0;
  for (int column = 0; column <= last; ++column) end += list->GetColumnWidth(column);
  int unit = 0;
  list->GetScrollPixelsPerUnit(&unit, nullptr);
  const int beyond = end - list->GetClientSize().x;
  if (beyond > 0 && unit > 0) list->Scroll((beyond + unit - 1) / unit, -1);
}

}  // namespace vellamora
