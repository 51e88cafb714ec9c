// A user sets up the mail server of a new mailing in the project settings
// dialog, as anyone would: Ctrl+U, the SMTP server, its port, the security
// mode, the login and the password typed in, OK; then F5 sends the mailing
// through the real Postfix.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <X11/keysym.h>

#include <filesystem>

#include "DbDialogDriver.h"
#include "RunningProgram.h"
#include "SheetTabs.h"
#include "UserDriver.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/ui/YourOptions.h"
#include "shell/MainWindowCommands.h"
#include "shell/ProjectSettingsValues.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/SettingsCommands.h"
#include "support/MailServers.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

namespace fs = std::filesystem;

using ProjectSettingsUserPath = RunningProgramTest;

}  // namespace

TEST_F(ProjectSettingsUserPath, TheServerTypedIntoTheDialogCarriesTheMailing) {
  MakeHome(L"english.xml");
  const MailServers& servers = StartMailServers();
  WriteUserNumber(L"ViewPanel", 1);

  // A mailing with its recipients and sender, and no server yet.
  const fs::path file = Home().Root() / "autumn.vdx";
  SaveMailing(file, {{L"Анна", L"anna@example.test"}}, [](CProjectSettings& s) { s.SendEncode = 3; });
  StartOpening(file);
  if (HasFatalFailure()) return;
  CCorvantDlg* window = Window();

  YourOptions* dialog = window->SettingsDialogs()->ProjectSettings();
  const std::wstring user = Utf8ToWide(servers.User());
  const std::wstring password = Utf8ToWide(servers.Password());
  const std::wstring port = std::to_wstring(servers.Port("SMTP_PORT"));
  UserThread person([&](XKeyboard& keyboard) {
    keyboard.Prepare(user + password + L"localhost" + port);
    if (!WaitForShownWindow(keyboard, dialog)) {
      ADD_FAILURE() << "Ctrl+U showed no dialog";
      OnInterfaceThread<bool>([&] {
        if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        return true;
      });
      return;
    }
    EXPECT_TRUE(Retype(keyboard, dialog->Page(0)->FindWindow(kPsSmtpServer), L"localhost"));
    EXPECT_TRUE(Retype(keyboard, dialog->Page(0)->FindWindow(kPsSmtpPort), port));
    ClickTab(keyboard, dialog->Sheet(), 1);
    wxWindow* sending = dialog->Page(1);
    ClickCentre(keyboard, sending->FindWindow(kPsUseLogin));
    EXPECT_TRUE(WaitOnInterface([&] { return sending->FindWindow(kPsLogin)->IsEnabled(); }));
    EXPECT_TRUE(Retype(keyboard, sending->FindWindow(kPsLogin), user));
    EXPECT_TRUE(Retype(keyboard, sending->FindWindow(kPsSmtpPassword), password));
    // The security list turned to its third entry, STARTTLS, with the wheel.
    auto* security = wxDynamicCast(sending->FindWindow(kPsSecurity), wxChoice);
    OnInterfaceThread<bool>([&] {
      wxUIActionSimulator().MouseMove(ScreenCentre(security));
      return true;
    });
    EXPECT_TRUE(WaitOnInterface([&] { return security->GetScreenRect().Contains(wxGetMousePosition()); }));
    keyboard.Wheel(true, 2);
    EXPECT_TRUE(WaitOnInterface([&] { return security->GetSelection() == 2; }));
    SaveScreenArea("project_settings_user_path.png", ScreenRect(dialog));
    ClickCentre(keyboard, dialog->FindWindow(kPsOk));
  });
  // The user clicks into the window and presses Ctrl+U.
  {
    wxUIActionSimulator simulator;
    simulator.MouseMove(ScreenCentre(window->ReportList()));
    PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
    simulator.MouseClick();
    simulator.Char('U', wxMOD_CONTROL);
  }
  ASSERT_TRUE(PumpUntil([&] { return person.Done(); }, std::chrono::seconds(90)));
  person.Join();

  const CProjectSettings& settings = *App().project->SettingsRecord;
  EXPECT_EQ(settings.SmtpServer, L"localhost");
  EXPECT_EQ(settings.SmtpPort, servers.Port("SMTP_PORT"));
  EXPECT_EQ(settings.SecurityType, 2);
  EXPECT_EQ(settings.UseLogin, 1);
  EXPECT_EQ(settings.Login, user);
  EXPECT_EQ(settings.SmtpPassword, password);

  wxUIActionSimulator().Char(WXK_F5);
  ASSERT_TRUE(PumpUntil([&] { return !servers.WaitForMessages(1, 100).empty() && !App().mailJobs.IsRunning(); },
                        std::chrono::seconds(60)));
  const auto delivered = servers.WaitForMessages(1);
  ASSERT_EQ(delivered.size(), 1u);
  const std::string raw = ReadFileBytes(delivered[0]);
  EXPECT_NE(raw.find("X-Original-To: anna@example.test"), std::string::npos);
  // The password went to the server, and nowhere in clear: not into the project
  // file, the settings, the password file, the logs or any other file the
  // program wrote (the servers' own folder holds it by design).
  ASSERT_TRUE(window->RouteCommand(kCmdFileSave));
  int checked = 0;
  const fs::path serversFolder = Home().Root() / "servers";
  for (auto entry = fs::recursive_directory_iterator(Home().Root()); entry != fs::recursive_directory_iterator(); ++entry) {
    if (entry->path() == serversFolder) {
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file()) continue;
    const auto name = entry->path().filename();
    if (entry->path() == file || name == "registry.xml" || name == "password.ps") ++checked;
    EXPECT_EQ(ReadFileBytes(entry->path()).find(servers.Password()), std::string::npos) << entry->path();
  }
  EXPECT_GE(checked, 2);
}
