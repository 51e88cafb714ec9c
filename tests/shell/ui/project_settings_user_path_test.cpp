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
#include <functional>

#include "support/ui/DbDialogDriver.h"
#include "support/ui/FileDialogAnswers.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/SheetTabs.h"
#include "support/ui/UserDriver.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "message/ui/YourOptions.h"
#include "shell/MainWindowCommands.h"
#include "message/ProjectSettingsValues.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"
#include "shell/ui/SettingsCommands.h"
#include "support/peers/MailServers.h"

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
  ASSERT_NO_FATAL_FAILURE(StartOpening(file));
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
  ASSERT_TRUE(
      PumpUntil([&] { return servers.DeliveredCount() >= 1 && !App().mailJobs.IsRunning(); }, std::chrono::seconds(60)))
      << MailingAccount(servers);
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
  for (auto entry = fs::recursive_directory_iterator(Home().Root()); entry != fs::recursive_directory_iterator();
       ++entry) {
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

// The charsets chosen on the settings page come back after Save and Open, in
// the cabinet format and in the legacy one: koi8-r for sending, utf-8 as the
// default of received mail. A legacy file written elsewhere reads the same.
TEST_F(ProjectSettingsUserPath, TheChosenCharsetsComeBackAfterSaveAndOpenInBothFormats) {
  ASSERT_NO_FATAL_FAILURE(Start(L"russian.xml"));
  CCorvantDlg* window = Window();
  YourOptions* dialog = window->SettingsDialogs()->ProjectSettings();
  // Ctrl+U as the user presses it; the script runs in the dialog and ends it with its button.
  const auto withSettings = [&](const std::function<void(XKeyboard&)>& script, int closeWith) {
    UserThread person([&](XKeyboard& keyboard) {
      CancelsDialogsAfterFailure cancels;
      if (!WaitForDialog<YourOptions>(keyboard)) return;
      ClickTab(keyboard, dialog->Sheet(), 3);
      script(keyboard);
      ClickCentre(keyboard, dialog->FindWindow(closeWith));
    });
    wxUIActionSimulator simulator;
    simulator.MouseMove(ScreenCentre(window->ReportList()));
    PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
    simulator.MouseClick();
    simulator.Char('U', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return person.Done(); }, std::chrono::seconds(60)));
    person.Join();
  };
  withSettings(
      [&](XKeyboard& keyboard) {
        ChooseEntry(keyboard, dialog->Page(3), kPsSendCharset, 1);
        ChooseEntry(keyboard, dialog->Page(3), kPsCheckCharset, 3);
        Screenshot(dialog, "project_settings_charsets", L"russian.xml");
      },
      kPsOk);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(App().project->SettingsRecord->SendEncode, 1);
  EXPECT_EQ(App().project->SettingsRecord->SendEncodeName, L"koi8-r");
  EXPECT_EQ(App().project->SettingsRecord->CheckEncode, 3);

  FileDialogAnswers answers;
  for (const char* name : {"charsets.vdx", "charsets.qlp"}) {
    SCOPED_TRACE(name);
    const std::wstring path = Utf8ToWide((Home().Root() / name).string());
    answers.file = {true, path, 0};
    // The save dialog offers the cabinet format only: the legacy file is written as another version would.
    if (path.ends_with(L".qlp"))
      ASSERT_EQ(App().project->SaveProject(path), 1) << WideToUtf8(App().project->ErrorText);
    else
      ASSERT_TRUE(window->RouteCommand(kCmdSaveAs));
    window->NewProject();
    ASSERT_EQ(App().project->SettingsRecord->SendEncode, 0);
    ASSERT_TRUE(window->RouteCommand(kCmdFileOpen));
    ASSERT_TRUE(PumpUntil([&] { return App().project->ProjectPath.rfind(path.substr(0, path.size() - 4), 0) == 0; }))
        << (Home().Notifications().Count() ? WideToUtf8(Home().Notifications().Messages().back().text) : "no box");
    int send = -1, check = -1;
    withSettings(
        [&](XKeyboard&) {
          send = Selection(dialog->Page(3), kPsSendCharset);
          check = Selection(dialog->Page(3), kPsCheckCharset);
        },
        kPsCancel);
    EXPECT_EQ(send, 1) << "koi8-r for sending";
    EXPECT_EQ(check, 3) << "utf-8 for received mail";
  }

  // A legacy project as another version wrote it: its keys name what they hold.
  const fs::path legacy = Home().Root() / "other.qlp";
  WriteFileBytes(legacy,
                 "Harrowell Project\r\nVersion=4\r\n/Send\r\n/AddressMans\r\nSepparator=;\r\n\\AddressMans\r\n"
                 "/Subject\r\nNews\r\n\\Subject\r\n/Message\r\nLoadFile=letter.txt\r\nType=0\r\n\\Message\r\n"
                 "/FileList\r\n\\FileList\r\n/Options\r\nName=Ivan\r\nSendEncode=1\r\n\\Options\r\n\\Send\r\n/Check\r\n"
                 "User=\r\nServer=\r\nDelMail=0\r\nIsTitleSort=0\r\nBuildTable=0\r\nCheckEncode=3\r\nCreateFiles=0\r\n"
                 "PatternItemFile=\r\nPatternFiles=\r\nIsCreateFilesTitle=0\r\nCreateFilesTitle=\r\n\\Check\r\n"
                 "/TableBuildColumns\r\n\r\n\\TableBuildColumns");
  WriteFileBytes(Home().Root() / "other.qlp.Files" / "letter.txt", "Hello");
  answers.file = {true, Utf8ToWide(legacy.string()), 0};
  ASSERT_TRUE(window->RouteCommand(kCmdFileOpen));
  ASSERT_TRUE(PumpUntil([&] { return App().project->Subject == L"News"; }));
  EXPECT_EQ(App().project->SettingsRecord->SendEncode, 1);
  EXPECT_EQ(App().project->SettingsRecord->CheckEncode, 3);
}
