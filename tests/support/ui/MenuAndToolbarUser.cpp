#include "support/ui/MenuAndToolbarUser.h"

#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "support/ui/UserDriver.h"

namespace vellamora::test {
namespace {

void MovePointer(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

bool Mapped(GtkWidget* widget) { return widget && gtk_widget_get_mapped(widget); }

// The widgets to click from the menu bar down to the item: the bar's title,
// then each submenu's item, then the item itself; with the popup of each.
struct MenuStep {
  GtkWidget* widget;
  GtkWidget* popup;  // the menu the widget opens; null for the item itself
};

std::vector<MenuStep> PathToItem(wxFrame* frame, int id) {
  std::vector<MenuStep> path;
  wxMenuBar* bar = frame->GetMenuBar();
  wxMenu* menu = nullptr;
  wxMenuItem* item = bar ? bar->FindItem(id, &menu) : nullptr;
  if (!item || !menu) return path;
  path.push_back({item->GetMenuItem(), nullptr});
  for (wxMenu* parent = menu->GetParent(); parent; menu = parent, parent = parent->GetParent()) {
    wxMenuItem* opener = nullptr;
    for (wxMenuItem* candidate : parent->GetMenuItems())
      if (candidate->GetSubMenu() == menu) opener = candidate;
    if (!opener) return {};
    path.insert(path.begin(), {opener->GetMenuItem(), menu->m_menu});
  }
  path.insert(path.begin(), {menu->m_owner, menu->m_menu});
  return path;
}

}  // namespace

namespace {

// The path's step by index, looked up anew each time on the interface thread.
std::function<MenuStep()> StepOf(wxFrame* frame, int id, std::size_t index) {
  return [frame, id, index]() -> MenuStep {
    const std::vector<MenuStep> path = PathToItem(frame, id);
    return index < path.size() ? path[index] : MenuStep{nullptr, nullptr};
  };
}

std::size_t StepsTo(wxFrame* frame, int id) {
  return OnInterfaceThread<std::size_t>([&] { return PathToItem(frame, id).size(); });
}

}  // namespace

bool OpenMenusOf(XKeyboard& keyboard, wxFrame* frame, int id) {
  const std::size_t steps = StepsTo(frame, id);
  if (steps < 2) return false;
  for (std::size_t i = 0; i + 1 < steps; ++i) {
    const auto step = StepOf(frame, id, i);
    const auto opener = WaitForCentre([&] { return step().widget; });
    if (!opener) return false;
    // The bar's title opens its menu on a click; a submenu opens while the pointer rests on its item.
    if (i == 0)
      keyboard.Click(opener->x, opener->y);
    else
      MovePointer(opener->x, opener->y);
    if (!WaitOnInterface([&] { return Mapped(step().popup); })) return false;
  }
  return true;
}

std::optional<wxRect> ShownMenuArea(wxFrame* frame, int id) {
  return OnInterfaceThread<std::optional<wxRect>>([&]() -> std::optional<wxRect> {
    const std::vector<MenuStep> path = PathToItem(frame, id);
    if (path.size() < 2 || !Mapped(path[path.size() - 2].popup)) return std::nullopt;
    GtkWidget* popup = gtk_widget_get_toplevel(path[path.size() - 2].popup);
    GdkWindow* window = gtk_widget_get_window(popup);
    if (!window) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
  });
}

bool MenusClosed(wxFrame* frame, int id) {
  return WaitOnInterface([&] {
    const std::vector<MenuStep> path = PathToItem(frame, id);
    return !path.empty() && !Mapped(path.front().popup);
  });
}

bool ChooseMenuItem(XKeyboard& keyboard, wxFrame* frame, int id) {
  if (!OpenMenusOf(keyboard, frame, id)) return false;
  // The toolkit takes a release that comes right after its menu opened for
  // the end of the click that opened it; a click it passed over is given again.
  const auto item = StepOf(frame, id, StepsTo(frame, id) - 1);
  const auto target = WaitForCentre([&] { return item().widget; });
  if (!target) return false;
  GtkWidget* top = OnInterfaceThread<GtkWidget*>([&] { return StepOf(frame, id, 0)().popup; });
  for (int attempt = 0; attempt < 20; ++attempt) {
    keyboard.Click(target->x, target->y);
    if (WaitOnInterface([top] { return !Mapped(top); }, std::chrono::milliseconds(250))) return true;
    // Clicked again only while the menu is known to be still open, never on what lies under it.
    if (!OnInterfaceThread<bool>([top] { return Mapped(top); })) return true;
  }
  return false;
}

unsigned long WaitForToolkitWindow(XKeyboard& keyboard, const std::string& title, XKeyboard::Geometry* area) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  unsigned long window = 0;
  while (!window && std::chrono::steady_clock::now() < deadline) {
    window = keyboard.FindShownWindow(title, area);
    if (!window) std::this_thread::yield();
  }
  return window;
}

bool ClickToolButton(XKeyboard& keyboard, wxToolBar* toolbar, int id) {
  const auto centre = WaitForCentre([toolbar, id]() -> GtkWidget* {
    const int position = toolbar->GetToolPos(id);
    if (position < 0) return nullptr;
    GtkToolItem* tool = gtk_toolbar_get_nth_item(toolbar->GTKGetToolbar(), position);
    return tool ? GTK_WIDGET(tool) : nullptr;
  });
  if (!centre) return false;
  keyboard.Click(centre->x, centre->y);
  return true;
}

KeyChords::KeyChords() : display_(XOpenDisplay(nullptr)) {}

KeyChords::~KeyChords() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

void KeyChords::Press(unsigned long keySymbol, int modifiers) {
  auto* display = static_cast<Display*>(display_);
  if (!display) return;
  std::vector<KeyCode> held;
  const std::pair<int, KeySym> modifierKeys[] = {{kControl, XK_Control_L}, {kShift, XK_Shift_L}, {kAlt, XK_Alt_L}};
  for (const auto& [flag, symbol] : modifierKeys)
    if (modifiers & flag) held.push_back(XKeysymToKeycode(display, symbol));
  const KeyCode key = XKeysymToKeycode(display, keySymbol);
  for (KeyCode modifier : held) XTestFakeKeyEvent(display, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
}

}  // namespace vellamora::test
