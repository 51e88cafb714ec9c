#include "shell/ui/WxJobNoticeWindow.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/thread.h>

#include <condition_variable>
#include <mutex>

#include "foundation/Services.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/CTrayIcon.h"

namespace vellamora {
namespace {

constexpr int kNoticeIconId = 134;
constexpr int kNoticeCallbackMessage = 101;

wxString ToWx(const std::wstring& text) { return wxString(text.c_str(), text.size()); }

wxIcon ProgramIcon() {
  wxIcon icon;
  wxImage image;
  const auto file = GetPaths().ProgramFolder() / "resources" / "images" / "icon134.png";
  if (image.LoadFile(file.string(), wxBITMAP_TYPE_PNG)) icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

// A local page with links and pictures that are not followed off the disk.
class ReportPageWindow : public wxHtmlWindow {
 public:
  using wxHtmlWindow::wxHtmlWindow;
  wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType, const wxString& url, wxString*) const override {
    return url.StartsWith("file:") || !url.Contains(":") ? wxHTML_OPEN : wxHTML_BLOCK;
  }
};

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
      std::lock_guard lock(waiting->mutex);
      if (waiting->released) return;
    }
    ShowBalloonNow(title, text);
  });
}

bool WxJobNoticeWindow::ShowPageNow(const std::filesystem::path& page, const std::wstring& title) {
  wxDialog dialog(CCorvantDlg::GetMainWindow(), wxID_ANY, ToWx(title), wxDefaultPosition, wxSize(640, 480),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* view = new ReportPageWindow(&dialog, wxID_ANY);
  if (!view->LoadFile(wxFileName(page.string()))) return false;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view, 1, wxEXPAND);
  dialog.SetSizer(sizer);
  dialog.ShowModal();
  return true;
}

bool WxJobNoticeWindow::ShowPage(const std::filesystem::path& page, const std::wstring& title) {
  if (wxThread::IsMain() || !wxTheApp) return ShowPageNow(page, title);
  struct Result {
    bool done = false;
    bool shown = false;
  };
  const std::shared_ptr<Waiting> waiting = waiting_;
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
    const bool shown = ShowPageNow(page, title);
    std::lock_guard lock(waiting->mutex);
    result->shown = shown;
    result->done = true;
    waiting->changed.notify_all();
  });
  std::unique_lock lock(waiting->mutex);
  waiting->changed.wait(lock, [&] { return result->done || waiting->released; });
  return result->done && result->shown;
}

}  // namespace vellamora
