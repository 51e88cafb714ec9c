/*
 * Wraps the toolkit's task-bar icon, which is made at the first AddIcon and kept after RemoveIcon
 * for the next one. Adding, removing and the balloon all ask HasIcon first, so repeated calls
 * change nothing.
 */
#include "shell/ui/CTrayIcon.h"

#include <wx/bmpbndl.h>
#include <wx/notifmsg.h>
#include <wx/taskbar.h>

#include "foundation/ui/WxText.h"
#include "shell/MainWindowCommands.h"

CTrayIcon::CTrayIcon(int iconId, wxWindow* owner, int callbackMessage)
    : callbackMessage(callbackMessage), iconId(iconId), owner(owner) {}

// Needs no check of its own: RemoveIcon returns at once when no icon is installed.
CTrayIcon::~CTrayIcon() { RemoveIcon(); }

bool CTrayIcon::IsAvailable() { return wxTaskBarIcon::IsAvailable(); }

bool CTrayIcon::HasIcon() const { return icon_ && icon_->IsIconInstalled(); }

bool CTrayIcon::AddIcon(const std::wstring& tip, const wxIcon& icon) {
  if (HasIcon()) return true;
  if (!IsAvailable()) return false;
  if (!icon_) icon_ = std::make_unique<wxTaskBarIcon>();
  return icon_->SetIcon(wxBitmapBundle(icon), ToWx(vellamora::FitTrayField(tip, vellamora::kTrayTipField)));
}

bool CTrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text, int infoFlags) {
  if (!HasIcon()) return false;
  wxNotificationMessage notice(ToWx(vellamora::FitTrayField(title, vellamora::kTrayBalloonTitleField)),
                               ToWx(vellamora::FitTrayField(text, vellamora::kTrayBalloonTextField)), owner,
                               infoFlags == 1 ? wxICON_INFORMATION : 0);
  // The argument is the time on screen in seconds.
  return notice.Show(1);
}

bool CTrayIcon::RemoveIcon() {
  if (!HasIcon()) return false;
  return icon_->RemoveIcon();
}
