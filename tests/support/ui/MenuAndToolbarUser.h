#pragma once
// A user choosing a window's menu items, clicking its toolbar buttons and
// pressing key chords, through the X server as anyone's pointer and keys
// would: the toolkit's own menus open and close in the real event loop. All
// of it runs on a user's thread (UserThread), while the interface thread
// serves its events.
#include <wx/gdicmn.h>

#include <optional>
#include <string>

#include "support/XKeyboard.h"

class wxFrame;
class wxToolBar;

namespace vellamora::test {

// Opens the menu bar's menu (and submenu) that holds the item with this
// window identifier; false when one of them never showed.
bool OpenMenusOf(XKeyboard& keyboard, wxFrame* frame, int id);
// The screen area of the open menu that holds the item.
std::optional<wxRect> ShownMenuArea(wxFrame* frame, int id);
// Waits until the menu bar's menu that holds the item has closed.
bool MenusClosed(wxFrame* frame, int id);

// Opens the menus that hold the item and clicks it; false when the item
// never showed or its click never closed the menu.
bool ChooseMenuItem(XKeyboard& keyboard, wxFrame* frame, int id);

// Clicks the toolbar button with this window identifier; false when it is not on the screen.
bool ClickToolButton(XKeyboard& keyboard, wxToolBar* toolbar, int id);

// A window of the desktop toolkit itself (the font or the print dialog) shown
// with this title, waited for within a bound; 0 when none showed.
unsigned long WaitForToolkitWindow(XKeyboard& keyboard, const std::string& title, XKeyboard::Geometry* area = nullptr);

// A key pressed while modifiers are held, on a display connection of its own.
class KeyChords {
 public:
  enum Modifier { kNone = 0, kControl = 1, kShift = 2, kAlt = 4 };
  KeyChords();
  ~KeyChords();
  KeyChords(const KeyChords&) = delete;
  KeyChords& operator=(const KeyChords&) = delete;
  bool Ready() const { return display_ != nullptr; }
  // An X key symbol (XK_F9, XK_z...) with the modifiers of the mask.
  void Press(unsigned long keySymbol, int modifiers);

 private:
  void* display_ = nullptr;
};

}  // namespace vellamora::test
