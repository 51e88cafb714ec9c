#pragma once
// The sending tab of the main window (page 0 of its page switcher). Of its
// controls it has so far the report panel, where the send job writes its
// lines; the panel shows while the option ViewPanel is on.
#include "shell/ui/MainTabPage.h"

class wxListBox;

class CorvantMainTab1 : public MainTabPage {
 public:
  CorvantMainTab1() : MainTabPage(107) {}
  bool CreateFromTemplate(wxWindow* owner) override;
  void LayoutControls(int width, int height) override;

  wxListBox* ReportList() const { return reportList_; }
  void RefreshFromProject();

 private:
  wxListBox* reportList_ = nullptr;
};
