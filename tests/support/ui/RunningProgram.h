#pragma once
// The program started in this test's process, and the mailings tests give it.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/listbox.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/shell/ShellTestSupport.h"
#include "support/ui/UiTestMain.h"
#include "support/ui/UserDriver.h"
#include "foundation/LangWindow.h"
#include "foundation/TextBuffers.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"
#include "support/peers/MailServers.h"
#include "support/ScopedEnvironment.h"

namespace vellamora::test {

// A mailing made and saved through the project's API: the name column (Name
// unless the test names another) and EMail, one row per recipient, a sender,
// a subject and a text that take the name, and whatever settings the test adds.
inline void SaveMailing(const std::filesystem::path& file,
                        const std::vector<std::pair<std::wstring, std::wstring>>& recipients,
                        const std::function<void(CProjectSettings&)>& settings,
                        const std::wstring& nameColumn = L"Name") {
  CProject project;
  project.Recipients.AddColumn(nameColumn);
  project.Recipients.AddColumn(L"EMail");
  for (const auto& [name, address] : recipients) {
    const int row = project.Recipients.GetRowCount();
    project.Recipients.AddRow(-1);
    project.Recipients.SetCellText(row, 0, CopyToTextBuffer<wchar_t>(name));
    project.Recipients.SetCellText(row, 1, CopyToTextBuffer<wchar_t>(address));
  }
  project.TableChanged = 1;
  project.Subject = L"Hello {%!" + nameColumn + L"%}";
  project.MessageText = L"Dear {%!" + nameColumn + L"%}, the autumn prices are attached to nothing.";
  auto& s = *project.SettingsRecord;
  s.Name = L"Sender";
  s.EMail = L"sender@example.test";
  s.NameColumn = nameColumn;
  s.EMailColumn = L"EMail";
  s.EMailColumnIndex = 1;
  settings(s);
  EXPECT_EQ(project.SaveProject(Utf8ToWide(file.string())), 1) << WideToUtf8(project.ErrorText);
}

// Each recipient of a mailing SaveMailing made got its letter once among the
// messages delivered: from the sender, to the recipient's name and address,
// its subject and its text with the name. The expected messages are written
// into the folder.
inline void ExpectEachLetterOnce(const std::vector<std::filesystem::path>& delivered,
                                 const std::vector<std::pair<std::wstring, std::wstring>>& recipients,
                                 const std::filesystem::path& folder) {
  for (const auto& [name, address] : recipients) {
    int found = 0;
    for (const auto& file : delivered) {
      if (ReadFileBytes(file).find("X-Original-To: " + WideToUtf8(address)) == std::string::npos) continue;
      ++found;
      const std::filesystem::path expectation = folder / ("expected-" + WideToUtf8(address) + ".json");
      WriteFileBytes(
          expectation,
          "{\"from\": [\"Sender\", \"sender@example.test\"], \"to\": [[" + JsonString(WideToUtf8(name)) + ", " +
              JsonString(WideToUtf8(address)) + "]], \"subject\": " + JsonString("Hello " + WideToUtf8(name)) +
              ", \"body\": {\"type\": \"text/plain\", \"text\": " +
              JsonString("Dear " + WideToUtf8(name) + ", the autumn prices are attached to nothing.") + "}}");
      const auto check = CheckMailMessage(file, expectation);
      EXPECT_TRUE(check.ok) << WideToUtf8(address) << ": " << check.report;
    }
    EXPECT_EQ(found, 1) << WideToUtf8(address);
  }
}

// The program started in this test's process, in one interface language, in
// a home of the test's own; its main window goes when the test ends. The one
// fixture of the tests that run the program: the tests of its commands, its
// editor, its window port and its dialogs add their own helpers on top.
class RunningProgramTest : public ::testing::Test {
 public:
  static CCorvantApp& App() { return *static_cast<CCorvantApp*>(wxTheApp); }

 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh)";
    home_ = std::make_unique<TestHome>();
  }
  void TearDown() override {
    Close();
    StopPeers();
    // The window reads the command line once; the next test starts without it.
    App().commandLine.clear();
  }

  // Starts the program in a new home with the language file as the interface language.
  void Start(const std::wstring& languageFile) {
    MakeHome(languageFile);
    Launch();
  }
  // Starts the program in the home the test has, with what the test put
  // there, the language file made the interface language.
  void StartHere(const std::wstring& languageFile) {
    InstallUserLanguages(languageFile, L"russian.xml");
    Launch();
  }
  // A new home with the language file as the interface language, for what
  // the test puts there before StartOpening starts the program in it.
  void MakeHome(const std::wstring& languageFile) {
    MoveHome();
    InstallUserLanguages(languageFile, L"russian.xml");
  }
  // The program closed and a new, empty home: the next language gets a home
  // of its own. The old one goes first, with its services.
  void MoveHome() {
    Close();
    StopPeers();
    home_.reset();
    home_ = std::make_unique<TestHome>();
  }
  // Real Postfix and Dovecot in the home, their certificate trusted by the
  // program; they stop after the window has gone.
  MailServers& StartMailServers() {
    servers_ = std::make_unique<MailServers>(home_->Root());
    trust_ = std::make_unique<ScopedEnvironment>("SSL_CERT_FILE", servers_->Value("CA_FILE"));
    return *servers_;
  }
  // Starts the program in the home with the project file named on its command
  // line; returns once the project is open and the report list is on the screen.
  void StartOpening(const std::filesystem::path& project) {
    const std::wstring path = Utf8ToWide(project.string());
    App().commandLine = path;
    Launch();
    const bool opened =
        !HasFatalFailure() && PumpUntil([&] { return App().project && App().project->ProjectPath == path; });
    // The window reads the command line once, when it first shows.
    App().commandLine.clear();
    ASSERT_TRUE(opened) << (home_->Notifications().Count() ? WideToUtf8(home_->Notifications().Messages()[0].text)
                                                           : "no box");
    window_->Raise();
    ASSERT_TRUE(PumpUntil([this] { return window_->ReportList() && window_->ReportList()->IsShownOnScreen(); }));
  }
  // Starts the program in the home it has; returns once its window is on the
  // screen, has read its command line and has served every event it queued.
  void Launch() {
    NeighbourStartupSteps steps;
    ASSERT_TRUE(App().StartProgram(steps));
    window_ = App().MainWindow();
    ASSERT_NE(window_, nullptr);
    ASSERT_NE(App().project, nullptr);
    window_->Raise();
    ASSERT_TRUE(PumpUntil(
        [this] { return window_->IsShownOnScreen() && window_->FirstShown() && !wxTheApp->HasPendingEvents(); }));
  }
  void Close() {
    End([](CCorvantDlg* window) { window->Destroy(); });
  }
  // As the window's close box does, through the program's own close handler.
  void CloseAsUser() {
    End([](CCorvantDlg* window) { window->Close(); });
  }

  TestHome& Home() { return *home_; }
  CCorvantDlg* Window() const { return window_; }

  // Where a mailing stands, for a failure's message: what the window's report
  // panel says, whether the job still runs, the boxes shown, and where the
  // server holds the mail. On the interface thread.
  std::string MailingAccount(const MailServers& servers) {
    return ProgramAccount() + std::to_string(servers.DeliveredCount()) + " messages delivered; " + servers.Account();
  }
  // The program's side of it: the report panel, the job, the boxes shown.
  std::string ProgramAccount() {
    std::string text = "the report panel:\n";
    if (window_ && window_->ReportList())
      for (unsigned i = 0; i < window_->ReportList()->GetCount(); ++i)
        text += "  " + WideToUtf8(window_->ReportList()->GetString(i).ToStdWstring()) + "\n";
    text += App().mailJobs.IsRunning() ? "the job still runs\n" : "no job runs\n";
    for (const auto& box : home_->Notifications().Messages()) text += "a box: " + WideToUtf8(box.text) + "\n";
    return text;
  }

  std::unique_ptr<TestHome> home_;
  CCorvantDlg* window_ = nullptr;

 private:
  void End(const std::function<void(CCorvantDlg*)>& close) {
    if (!window_) return;
    CCorvantDlg* window = window_;
    window_ = nullptr;
    close(window);
    EXPECT_TRUE(PumpUntil([window] { return !wxTheApp->IsScheduledForDestruction(window); }));
  }
  void StopPeers() {
    trust_.reset();
    servers_.reset();
  }

  std::unique_ptr<MailServers> servers_;
  std::unique_ptr<ScopedEnvironment> trust_;
};

// Ends a modal run that the user could not reach, so that a failure never hangs the test.
inline void GiveUp(wxDialog* dialog) {
  ADD_FAILURE() << "the dialog never showed";
  OnInterfaceThread<bool>([dialog] {
    if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    return true;
  });
}

// The texts of a window section as the program has them.
inline LangWindow Section(const std::wstring& id) {
  LangWindow texts;
  texts.LoadWindowTexts(id, RunningProgramTest::App().currentLanguage, RunningProgramTest::App().defaultLanguage);
  return texts;
}

}  // namespace vellamora::test
