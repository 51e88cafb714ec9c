/*
 * Drives windows by sending fake key, button and motion events to the X server through its test
 * extension. Typing finds a key for each character: one prepared earlier, one that gives it
 * unshifted, or a spare key whose entry in the keyboard map is changed for it. The server's map is
 * shared state that the toolkit takes in at its own pace, so waits that pump the toolkit's events
 * stand between map changes and keys. The destructor empties the borrowed keys again. The lookups
 * at the end find windows by title or place.
 */
#include "support/XKeyboard.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <thread>

namespace vellamora::test {

// The X library and its test extension, loaded at run time: the window
// toolkit already depends on both, and no development files are needed.
struct XKeyboard::Library {
  void* x11 = nullptr;
  void* xtest = nullptr;
  Display* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(Display*) = nullptr;
  int (*DisplayKeycodes)(Display*, int*, int*) = nullptr;
  KeySym* (*GetKeyboardMapping)(Display*, KeyCode, int, int*) = nullptr;
  int (*ChangeKeyboardMapping)(Display*, int, int, KeySym*, int) = nullptr;
  KeyCode (*KeysymToKeycode)(Display*, KeySym) = nullptr;
  int (*Sync)(Display*, Bool) = nullptr;
  int (*Free)(void*) = nullptr;
  Status (*FetchName)(Display*, Window, char**) = nullptr;
  Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
  Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  int (*SetInputFocus)(Display*, Window, int, Time) = nullptr;
  int (*FakeKeyEvent)(Display*, unsigned int, Bool, unsigned long) = nullptr;
  int (*FakeButtonEvent)(Display*, unsigned int, Bool, unsigned long) = nullptr;
  int (*FakeMotionEvent)(Display*, int, int, int, unsigned long) = nullptr;

  // Stops at the first library or function missing and leaves the later pointers null, so nothing
  // may be called through them after false.
  bool Load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !xtest) return false;
    auto get = [](void* library, const char* name, auto& function) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      return function != nullptr;
    };
    return get(x11, "XOpenDisplay", OpenDisplay) && get(x11, "XCloseDisplay", CloseDisplay) &&
           get(x11, "XDisplayKeycodes", DisplayKeycodes) && get(x11, "XGetKeyboardMapping", GetKeyboardMapping) &&
           get(x11, "XChangeKeyboardMapping", ChangeKeyboardMapping) && get(x11, "XKeysymToKeycode", KeysymToKeycode) &&
           get(x11, "XSync", Sync) && get(x11, "XFree", Free) && get(x11, "XFetchName", FetchName) &&
           get(x11, "XQueryTree", QueryTree) && get(x11, "XGetWindowAttributes", GetWindowAttributes) &&
           get(x11, "XSetInputFocus", SetInputFocus) && get(xtest, "XTestFakeKeyEvent", FakeKeyEvent) &&
           get(xtest, "XTestFakeButtonEvent", FakeButtonEvent) && get(xtest, "XTestFakeMotionEvent", FakeMotionEvent);
  }
  ~Library() {
    if (xtest) dlclose(xtest);
    if (x11) dlclose(x11);
  }
};

namespace {
Display* D(void* display) { return static_cast<Display*>(display); }
}  // namespace

// An early return skips the line that sets ready_, which typing asks for. With a display but no
// empty key, Click, Wheel and Focus still work, as they ask only for display_.
XKeyboard::XKeyboard(std::function<void()> pump, Toolkit toolkit)
    : pump_(std::move(pump)), toolkit_(std::move(toolkit)), x_(new Library) {
  if (!x_->Load()) return;
  display_ = x_->OpenDisplay(nullptr);
  if (!display_) return;
  int low = 0;
  int high = 0;
  x_->DisplayKeycodes(D(display_), &low, &high);
  int perKey = 0;
  KeySym* map = x_->GetKeyboardMapping(D(display_), static_cast<KeyCode>(low), high - low + 1, &perKey);
  if (!map) return;
  // The highest key that produces nothing is borrowed for each character;
  // the other keys that produce nothing can hold characters for longer.
  for (int key = high; key >= low; --key) {
    bool empty = true;
    // The map holds perKey symbols for each key, one key after another: with low 8 and perKey 7,
    // key 10 has entries 14 to 20. A key is empty only when all of them are NoSymbol.
    for (int i = 0; i < perKey; ++i) empty = empty && map[(key - low) * perKey + i] == NoSymbol;
    if (!empty) continue;
    if (!spareKey_)
      spareKey_ = key;
    else
      freeKeys_.push_back(key);
  }
  x_->Free(map);
  ready_ = spareKey_ != 0;
}

