/*
 * Plays a test's user on a thread of its own while the interface thread goes on serving events.
 * Window state is read by handing small functions to the interface thread, so that thread must
 * keep pumping while a script runs; Join does this until the script is done.
 */
#include "UserDriver.h"

#include "UiTestMain.h"
#include "support/ScreenCapture.h"

#include <gtest/gtest.h>
#include <wx/window.h>


namespace vellamora::test {

// Each try gets only the time still left: with a bound of 5000 ms and 1200 spent, the next gets
// about 3800. A bound of zero gives false without asking the condition.
bool WaitOnInterface(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (OnInterfaceThread<bool>(condition, left)) return true;
  }
  return false;
}

wxRect ScreenRect(wxWindow* window) {
  return OnInterfaceThread<wxRect>([window] { return wxRect(window->GetScreenPosition(), window->GetSize()); });
}

wxPoint ScreenCentre(wxWindow* window) {
  const wxRect rect = ScreenRect(window);
  return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

std::filesystem::path SaveScreenArea(const std::string& name, const wxRect& area) {
  return SaveScreenArea(name, area.x, area.y, area.width, area.height);
}

// Both waits share one deadline, so time spent until the toolkit shows the window is taken from
// the search for it on the X display.
bool WaitForShownWindow(XKeyboard& keyboard, wxWindow* window, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  if (!WaitOnInterface([window] { return window->IsShownOnScreen(); }, bound)) return false;
  const wxRect rect = ScreenRect(window);
  while (std::chrono::steady_clock::now() < deadline) {
    if (unsigned long shown = keyboard.FindShownWindowAt({rect.x, rect.y, rect.width, rect.height})) {
      keyboard.Focus(shown);
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

UserThread::UserThread(std::function<void(XKeyboard&)> script)
    : thread_([this, script = std::move(script)] {
        {
          // Between keys the interface thread goes once round its event loop, so
          // that it has taken in a changed key map before the key arrives.
          XKeyboard keyboard(
              [] { OnInterfaceThread<bool>([] { return true; }); },
              {[](int key, unsigned long symbol) {
                 return OnInterfaceThread<bool>([&] { return XKeyboard::ToolkitKeyGives(key, symbol); });
               },
               [] { return OnInterfaceThread<bool>([] { return XKeyboard::ToolkitSettled(); }); }});
          EXPECT_TRUE(keyboard.Ready());
          script(keyboard);
          // The keyboard puts the key map back while the interface thread still serves events.
        }
        // Set only after the inner block has destroyed the keyboard, so Join pumps events through
        // that clean-up too.
        done_ = true;
      }) {}

UserThread::~UserThread() { Join(); }

void UserThread::Join() {
  // Lets the destructor follow an explicit Join without harm.
  if (!thread_.joinable()) return;
  EXPECT_TRUE(PumpUntil([this] { return Done(); }, std::chrono::seconds(60))) << "the user never finished";
  thread_.join();
}

}  // namespace vellamora::test
