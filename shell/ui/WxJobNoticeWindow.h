#pragma once
// The end-of-job notice on the desktop: a balloon on the program's one
// notification-area icon (made on first use, kept for the run), or the job
// report page in a viewer that runs no scripts and loads nothing remote.
// Where the desktop has no notification area, or shows no notices, the
// balloon's text comes as a message box instead. Called from a job's worker:
// the work is done on the interface thread.
#include <filesystem>
#include <memory>
#include <string>

#include "transport/JobNoticeWindow.h"

class CTrayIcon;

namespace vellamora {

class WxJobNoticeWindow : public JobNoticeWindow {
 public:
  WxJobNoticeWindow();
  ~WxJobNoticeWindow() override;

  // Does not wait for the interface thread.
  void ShowBalloon(const std::wstring& title, const std::wstring& text) override;
  // Waits until the page has been closed, or until the interface thread
  // serves no more (ReleaseWaitingWorkers); then the page stays.
  bool ShowPage(const std::filesystem::path& page, const std::wstring& title) override;

  // Interface thread: the balloon now. True when it showed on the icon,
  // false when it came as a message box.
  bool ShowBalloonNow(const std::wstring& title, const std::wstring& text);
  bool ShowPageNow(const std::filesystem::path& page, const std::wstring& title);
  void ReleaseWaitingWorkers();
  // The interface ends: workers let go, the icon leaves the notification area.
  void Close();
  // The icon, once a balloon has been asked for; null before.
  CTrayIcon* TrayIcon() const { return tray_.get(); }

 private:
  struct Waiting;
  std::shared_ptr<Waiting> waiting_;
  std::unique_ptr<CTrayIcon> tray_;
};

}  // namespace vellamora
