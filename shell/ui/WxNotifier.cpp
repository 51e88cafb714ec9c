#include "shell/ui/WxNotifier.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vellamora {
namespace {

long IconStyle(unsigned flags) {
  switch (flags & kIconMask) {
    case kIconError: return wxICON_ERROR;
    case kIconQuestion: return wxICON_QUESTION;
    case kIconWarning: return wxICON_WARNING;
    case kIconInformation: return wxICON_INFORMATION;
    default: return 0;
  }
}

}  // namespace

int ShowMessageBoxNow(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  const unsigned buttons = flags & kBoxButtonMask;
  long style = IconStyle(flags);
  switch (buttons) {
    case kBoxOkCancel:
    case kBoxRetryCancel: style |= wxOK | wxCANCEL; break;
    case kBoxYesNo: style |= wxYES_NO; break;
    case kBoxYesNoCancel:
    case kBoxAbortRetryIgnore: style |= wxYES_NO | wxCANCEL; break;
    default: style |= wxOK; break;
  }
  wxMessageDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, text, caption, style);
  // The three- and two-button sets the toolkit lacks reuse its buttons with their own words.
  if (buttons == kBoxAbortRetryIgnore) dialog.SetYesNoCancelLabels(_("&Abort"), _("&Retry"), _("&Ignore"));
  if (buttons == kBoxRetryCancel) dialog.SetOKCancelLabels(_("&Retry"), _("Cancel"));
  const int answer = dialog.ShowModal();
  switch (answer) {
    case wxID_OK: return buttons == kBoxRetryCancel ? kAnswerRetry : kAnswerOk;
    case wxID_YES: return buttons == kBoxAbortRetryIgnore ? kAnswerAbort : kAnswerYes;
    case wxID_NO: return buttons == kBoxAbortRetryIgnore ? kAnswerRetry : kAnswerNo;
    case wxID_CANCEL: return buttons == kBoxAbortRetryIgnore ? kAnswerIgnore : kAnswerCancel;
    default: return kAnswerCancel;
  }
}

int WxNotifier::ShowOnInterfaceThread(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  return ShowMessageBoxNow(text, caption, flags);
}

int WxNotifier::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  if (wxThread::IsMain() || !wxTheApp) return ShowOnInterfaceThread(text, caption, flags);
  // A worker hands the box to the interface thread and waits for the answer.
  struct Exchange {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int answer = kAnswerCancel;
  };
  auto exchange = std::make_shared<Exchange>();
  wxTheApp->CallAfter([this, exchange, text, caption, flags] {
    int answer = ShowOnInterfaceThread(text, caption, flags);
    std::lock_guard lock(exchange->mutex);
    exchange->answer = answer;
    exchange->done = true;
    exchange->answered.notify_one();
  });
  std::unique_lock lock(exchange->mutex);
  exchange->answered.wait(lock, [&] { return exchange->done; });
  return exchange->answer;
}

}  // namespace vellamora
