#pragma once
// The program's one application object: the start-up, then the main window;
// the program ends when that window closes.
#include <wx/app.h>

#include <memory>
#include <string>

#include "foundation/FileDialogs.h"
#include "shell/ApplicationState.h"

class CCorvantDlg;
class wxWindow;

namespace vellamora {
class RegistryStore;
class RuleDialogInstaller;
class WxClipboard;
class WxFileDialogs;
class WxSoundPlayer;
class WxJobNoticeWindow;
class WxNotifier;
}  // namespace vellamora

class CCorvantApp : public wxApp, public vellamora::ApplicationState {
 public:
  CCorvantApp();
  ~CCorvantApp() override;

  // Installs the program's services and starts the program.
  bool OnInit() override;
  // The seams the core fills for itself, then the boxes of the toolkit and
  // the stored settings of the user and the machine.
  void InstallProgramServices();
  // The interface serves no more: workers waiting for a box or a page go on.
  int OnExit() override;
  // The start-up steps, the window resources and the main window. False when
  // the program must end (the user has been told why).
  bool StartProgram(vellamora::StartupSteps& steps);

  // The folder chosen in the folder dialog, or an empty text: after a
  // cancel, and after the dialog's "Error" when it gave no folder. The
  // program's folder choice (AskForFolder); the folder browser's flags of
  // other systems have no meaning here.
  static std::wstring BrowseForFolder(vellamora::OwnerWindow owner, const std::wstring& title, long flags);

  CCorvantDlg* MainWindow() const { return mainWindow_; }
  vellamora::WxJobNoticeWindow& JobNotices() { return *jobNotices_; }

 private:
  std::unique_ptr<vellamora::WxNotifier> notifier_;
  std::unique_ptr<vellamora::RegistryStore> registryStore_;
  std::unique_ptr<vellamora::NeighbourStartupSteps> steps_;
  std::unique_ptr<vellamora::WxJobNoticeWindow> jobNotices_;
  std::unique_ptr<vellamora::RuleDialogInstaller> ruleDialogs_;
  std::unique_ptr<vellamora::WxClipboard> clipboard_;
  std::unique_ptr<vellamora::WxFileDialogs> fileDialogs_;
  std::unique_ptr<vellamora::WxSoundPlayer> soundPlayer_;
  CCorvantDlg* mainWindow_ = nullptr;
};
