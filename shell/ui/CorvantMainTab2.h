#pragma once
// The receiving tab of the main window (page 1 of its page switcher): the
// list of the received messages that lie in the receive folder. The
// application's received-mail paths name each row's file, in row order.
#include "foundation/LangWindow.h"
#include "foundation/ui/MainTabPage.h"

class wxListCtrl;

class CorvantMainTab2 : public MainTabPage, public LangWindow {
 public:
  // From, To, Subject, Date, Sender, size in KB.
  static constexpr int kColumnCount = 6;

  CorvantMainTab2() : MainTabPage(108) {}
  bool CreateFromTemplate(wxWindow* owner) override;
  void LayoutControls(int width, int height) override;

  wxListCtrl* ReceivedList() const { return receivedList_; }

 private:
  wxListCtrl* receivedList_ = nullptr;
};
