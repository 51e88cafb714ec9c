#pragma once
// The window toolkit, started for one test on the virtual display. Each test
// runs in its own process, so each starts and ends the toolkit itself.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "support/ui/DesktopSession.h"

class WindowToolkitScope {
 public:
  WindowToolkitScope() {
    static char name[] = "test_ui";
    static char* arguments[] = {name, nullptr};
    int count = 1;
    // The toolkit keeps its choosers' settings through a session bus.
    vellamora::test::JoinPrivateDesktopSession();
    if (!vellamora::test::DisplayAnswers()) return;
    entered_ = true;
    wxApp::SetInstance(new wxApp);  // a windowed application, not the console stand-in
    started_ = wxEntryStart(count, arguments) && wxTheApp && wxTheApp->CallOnInit();
    // Messages go to the test's output: a log window would wait for a click
    // nobody gives on the virtual display, and the test would never end.
    delete wxLog::SetActiveTarget(new wxLogStderr);
  }
  ~WindowToolkitScope() {
    if (!entered_) return;
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
  }
  WindowToolkitScope(const WindowToolkitScope&) = delete;
  WindowToolkitScope& operator=(const WindowToolkitScope&) = delete;
  bool Started() const { return started_; }

 private:
  bool entered_ = false;
  bool started_ = false;
};
