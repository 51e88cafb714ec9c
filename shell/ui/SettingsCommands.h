#pragma once
// The main window's settings commands: program options, project settings,
// language choice and About, and the update check that runs once per run
// after the window's queue has called for it. The dialogs live as long as
// the window.
#include <memory>

class CAboutDlg;
class CCorvantDlg;
class OptionsDlg;
class YourOptions;

namespace vellamora {

class UpdateCheck;

class SettingsCommands {
 public:
  explicit SettingsCommands(CCorvantDlg& window);
  ~SettingsCommands();

  void OnSettings();
  void OnProjectSettings();
  // True when the program was started again and this window closed.
  bool OnLanguages();
  void OnAppAbout();

  // Starts the window's own update check (once per run).
  void StartUpdateCheck();
  // From the window's timer: asks the user once the check has found a newer version.
  void ServeUpdateCheck();
  const UpdateCheck* Check() const { return check_.get(); }

  OptionsDlg* Options() const { return options_; }
  YourOptions* ProjectSettings() const { return projectSettings_; }
  CAboutDlg* About() const { return about_; }

 private:
  CCorvantDlg& window_;
  // Children of the window: its window tree destroys them.
  OptionsDlg* options_ = nullptr;
  YourOptions* projectSettings_ = nullptr;
  CAboutDlg* about_ = nullptr;
  std::unique_ptr<UpdateCheck> check_;
  bool checkStarted_ = false;
  bool checkServed_ = false;
};

}  // namespace vellamora
