#pragma once
// Giving a window of the program the keyboard, as a click on it would.
class wxTopLevelWindow;

namespace vellamora {

// Activates the window. A window manager turns down an application's request
// that is no newer than the user's last key, as when a modal box has just
// handed the keyboard to another window as it closed: this request carries
// the display server's present time.
void ActivateWindow(wxTopLevelWindow& window);

}  // namespace vellamora
