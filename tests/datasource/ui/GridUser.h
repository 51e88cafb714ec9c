#pragma once
// What the grid tests' user does that two separate clicks cannot: a double
// click, sent in one go from the interface thread, since two clicks from the
// user's thread can fall apart in time on a busy machine.
#include <wx/gdicmn.h>
#include <wx/uiaction.h>

#include "UserDriver.h"

namespace vellamora::test {

inline void DoubleClickOnScreen(const wxPoint& point) {
  OnInterfaceThread<bool>([point] {
    wxUIActionSimulator mouse;
    mouse.MouseMove(point);
    mouse.MouseDblClick();
    return true;
  });
}

}  // namespace vellamora::test
