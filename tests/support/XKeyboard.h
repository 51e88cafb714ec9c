#pragma once
// Keys, clicks and wheel notches sent through the X server as a user's would be,
// for what the window toolkit's simulator cannot type: characters that the
// keyboard map lacks (Cyrillic, typed through a spare key mapped to each
// character for the moment) and the mouse wheel. It also finds and focuses
// windows the toolkit does not own, such as the system print dialog.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vellamora::test {

class XKeyboard {
 public:
  // What the keyboard asks of the window toolkit, on the interface thread.
  // The toolkit reads a key's symbol from the server's map when it takes the
  // key in, which may be long after the key was sent: a map is changed only
  // once the toolkit has taken in every key sent before.
  struct Toolkit {
    // Whether the toolkit's key map gives the symbol on the key.
    std::function<bool(int key, unsigned long symbol)> keyShown;
    // Whether the toolkit has taken in every event the server sent it so far.
    std::function<bool()> settled;
  };
  // The hooks for a program that runs the toolkit on this thread.
  static Toolkit ToolkitOnThisThread();
  // The same questions, answered directly; to be called on the interface thread.
  // Both answer true when the program has no toolkit to ask.
  static bool ToolkitKeyGives(int key, unsigned long symbol);
  static bool ToolkitSettled();

  // pump serves the interface thread's events between keys.
  explicit XKeyboard(std::function<void()> pump, Toolkit toolkit = {});
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  bool Ready() const { return ready_; }
  void Type(const std::wstring& text);
  // Gives each character of the text that the keyboard lacks a key of its
  // own until the end, so that typing it later changes no key map: for
  // typing from a thread while the toolkit's own loop takes in the keys.
  void Prepare(const std::wstring& text);
  // An X key symbol (XK_Return, XK_Down...), pressed and released.
  void PressKeySymbol(unsigned long keySymbol);
  // Wheel notches over the window under the pointer.
  void Wheel(bool down, int notches);
  // The pointer moved to a screen point and a button (1 left, 3 right) pressed and released there.
  void Click(int x, int y, int button = 1);

  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // A shown top-level window with this title; 0 when none.
  unsigned long FindShownWindow(const std::string& title, Geometry* geometry = nullptr);
  // A shown top-level window that covers exactly this screen area; 0 when none.
  unsigned long FindShownWindowAt(const Geometry& area);
  void Focus(unsigned long window);

 private:
  struct Library;
  void Sync();
  void WaitUntilShown(int key, unsigned long symbol);
  void WaitUntilSettled();
  // The key that gives the symbol without Shift; 0 when none does.
  int UnshiftedKey(unsigned long symbol);

  std::function<void()> pump_;
  Toolkit toolkit_;
  Library* x_ = nullptr;
  void* display_ = nullptr;
  int spareKey_ = 0;
  std::vector<int> freeKeys_;
  std::map<wchar_t, int> preparedKeys_;
  bool ready_ = false;
};

}  // namespace vellamora::test
