/*
 * Brings job notices to the screen from whichever thread asks: on the main thread at once, from a
 * worker through a call queued with CallAfter. ShowBalloon returns after queueing, while ShowPage
 * blocks its worker until the queued call has reported back or the workers are released. The
 * Waiting record is held through shared pointers by the object, the queued calls and the blocked
 * workers, so its mutex and flag outlive the object. Once released is set it stays set, and calls
 * still in the queue do nothing.
 */
#include "shell/ui/WxJobNoticeWindow.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/thread.h>

#include <condition_variable>
#include <mutex>

#include "editors/ui/CHTMLDlg.h"
#include "foundation/Services.h"
#include "foundation/ui/WxText.h"
#include "shell/ApplicationState.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CTrayIcon.h"

namespace vellamora {
namespace {

constexpr int kNoticeIconId = 134;
constexpr int kNoticeCallbackMessage = 101;

wxIcon ProgramIcon() {
  wxIcon icon;
  wxImage image;
  const auto file = GetPaths().ProgramFolder() / "resources" / "images" / "icon134.png";
  if (image.LoadFile(file.string(), wxBITMAP_TYPE_PNG)) icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

}  // namespace

struct WxJobNoticeWindow::Waiting {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
};

WxJobNoticeWindow::WxJobNoticeWindow() : waiting_(std::make_shared<Waiting>()) {}

WxJobNoticeWindow::~WxJobNoticeWindow() { ReleaseWaitingWorkers(); }

void WxJobNoticeWindow::Close() {
  ReleaseWaitingWorkers();
  tray_.reset();
}

void WxJobNoticeWindow::ReleaseWaitingWorkers() {
  std::lock_guard lock(waiting_->mutex);
  waiting_->released = true;
  waiting_->changed.notify_all();
}

bool WxJobNoticeWindow::ShowBalloonNow(const std::wstring& title, const std::wstring& text) {
  if (!tray_) tray_ = std::make_unique<CTrayIcon>(kNoticeIconId, CCorvantDlg::GetMainWindow(), kNoticeCallbackMessage);
  tray_->owner = CCorvantDlg::GetMainWindow();  // the window of this run's notice
  // AddIcon runs for each notice, and the balloon is tried only when it succeeded.
  if (tray_->AddIcon(title, ProgramIcon()) && tray_->ShowBalloon(title, text, 1)) return true;
  // No notification area, or no notices on this desktop: never nothing.
  GetNotifier().ShowMessage(text, title, kIconInformation);
  return false;
}

void WxJobNoticeWindow::ShowBalloon(const std::wstring& title, const std::wstring& text) {
  if (wxThread::IsMain() || !wxTheApp) {
    ShowBalloonNow(title, text);
    return;
  }
  const std::shared_ptr<Waiting> waiting = waiting_;
  wxTheApp->CallAfter([this, waiting, title, text] {
    {
      // Tested before the object is used: the destructor sets released, so a call that runs after
      // it never reaches the object.
      std::lock_guard lock(waiting->mutex);
      if (waiting->released) return;
    }
    ShowBalloonNow(title, text);
  });
}

bool WxJobNoticeWindow::ShowPageNow(const std::filesystem::path& page, const std::wstring& title) {
  std::error_code missing;
  if (!std::filesystem::is_regular_file(page, missing)) return false;
  const auto& app = GetApplicationState();
  CHTMLDlg viewer(CCorvantDlg::GetMainWindow(), app.currentLanguage, app.defaultLanguage);
  viewer.FilePath = page.string();
  viewer.UseTitle = true;
  viewer.Title = title;
  viewer.DoModal();
  return true;
}

bool WxJobNoticeWindow::ShowPage(const std::filesystem::path& page, const std::wstring& title) {
  if (wxThread::IsMain() || !wxTheApp) return ShowPageNow(page, title);
  struct Result {
    bool done = false;
    bool shown = false;
  };
  const std::shared_ptr<Waiting> waiting = waiting_;
  // Shared, since a released worker may return while the queued call still has its answer to
  // write.
  auto result = std::make_shared<Result>();
  {
    std::lock_guard lock(waiting->mutex);
    if (waiting->released) return false;
  }
  wxTheApp->CallAfter([this, waiting, result, page, title] {
    {
      std::lock_guard lock(waiting->mutex);
      if (waiting->released) return;
    }
    // Shown without the lock: the viewer is modal, and ReleaseWaitingWorkers needs the mutex while
    // it is open.
    const bool shown = ShowPageNow(page, title);
    std::lock_guard lock(waiting->mutex);
    result->shown = shown;
    result->done = true;
    waiting->changed.notify_all();
  });
  std::unique_lock lock(waiting->mutex);
  // The condition also covers an answer that came before the wait began, and wake-ups without
  // cause.
  waiting->changed.wait(lock, [&] { return result->done || waiting->released; });
  return result->done && result->shown;
}

}  // namespace vellamora
