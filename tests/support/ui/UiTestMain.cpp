// The entry of the window tests: the toolkit starts once for the process,
// with the program's application object.
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/ui/UiTestMain.h"
#include "shell/ui/CCorvantApp.h"
#include "support/PrivateDisplay.h"
#include "support/ScreenCapture.h"
#include "support/ui/DesktopSession.h"
#include "support/ui/ToolkitAssertions.h"
#include "support/ui/UserDriver.h"

namespace {
bool g_display = false;
}

bool vellamora::test::HaveDisplay() { return g_display; }

bool vellamora::test::Settled() {
  return PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
}

CCorvantApp& vellamora::test::App() { return *static_cast<CCorvantApp*>(wxTheApp); }

bool vellamora::test::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();  // deletes the windows destroyed so far
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(10);
  }
  return true;
}

bool vellamora::test::WaitWithoutServingEvents(const std::function<bool()>& condition,
                                               std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

std::filesystem::path vellamora::test::SaveScreenshot(const std::string& name) {
  const wxSize screen = wxGetDisplaySize();
  return SaveScreenArea(name, 0, 0, screen.x, screen.y);
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time) needs no display.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // A display of the process's own: keys pressed and windows looked for by
  // one test never reach another test running beside it.
  static vellamora::test::PrivateDisplay display;
  // And a session bus, where the toolkit keeps the file chooser's settings.
  vellamora::test::JoinPrivateDesktopSession();
  wxApp::SetInstance(new CCorvantApp);
  g_display = vellamora::test::DisplayAnswers() && wxEntryStart(argc, argv);
  // Every modal run from here on is seen, the toolkit's file chooser too, so
  // that one a failing test leaves open is ended.
  vellamora::test::ModalRuns();
  // Messages the toolkit logs go to the test's output: a log window would
  // wait for a click when the toolkit cleans up, and the run would never end.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  vellamora::test::FailTestsOnToolkitAssertions();
  int result;
  if (g_display) {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    result = RUN_ALL_TESTS();
  } else {
    result = RUN_ALL_TESTS();
  }
  if (g_display) wxEntryCleanup();
  return result;
}