XKeyboard::~XKeyboard() {
  if (display_) {
    // Keys still queued are looked up in the map when the toolkit reads them, so the map is
    // cleared only after this wait.
    WaitUntilSettled();
    KeySym none[2] = {NoSymbol, NoSymbol};
    if (spareKey_) x_->ChangeKeyboardMapping(D(display_), spareKey_, 2, none, 1);
    for (const auto& [character, key] : preparedKeys_) x_->ChangeKeyboardMapping(D(display_), key, 2, none, 1);
    x_->Sync(D(display_), False);
    x_->CloseDisplay(D(display_));
  }
  delete x_;
}

void XKeyboard::Sync() {
  // The server has handled all earlier requests when this returns; the turns of pump_ then let the
  // toolkit read the events that came of them.
  x_->Sync(D(display_), False);
  for (int i = 0; i < 4; ++i) pump_();
}

namespace {

// Asks before it pumps, so a condition that already holds costs no time; after about ten seconds
// it gives up with false.
bool WaitFor(const std::function<bool()>& done, const std::function<void()>& pump) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The toolkit's functions, looked up at run time: the support library is
// linked into programs with and without the toolkit.
struct ToolkitFunctions {
  void* (*defaultDisplay)() = nullptr;
  void* (*keymapFor)(void*) = nullptr;
  int (*entries)(void*, unsigned, void**, unsigned**, int*) = nullptr;
  void (*sync)(void*) = nullptr;
  void* (*xDisplayOf)(void*) = nullptr;
  void* (*peek)() = nullptr;
  int (*eventType)(const void*) = nullptr;
  void (*freeEvent)(void*) = nullptr;
  int (*checkIfEvent)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer) = nullptr;
  void (*release)(void*) = nullptr;
  bool loaded = false;

  ToolkitFunctions() {
    auto get = [](auto& function, const char* name) {
      // RTLD_DEFAULT finds only what the process has already loaded, so a program without the
      // toolkit ends with loaded false, and the checks below then report nothing to wait for.
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(RTLD_DEFAULT, name));
      return function != nullptr;
    };
    loaded = get(defaultDisplay, "gdk_display_get_default") && get(keymapFor, "gdk_keymap_get_for_display") &&
             get(entries, "gdk_keymap_get_entries_for_keycode") && get(sync, "gdk_display_sync") &&
             get(xDisplayOf, "gdk_x11_display_get_xdisplay") && get(peek, "gdk_event_peek") &&
             get(eventType, "gdk_event_get_event_type") && get(freeEvent, "gdk_event_free") &&
             get(checkIfEvent, "XCheckIfEvent") && get(release, "g_free");
  }
};

const ToolkitFunctions& Gdk() {
  static const ToolkitFunctions functions;
  return functions;
}

}  // namespace

void XKeyboard::WaitUntilShown(int key, unsigned long symbol) {
  if (!toolkit_.keyShown) return;
  if (!WaitFor([&] { return toolkit_.keyShown(key, symbol); }, pump_))
    std::fprintf(stderr, "the toolkit never took in the map of key %d\n", key);
}

void XKeyboard::WaitUntilSettled() {
  if (!toolkit_.settled) return;
  if (!WaitFor(toolkit_.settled, pump_)) std::fprintf(stderr, "the toolkit never took in the keys sent\n");
}

XKeyboard::Toolkit XKeyboard::ToolkitOnThisThread() { return {ToolkitKeyGives, ToolkitSettled}; }

bool XKeyboard::ToolkitKeyGives(int key, unsigned long symbol) {
  const ToolkitFunctions& gdk = Gdk();
  // True when there is no toolkit, display or keymap to ask, so that WaitFor returns at once.
  if (!gdk.loaded) return true;
  void* display = gdk.defaultDisplay();
  void* keymap = display ? gdk.keymapFor(display) : nullptr;
  if (!keymap) return true;
  void* keys = nullptr;
  unsigned* values = nullptr;
  int count = 0;
  bool found = false;
  if (gdk.entries(keymap, static_cast<unsigned>(key), &keys, &values, &count)) {
    for (int i = 0; i < count && !found; ++i) found = values[i] == symbol;
    gdk.release(keys);
    gdk.release(values);
  }
  return found;
}

