#pragma once
// A click on a page's tab of a property sheet, found where the sheet says that tab is.
#include <gtest/gtest.h>
#include <wx/notebook.h>

#include "support/ui/UserDriver.h"

namespace vellamora::test {

inline void ClickTab(XKeyboard& keyboard, wxNotebook* sheet, int page) {
  const wxPoint at = OnInterfaceThread<wxPoint>([&] {
    for (int y = 2; y < 40; y += 4)
      for (int x = 2; x < sheet->GetSize().x; x += 4)
        if (sheet->HitTest(wxPoint(x, y)) == page) return sheet->ClientToScreen(wxPoint(x + 4, y));
    return wxPoint(-1, -1);
  });
  ASSERT_NE(at.x, -1) << "no tab " << page;
  keyboard.Click(at.x, at.y);
  EXPECT_TRUE(WaitOnInterface([&] { return sheet->GetSelection() == page; })) << "tab " << page;
}

}  // namespace vellamora::test
