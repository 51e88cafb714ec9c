/*
 * Keeps pages, template ids and rectangles in parallel lists under one index, and tracks the page
 * on view. The owner must be set before AddPage, which leaves each page hidden until ShowPage
 * picks it.
 */
#include "foundation/ui/CPageSwitcher.h"

#include "foundation/ui/MainTabPage.h"

void CPageSwitcher::AddPage(MainTabPage* page, const wxRect& rectangle, int templateId) {
  if (!owner) return;
  pages_.push_back(page);
  templateIds_.push_back(templateId);
  rectangles_.push_back(rectangle);
  page->CreateFromTemplate(owner);
  page->Hide();
}

void CPageSwitcher::ShowPage(int index) {
  if (pages_.empty() || index < 0 || index >= static_cast<int>(pages_.size()) || index == current_) return;
  // Before the first showing the index is -1 and no page needs hiding.
  if (current_ >= 0) pages_[current_]->Hide();
  pages_[index]->Show();
  current_ = index;
}

MainTabPage* CPageSwitcher::Page(int index) const {
  return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[index] : nullptr;
}

void CPageSwitcher::Clear() {
  pages_.clear();
  templateIds_.clear();
  rectangles_.clear();
}
