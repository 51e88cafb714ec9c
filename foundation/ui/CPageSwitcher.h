#pragma once
// Holds the pages of one owner window and shows exactly one of them at a time.
#include <wx/gdicmn.h>

#include <vector>

#include "foundation/LockedAllocator.h"

class MainTabPage;
class wxWindow;

class CPageSwitcher {
 public:
  // Without an owner nothing is added. The page's window is made hidden; the
  // switcher does not own the page object.
  void AddPage(MainTabPage* page, const wxRect& rectangle, int templateId);
  // Shows the page and hides the one shown before; nothing for the current
  // index, a negative one or one past the last page.
  void ShowPage(int index);
  int GetCurrentPage() const { return current_; }
  MainTabPage* Page(int index) const;
  void Clear();

  wxWindow* owner = nullptr;

 private:
  // The page and rectangle lists grow under lock kind 5, as the program's containers do.
  std::vector<MainTabPage*, LockedAllocator<MainTabPage*>> pages_;
  std::vector<int> templateIds_;
  std::vector<wxRect, LockedAllocator<wxRect>> rectangles_;
  int current_ = -1;
};