namespace {

// Notes a key event in the X library's queue without taking anything from it.
Bool NoteKey(Display*, XEvent* event, XPointer found) {
  const bool core = event->type == KeyPress || event->type == KeyRelease;
  // Input extension 2 events: key press 2 and key release 3.
  const bool extended = event->type == GenericEvent && (event->xgeneric.evtype == 2 || event->xgeneric.evtype == 3);
  if (core || extended) *reinterpret_cast<bool*>(found) = true;
  // XCheckIfEvent takes out the first event answered with True, so False leaves the queue whole
  // and makes it go on to the last event.
  return False;
}

}  // namespace

bool XKeyboard::ToolkitSettled() {
  const ToolkitFunctions& gdk = Gdk();
  if (!gdk.loaded) return true;
  void* display = gdk.defaultDisplay();
  if (!display) return true;
  // After the round trip every event the server sent before it is queued here.
  gdk.sync(display);
  // A key can wait in two places, the X library's queue and the toolkit's own, so both are looked
  // at before the keys count as read.
  bool keyQueued = false;
  XEvent event;
  gdk.checkIfEvent(static_cast<Display*>(gdk.xDisplayOf(display)), &event, NoteKey,
                   reinterpret_cast<XPointer>(&keyQueued));
  // The toolkit reads the X queue only when its own queue is empty, so its own holds few events.
  if (void* next = gdk.peek()) {
    const int type = gdk.eventType(next);
    keyQueued = keyQueued || type == 8 || type == 9;  // key press, key release
    gdk.freeEvent(next);
  }
  return !keyQueued;
}

int XKeyboard::UnshiftedKey(unsigned long symbol) {
  const KeyCode key = x_->KeysymToKeycode(D(display_), symbol);
  if (!key) return 0;
  int perKey = 0;
  KeySym* map = x_->GetKeyboardMapping(D(display_), key, 1, &perKey);
  // KeysymToKeycode also finds symbols that need Shift: on a US layout it gives the same key for a
  // and A, but only a is in the first column, so A returns 0 here.
  const bool unshifted = map && perKey > 0 && map[0] == symbol;
  if (map) x_->Free(map);
  return unshifted ? key : 0;
}

// Gives characters keys of their own ahead of Type, which saves it a map change and a wait for
// each. A character is passed over when a key already gives it or no free key is left; in the last
// case Type borrows the spare key. Prepared keys stay taken until the destructor.
void XKeyboard::Prepare(const std::wstring& text) {
  if (!ready_) return;
  for (wchar_t c : text) {
    const auto code = static_cast<KeySym>(c);
    // X symbols for Latin-1 are the character codes themselves, and others have 0x01000000 added:
    // é is 0xE9, the euro sign 0x010020AC.
    const KeySym symbol = code < 0x100 ? code : (0x01000000 | code);
    if (preparedKeys_.count(c) || UnshiftedKey(symbol) || freeKeys_.empty()) continue;
    const int key = freeKeys_.back();
    freeKeys_.pop_back();
    KeySym symbols[2] = {symbol, symbol};
    x_->ChangeKeyboardMapping(D(display_), key, 2, symbols, 1);
    preparedKeys_[c] = key;
  }
  Sync();
  for (const auto& [character, key] : preparedKeys_) {
    const auto code = static_cast<KeySym>(character);
    WaitUntilShown(key, code < 0x100 ? code : (0x01000000 | code));
  }
}

void XKeyboard::Type(const std::wstring& text) {
  if (!ready_) return;
  for (wchar_t c : text) {
    if (const auto prepared = preparedKeys_.find(c); prepared != preparedKeys_.end()) {
      // The last argument is a delay in milliseconds, and CurrentTime is 0, so the event goes out
      // without one.
      x_->FakeKeyEvent(D(display_), static_cast<unsigned>(prepared->second), True, CurrentTime);
      x_->FakeKeyEvent(D(display_), static_cast<unsigned>(prepared->second), False, CurrentTime);
      Sync();
      continue;
    }
    const auto code = static_cast<KeySym>(c);
    const KeySym symbol = code < 0x100 ? code : (0x01000000 | code);
    // A character that a key gives unshifted is typed on that key, with no change of the map.
    if (const int key = UnshiftedKey(symbol)) {
      x_->FakeKeyEvent(D(display_), static_cast<unsigned>(key), True, CurrentTime);
      x_->FakeKeyEvent(D(display_), static_cast<unsigned>(key), False, CurrentTime);
      Sync();
      continue;
    }
    // The key borrowed last time keeps its character until the toolkit has read it.
    WaitUntilSettled();
    KeySym symbols[2] = {symbol, symbol};
    x_->ChangeKeyboardMapping(D(display_), spareKey_, 2, symbols, 1);
    // The toolkit takes in the new map before the key arrives.
    Sync();
    // Sync alone does not prove that the toolkit has the new map; a key read under the old one
    // would give the previous character or none.
    WaitUntilShown(spareKey_, symbol);
    x_->FakeKeyEvent(D(display_), static_cast<unsigned>(spareKey_), True, CurrentTime);
    x_->FakeKeyEvent(D(display_), static_cast<unsigned>(spareKey_), False, CurrentTime);
    Sync();
  }
}

