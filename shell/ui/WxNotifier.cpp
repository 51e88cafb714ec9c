#include "shell/ui/WxNotifier.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/window.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "foundation/CLanguageItem.h"
#include "foundation/LangWindow.h"
#include "foundation/ui/ModalWindows.h"
#include "foundation/ui/WxText.h"
#include "shell/ApplicationState.h"

namespace vellamora {
namespace {

// The caption of the boxes that carry no caption of their own.
constexpr wchar_t kProgramName[] = L"Vellamora";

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
  if ((flags & kDefaultButtonMask) == kDefaultButton2)
    style |= buttons == kBoxOkCancel || buttons == kBoxRetryCancel ? wxCANCEL_DEFAULT : wxNO_DEFAULT;
  // The toolkit's window manager cuts a caption wider than the box: the
  // caption also heads the box, so it is read whole however narrow the box is.
  const bool headed = !caption.empty() && caption != kProgramName;
  // The box belongs to the innermost modal window, above which the window
  // manager keeps it; with none, to the window the user works in (the
  // modeless find dialog too), which has the keys back when it closes.
  wxMessageDialog dialog(OwnerOfNewWindow(nullptr), ToWx(headed ? caption : text), ToWx(caption), style);
  if (headed) dialog.SetExtendedMessage(ToWx(text));
  // The toolkit words its own buttons in the desktop's language: they take
  // the interface language's words instead, the missing button sets too.
  const auto& app = GetApplicationState();
  LangWindow words;
  words.LoadWindowTexts(std::wstring(), app.currentLanguage, app.defaultLanguage);
  const auto word = [&words](int button, const char* standard) {
    const std::wstring text = words.GetButtonText(button);
    return text.empty() ? wxString(wxGetTranslation(standard)) : ToWx(text);
  };
  switch (buttons) {
    case kBoxOkCancel: dialog.SetOKCancelLabels(word(kButtonOk, "&OK"), word(kButtonCancel, "&Cancel")); break;
    case kBoxRetryCancel: dialog.SetOKCancelLabels(word(kButtonRetry, "&Retry"), word(kButtonCancel, "&Cancel")); break;
    case kBoxYesNo: dialog.SetYesNoLabels(word(kButtonYes, "&Yes"), word(kButtonNo, "&No")); break;
    case kBoxYesNoCancel:
      dialog.SetYesNoCancelLabels(word(kButtonYes, "&Yes"), word(kButtonNo, "&No"), word(kButtonCancel, "&Cancel"));
      break;
    case kBoxAbortRetryIgnore:
      dialog.SetYesNoCancelLabels(word(kButtonAbort, "&Abort"), word(kButtonRetry, "&Retry"),
                                  word(kButtonIgnore, "&Ignore"));
      break;
    default: dialog.SetOKLabel(word(kButtonOk, "&OK")); break;
  }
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

// What the workers waiting for their boxes share with the interface thread.
struct WxNotifier::Waiting {
  std::mutex mutex;
  std::condition_variable answered;
  bool released = false;
};

WxNotifier::WxNotifier() : waiting_(std::make_shared<Waiting>()) {}

WxNotifier::~WxNotifier() { ReleaseWaitingWorkers(); }

void WxNotifier::ReleaseWaitingWorkers() {
  std::lock_guard lock(waiting_->mutex);
  waiting_->released = true;
  waiting_->answered.notify_all();
}

int WxNotifier::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  if (wxThread::IsMain() || !wxTheApp) return ShowOnInterfaceThread(text, caption, flags);
  // A worker hands the box to the interface thread and waits for the answer,
  // or until the interface thread will serve no more boxes.
  struct Answer {
    bool done = false;
    int value = kAnswerCancel;
  };
  const std::shared_ptr<Waiting> waiting = waiting_;
  auto answer = std::make_shared<Answer>();
  {
    std::lock_guard lock(waiting->mutex);
    if (waiting->released) return kAnswerCancel;
  }
  wxTheApp->CallAfter([this, waiting, answer, text, caption, flags] {
    {
      std::lock_guard lock(waiting->mutex);
      if (waiting->released) return;
    }
    const int value = ShowOnInterfaceThread(text, caption, flags);
    std::lock_guard lock(waiting->mutex);
    answer->value = value;
    answer->done = true;
    waiting->answered.notify_all();
  });
  std::unique_lock lock(waiting->mutex);
  waiting->answered.wait(lock, [&] { return answer->done || waiting->released; });
  return answer->done ? answer->value : kAnswerCancel;
}

}  // namespace vellamora
