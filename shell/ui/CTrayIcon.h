#pragma once
// The program's icon in the desktop's notification area, with a balloon text
// on it. The toolkit's task-bar icon stands for the icon; the balloon is the
// desktop's notification, shown beside the icon.
#include <wx/icon.h>

#include <memory>
#include <string>

class wxTaskBarIcon;
class wxWindow;

class CTrayIcon {
 public:
  CTrayIcon(int iconId, wxWindow* owner, int callbackMessage);
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // Puts the icon with its tip (cut to 127 characters) into the notification
  // area; an icon already there stays as it is. False where the desktop has
  // no notification area.
  bool AddIcon(const std::wstring& tip, const wxIcon& icon);
  // Shows the title (cut to 63 characters) and the text (cut to 255) beside
  // the icon for about a second; information flag 1 shows the information
  // symbol. False when there is no icon or the desktop shows no notices.
  bool ShowBalloon(const std::wstring& title, const std::wstring& text, int infoFlags);
  // True when there was an icon to remove.
  bool RemoveIcon();
  bool HasIcon() const;

  // Whether the desktop has a notification area at all.
  static bool IsAvailable();

  int callbackMessage;
  int iconId;
  wxWindow* owner;

 private:
  std::unique_ptr<wxTaskBarIcon> icon_;
};
