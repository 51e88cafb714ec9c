#pragma once
// The About box: the program's picture and version, and, once the version
// page has answered with a newer version, a line about it and an Update
// button that opens the download page. The page is asked on a worker
// thread, so the box shows at once and never waits for the network.
#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "foundation/LangWindow.h"
#include "shell/UpdateCheck.h"

namespace vellamora {
class ImageLoadPic;
}

class CAboutDlg : public wxDialog, public LangWindow {
 public:
  static constexpr int kVersionLabel = 1017;
  static constexpr int kDescription = 1157;
  static constexpr int kPicture = 1262;
  static constexpr int kNewVersionLabel = 1295;
  static constexpr int kUpdate = 1007;
  static constexpr int kOk = 1;
  // Text 0 of the section "about": the word before the version number.
  static constexpr int kVersionWordText = 0;

  CAboutDlg();

  // wxID_OK.
  int DoModal(wxWindow* parent);
  const std::wstring& Version() const { return version_; }
  // The check of this showing; null before the first one.
  const vellamora::UpdateCheck* Check() const { return check_.get(); }
  // The program's picture (control 1262).
  vellamora::ImageLoadPic* Picture() const { return picture_; }

  // The running version, shown in the version label.
  std::wstring GetRunningVersionText();
  // Starts the check; its answer is shown when it comes.
  void QueryLatestVersion();

 private:
  // The width of the texts in dialog units, as the template has them.
  static constexpr int kTextWidth = 183;

  bool Make(wxWindow* parent);
  void LayOut();
  // The box takes the size its shown texts and buttons need.
  void FitToTexts();
  void OnInitDialog();
  void ShowAnswer();
  void OnTimer(wxTimerEvent& event);
  void OnBnClickedUpdate(wxCommandEvent& event);

  std::wstring version_;
  bool made_ = false;
  vellamora::ImageLoadPic* picture_ = nullptr;
  std::unique_ptr<vellamora::UpdateCheck> check_;
  wxTimer poll_;
};