void XKeyboard::PressKeySymbol(unsigned long keySymbol) {
  if (!ready_) return;
  const KeyCode key = x_->KeysymToKeycode(D(display_), keySymbol);
  if (!key) return;
  x_->FakeKeyEvent(D(display_), key, True, CurrentTime);
  x_->FakeKeyEvent(D(display_), key, False, CurrentTime);
  Sync();
}

void XKeyboard::Wheel(bool down, int notches) {
  if (!display_) return;
  for (int i = 0; i < notches; ++i) {
    // In X a wheel notch is a click of button 4 for up or 5 for down, at the pointer's present
    // place.
    x_->FakeButtonEvent(D(display_), down ? 5 : 4, True, CurrentTime);
    x_->FakeButtonEvent(D(display_), down ? 5 : 4, False, CurrentTime);
    Sync();
  }
}

void XKeyboard::Click(int x, int y, int button) {
  if (!display_) return;
  // Screen -1 is the one the pointer is on. The Sync lets the window see the pointer arrive before
  // the button goes down.
  x_->FakeMotionEvent(D(display_), -1, x, y, CurrentTime);
  Sync();
  x_->FakeButtonEvent(D(display_), static_cast<unsigned>(button), True, CurrentTime);
  x_->FakeButtonEvent(D(display_), static_cast<unsigned>(button), False, CurrentTime);
  Sync();
}

namespace {

// Searches depth first, the window itself before its children, and compares the whole title; 0
// means no match or a window that could not be queried.
Window FindNamed(auto& x, Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (x.FetchName(display, window, &name) && name) {
    const bool match = title == name;
    x.Free(name);
    if (match) return window;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!x.QueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = FindNamed(x, display, children[i], title);
  if (children) x.Free(children);
  return found;
}

}  // namespace

unsigned long XKeyboard::FindShownWindow(const std::string& title, Geometry* geometry) {
  if (!display_) return 0;
  const Window window = FindNamed(*x_, D(display_), DefaultRootWindow(D(display_)), title);
  XWindowAttributes attributes;
  // Only the first window with the title is tested, so the title must be unique on the display.
  // IsViewable means that the window and all its ancestors are mapped.
  if (!window || !x_->GetWindowAttributes(D(display_), window, &attributes) || attributes.map_state != IsViewable)
    return 0;
  // x and y are relative to the parent, so they are screen positions only for a direct child of
  // the root window.
  if (geometry) *geometry = {attributes.x, attributes.y, attributes.width, attributes.height};
  return window;
}

unsigned long XKeyboard::FindShownWindowAt(const Geometry& area) {
  if (!display_) return 0;
  Display* display = D(display_);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!x_->QueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  Window found = 0;
  // QueryTree lists children from the bottom of the stack up, so counting down finds the topmost
  // match; with count 3 it tries 2, 1, 0.
  for (unsigned int i = count; i-- > 0 && !found;) {
    XWindowAttributes attributes;
    if (x_->GetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        std::abs(attributes.x - area.x) <= 2 && std::abs(attributes.y - area.y) <= 2 &&
        std::abs(attributes.width - area.width) <= 2 && std::abs(attributes.height - area.height) <= 2)
      found = children[i];
  }
  if (children) x_->Free(children);
  return found;
}

void XKeyboard::Focus(unsigned long window) {
  if (!display_ || !window) return;
  // The window must be viewable, or the server answers with a BadMatch error. If it is hidden
  // later, the focus goes to its parent.
  x_->SetInputFocus(D(display_), window, RevertToParent, CurrentTime);
  Sync();
}

}  // namespace vellamora::test
