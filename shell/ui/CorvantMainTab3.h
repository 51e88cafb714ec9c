#pragma once
// The filtering tab of the main window (page 2 of its page switcher): the
// messages already filtered, the progress of the filtering job and the
// button that starts it. The application's filtered-mail paths name each
// row's file, in row order.
#include <string>
#include <vector>

#include "foundation/LangWindow.h"
#include "foundation/ui/MainTabPage.h"

class wxButton;
class wxGauge;
class wxListCtrl;

class CorvantMainTab3 : public MainTabPage, public LangWindow {
 public:
  static constexpr int kFilteredListId = 1001;
  static constexpr int kProgressId = 1266;
  static constexpr int kStartButtonId = 1007;
  // From, To, Subject, Date, Sender, size in KB.
  static constexpr int kColumnCount = 6;
  // How far the tab reaches below the area the main window gives it.
  static constexpr int kExtraHeight = 380;

  CorvantMainTab3() : MainTabPage(259) {}
  bool CreateFromTemplate(wxWindow* owner) override;
  void LayoutControls(int width, int height) override;

  // Starts the filtering job, or says why it cannot start.
  void OnStartFiltering();
  // Appends a row of six cells to the filtered list.
  void AppendRow(const std::vector<std::wstring>& cells);

  wxListCtrl* FilteredList() const { return filteredList_; }
  wxGauge* Progress() const { return progress_; }
  wxButton* StartButton() const { return startButton_; }

 private:
  wxListCtrl* filteredList_ = nullptr;
  wxGauge* progress_ = nullptr;
  wxButton* startButton_ = nullptr;
};
