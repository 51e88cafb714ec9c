#pragma once
// What the end-of-job notice needs of the desktop besides message boxes: a
// balloon on the program's notification-area icon and a page viewer. The
// interface installs the real one; without it the notice falls back to a
// message box. Called from a job's worker thread: the interface does its
// work on its own thread and returns when it is done (for the page, once the
// page has been closed).
#include <filesystem>
#include <string>

namespace vellamora {

class JobNoticeWindow {
 public:
  virtual ~JobNoticeWindow() = default;
  // A balloon on the one notification-area icon of the process (made on first
  // use and kept for the rest of the run).
  virtual void ShowBalloon(const std::wstring& title, const std::wstring& text) = 0;
  // Shows a local HTML page (scripts and remote loads off). True once the user
  // has closed it and the file may go; false when the file must stay (it could
  // not be shown, or another program was handed the file and may still read it).
  virtual bool ShowPage(const std::filesystem::path& page, const std::wstring& title) = 0;
};

// Not owned; null removes it.
void InstallJobNoticeWindow(JobNoticeWindow* window);
JobNoticeWindow* GetJobNoticeWindow();

}  // namespace vellamora
