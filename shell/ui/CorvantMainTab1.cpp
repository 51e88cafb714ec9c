#include "shell/ui/CorvantMainTab1.h"

#include <wx/listbox.h>

#include <algorithm>

#include "shell/ApplicationState.h"
#include "shell/MainWindowCommands.h"

namespace {
constexpr int kReportHeight = 100;
}

bool CorvantMainTab1::CreateFromTemplate(wxWindow* owner) {
  if (!MainTabPage::CreateFromTemplate(owner)) return false;
  reportList_ = new wxListBox(this, vellamora::kReportList, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxLB_SINGLE | wxLB_HSCROLL | wxLB_NEEDED_SB);
  const auto& options = vellamora::GetApplicationState().options;
  reportList_->Show(options && options->ViewPanel != 0);
  return true;
}

void CorvantMainTab1::LayoutControls(int width, int height) {
  MainTabPage::LayoutControls(width, height);
  if (!reportList_) return;
  // Along the bottom of the page, over its whole width.
  const wxSize page = GetClientSize();
  const int listHeight = std::min(kReportHeight, std::max(page.y - 10, 0));
  reportList_->SetSize(5, std::max(page.y - listHeight - 5, 0), std::max(page.x - 10, 0), listHeight);
}

void CorvantMainTab1::RefreshFromProject() {}
