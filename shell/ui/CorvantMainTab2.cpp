/*
 * Builds the list of received messages with its headers in the user's language, fits it to the
 * page, and answers a double click or Enter on a row by calling SendViewMessages.
 */
#include "shell/ui/CorvantMainTab2.h"

#include <wx/listctrl.h>

#include <algorithm>

#include "foundation/ui/ListControlView.h"
#include "shell/ApplicationState.h"
#include "shell/MainWindowCommands.h"
#include "shell/ui/ViewMessages.h"

namespace {
// The column headers are texts 97 to 102 of the window section "main".
constexpr int kFirstColumnText = 97;
constexpr int kColumnWidth = 120;
}  // namespace

bool CorvantMainTab2::CreateFromTemplate(wxWindow* owner) {
  if (!MainTabPage::CreateFromTemplate(owner)) return false;
  const auto& app = vellamora::GetApplicationState();
  // The texts must be loaded before the loop below asks GetLangText for the headers.
  LoadWindowTexts(L"main", app.currentLanguage, app.defaultLanguage);
  receivedList_ = new wxListCtrl(this, vellamora::kReceivedList, wxDefaultPosition, wxDefaultSize,
                                 wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_THEME);
  vellamora::KeepHeaderWithRows(receivedList_);
  for (int column = 0; column < kColumnCount; ++column) {
    const std::wstring header = GetLangText(kFirstColumnText + column);
    receivedList_->InsertColumn(column, wxString(header.c_str(), header.size()), wxLIST_FORMAT_LEFT, kColumnWidth);
  }
  receivedList_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [](wxListEvent&) { SendViewMessages(); });
  return true;
}

void CorvantMainTab2::LayoutControls(int width, int height) {
  MainTabPage::LayoutControls(width, height);
  // The list is null until CreateFromTemplate has run, so an earlier layout stops here.
  if (!receivedList_) return;
  // Ten pixels down, within the page the window left for it.
  const wxSize page = GetClientSize();
  // The page caps the size: with height 500 and a page 440 high, 448 is cut to 430.
  receivedList_->SetSize(0, 10, std::clamp(width - 10, 0, std::max(page.x, 0)),
                         std::clamp(height - 52, 0, std::max(page.y - 10, 0)));
}
