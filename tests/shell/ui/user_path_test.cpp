// The main road as a user walks it, keys and clicks through the window's own
// event loop: the program starts with a project named on its command line
// whose SMTP settings point at the real Postfix; F5 sends one filled message
// per recipient, with the report panel and progress bar showing the way;
// Receive takes them from Dovecot into the receiving tab and the mail folder;
// and F6 during a long send to a slow server ends the job before its next row.
#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/TestHome.h"
#include "support/ui/RunningProgram.h"
#include "support/ui/UserDriver.h"
#include "editors/ui/ExtEdit.h"
#include "foundation/FileDialogs.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/ui/CCorvantApp.h"
#include "shell/ui/CCorvantDlg.h"
#include "foundation/ui/CPageSwitcher.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/CorvantMainTab1.h"
#include "foundation/ui/MainTabPage.h"
#include "support/peers/MailServers.h"
#include "support/peers/PostfixLogin.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

namespace fs = std::filesystem;

using UserPath = RunningProgramTest;


class AnswerOpen : public FileDialogs {
 public:
  explicit AnswerOpen(fs::path file) : file_(std::move(file)) { InstallFileDialogs(this); }
  ~AnswerOpen() override { InstallFileDialogs(nullptr); }
  FileDialogAnswer ChooseFile(const FileDialogRequest&) override { return {true, WidePath(file_), 0}; }
  std::optional<std::wstring> ChooseFolder(OwnerWindow, const std::wstring&) override { return std::nullopt; }

 private:
  fs::path file_;
};

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

size_t FilesIn(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder / "new", error)) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder / "new"), fs::directory_iterator()));
}

// Serves events until the condition holds, sampling the progress bar on the way.
// The bar is read before every event the interface thread handles, not
// only between turns of the loop: the job's notices set it and its end
// clears it, each in a handler of its own, and a loaded machine may handle
// both in one turn.
class ProgressWatch : public wxEventFilter {
 public:
  ProgressWatch(wxGauge* bar, int& highest) : bar_(bar), highest_(highest) { wxEvtHandler::AddFilter(this); }
  ~ProgressWatch() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent&) override {
    highest_ = std::max(highest_, bar_->GetValue());
    return Event_Skip;
  }

 private:
  wxGauge* bar_;
  int& highest_;
};

bool PumpWatchingProgress(CCorvantDlg* window, int& highest, const std::function<bool()>& condition,
                          std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  ProgressWatch watch(window->ProgressBar(), highest);
  return PumpUntil(
      [&] {
        highest = std::max(highest, window->ProgressBar()->GetValue());
        return condition();
      },
      bound);
}

// The lines of the window's report panel, one a line.
std::wstring ReportLines(CCorvantDlg* window) {
  std::wstring lines;
  wxListBox* report = window->ReportList();
  for (unsigned i = 0; report && i < report->GetCount(); ++i) lines += report->GetString(i).ToStdWstring() + L"\n";
  return lines;
}

std::wstring TextOfSubject(CorvantMainTab1* tab) { return tab->SubjectBox()->GetValue().ToStdWstring(); }

void PressKey(int key, int modifiers = wxMOD_NONE) { wxUIActionSimulator().Char(key, modifiers); }

void Click(wxWindow* window) {
  wxUIActionSimulator simulator;
  simulator.MouseMove(window->GetScreenRect().GetLeftTop() + wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
  PumpUntil([] { return !wxTheApp->HasPendingEvents(); });
  simulator.MouseClick();
}

}  // namespace

TEST_F(UserPath, AMailingIsSentReceivedAndALongOneStoppedFromTheWindow) {
  MakeHome(L"russian.xml");
  const MailServers& servers = StartMailServers();
  WriteUserNumber(L"ViewPanel", 1);
  TestHome& home = Home();

  const std::vector<std::pair<std::wstring, std::wstring>> recipients = {
      {L"Анна", L"anna@example.test"}, {L"Борис", L"boris@example.test"}, {L"Вера", L"vera@example.test"}};
  const fs::path inbox = home.Root() / "inbox";
  const fs::path letters = home.Root() / "letters.vdx";
  SaveMailing(letters, recipients, [&](CProjectSettings& s) {
    SendUtf8ToTestPostfix(s, servers);
    s.Pop3Server = L"localhost";
    s.Pop3Port = servers.Port("POP3_PORT");
    s.Pop3Login = Utf8ToWide(servers.User());
    s.Pop3Password = Utf8ToWide(servers.Password());
    s.ReceiveMailFolder = WidePath(inbox);
  });

  ASSERT_NO_FATAL_FAILURE(StartOpening(letters));
  CCorvantDlg* window = Window();
  EXPECT_EQ(App().project->Recipients.GetRowCount(), 3);
  // The recipient list shows the table's rows.
  auto* tab = static_cast<CorvantMainTab1*>(window->Page(0));
  wxListCtrl* list = tab->RecipientList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetItemCount(), 3);
  ASSERT_EQ(list->GetColumnCount(), 2);
  for (long row = 0; row < 3; ++row) {
    EXPECT_EQ(list->GetItemText(row, 0).ToStdWstring(), recipients[static_cast<size_t>(row)].first);
    EXPECT_EQ(list->GetItemText(row, 1).ToStdWstring(), recipients[static_cast<size_t>(row)].second);
  }
  EXPECT_EQ(TextOfSubject(tab), L"Hello {%!Name%}");
  EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("letters.vdx - Vellamora 1.4"));
  wxListBox* report = window->ReportList();
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return report->IsShownOnScreen(); }));
  SaveScreenshot("user_path_1_opened.png");

  // The user clicks into the window and presses F5.
  Click(report);
  PressKey(WXK_F5);
  int highest = 0;
  ASSERT_TRUE(PumpWatchingProgress(window, highest, [&] {
    // The job's last notice reaches the report panel through the window's
    // event queue, after the job itself has ended.
    return FilesIn(servers.Maildir()) >= recipients.size() && !App().mailJobs.IsRunning() && report->GetCount() > 0 &&
           report->GetString(report->GetCount() - 1).ToStdWstring() == L"Отключение от сервера localhost";
  })) << MailingAccount(servers);
  EXPECT_GT(highest, 0);
  EXPECT_EQ(window->ProgressBar()->GetValue(), 0);  // the job's end clears it
  // The report panel speaks the interface language.
  std::vector<std::wstring> reportLines;
  for (unsigned i = 0; i < report->GetCount(); ++i) reportLines.push_back(report->GetString(i).ToStdWstring());
  ASSERT_FALSE(reportLines.empty());
  EXPECT_EQ(reportLines.front(),
            L"Подключение к серверу localhost, порт " + std::to_wstring(servers.Port("SMTP_PORT")));
  EXPECT_EQ(reportLines.back(), L"Отключение от сервера localhost");
  for (const auto& [name, address] : recipients)
    EXPECT_EQ(std::count(reportLines.begin(), reportLines.end(), L"Отправлено: " + address), 1) << WideToUtf8(address);
  const auto delivered = servers.WaitForMessages(recipients.size());
  ASSERT_EQ(delivered.size(), recipients.size());
  ExpectEachLetterOnce(delivered, recipients, home.Root());
  SaveScreenshot("user_path_2_sent.png");

  // Receive from the Mail menu; the receiving tab's button shows the rows.
  window->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, WxIdOfCommand(kCmdReceive)));
  wxListCtrl* received = window->ReceivedList();
  ASSERT_NE(received, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return received->GetItemCount() == 3 && !App().mailJobs.IsRunning(); },
                        std::chrono::seconds(60)));
  Click(window->TabButton(1));
  ASSERT_TRUE(PumpUntil([&] { return window->PageSwitcher()->GetCurrentPage() == 1; }));
  ASSERT_EQ(App().receivedMailPaths.size(), 3u);
  std::vector<std::string> subjects;
  for (long row = 0; row < received->GetItemCount(); ++row) {
    subjects.push_back(received->GetItemText(row, 2).ToStdString(wxConvUTF8));
    const fs::path stored = App().receivedMailPaths[static_cast<size_t>(row)];
    EXPECT_EQ(stored.parent_path(), inbox);
    EXPECT_NE(ReadFileBytes(stored).find("Subject:"), std::string::npos);
  }
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Hello Анна", "Hello Борис", "Hello Вера"}));
  SaveScreenshot("user_path_3_received.png");

  // A long mailing to a server that holds its answer to the second message
  // until the test lets it go; F6 while it waits.
  Click(window->TabButton(0));
  ASSERT_TRUE(PumpUntil([&] { return window->PageSwitcher()->GetCurrentPage() == 0; }));
  FakeSmtpServer slow(home.Root() / "slow", R"({"hold": {"END": {"after": 1, "gate": "second"}}})");
  std::vector<std::pair<std::wstring, std::wstring>> many;
  for (int i = 0; i < 40; ++i)
    many.push_back({L"R" + std::to_wstring(i), L"r" + std::to_wstring(i) + L"@example.test"});
  const fs::path longMailing = home.Root() / "long.vdx";
  SaveMailing(longMailing, many, [&](CProjectSettings& s) {
    s.SmtpServer = L"127.0.0.1";
    s.SmtpPort = slow.Port();
  });
  {
    AnswerOpen dialog(longMailing);
    Click(report);
    PressKey('O', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return App().project->ProjectPath == WidePath(longMailing); }));
  }
  ASSERT_EQ(App().project->Recipients.GetRowCount(), 40);
  EXPECT_EQ(list->GetItemCount(), 40);
  PressKey(WXK_F5);
  // The bound ends a failure only: 30 s ran out once at a load of 23 on two cores.
  ASSERT_TRUE(PumpUntil([&] { return Count(slow.Transcript(), ".") == 2; }, std::chrono::minutes(2)))
      << ProgramAccount() << "the server's transcript:\n"
      << slow.TranscriptText();
  PressKey(WXK_F6);
  ASSERT_TRUE(PumpUntil([&] { return App().project->StopRequested.load() == 1; }));
  SaveScreenshot("user_path_4_stopping.png");
  slow.OpenGate("second");
  ASSERT_TRUE(PumpUntil([&] { return !App().mailJobs.IsRunning(); }, std::chrono::minutes(2)))
      << ProgramAccount() << "the server's transcript:\n"
      << slow.TranscriptText();
  // The row under way when Stop came finishes; no later row starts.
  EXPECT_EQ(Count(slow.Transcript(), "."), 2u);
  EXPECT_EQ(Count(slow.Transcript(), "QUIT"), 1u);
  SaveScreenshot("user_path_5_stopped.png");

  CloseAsUser();
}

// What the user types into the message, characters the ANSI code page lacks
// included, is what F5 (which saves first) mails, what the saved project file
// holds and what the program shows when it opens that file again.
TEST_F(UserPath, TypedCharactersBeyondTheCodePageAreSavedSentAndOpenedWhole) {
  const std::wstring typed = L"Цена 100 ₽, 日本語. ";
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    SCOPED_TRACE(WideToUtf8(language));
    MakeHome(language);
    const MailServers& servers = StartMailServers();
    WriteUserNumber(L"ViewPanel", 1);
    const fs::path letters = Home().Root() / "letters.vdx";
    SaveMailing(letters, {{L"Анна", L"anna@example.test"}},
                [&](CProjectSettings& s) { SendUtf8ToTestPostfix(s, servers); });
    ASSERT_NO_FATAL_FAILURE(StartOpening(letters));
    auto* tab = static_cast<CorvantMainTab1*>(Window()->Page(0));
    ExtEdit* editor = tab->MessageEditor();
    ASSERT_NE(editor, nullptr);
    const std::wstring before = editor->GetText();
    editor->SetSelection(0, 0);
    editor->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return editor->HasFocus(); }));
    UserThread user([&](XKeyboard& keyboard) {
      keyboard.Prepare(typed);
      keyboard.Type(typed);
    });
    ASSERT_TRUE(PumpUntil([&] { return user.Done() && editor->GetText() == typed + before; }))
        << WideToUtf8(editor->GetText());
    user.Join();
    PressKey(WXK_F5);
    // Mail that never came is told by what the program reported and by the server's own log.
    ASSERT_TRUE(PumpUntil([&] { return FilesIn(servers.Maildir()) >= 1 && !App().mailJobs.IsRunning(); },
                          std::chrono::seconds(60)))
        << "the program's report:\n"
        << WideToUtf8(ReportLines(Window())) << "the mail server's log:\n"
        << ReadFileBytes(servers.PostfixLog());
    // F5 saved the project first.
    {
      CProject saved;
      ASSERT_EQ(saved.OpenProject(WidePath(letters)), 1) << WideToUtf8(saved.ErrorText);
      EXPECT_EQ(saved.MessageText, typed + before);
    }
    const auto delivered = servers.WaitForMessages(1);
    ASSERT_EQ(delivered.size(), 1u);
    const fs::path expectation = Home().Root() / "expected.json";
    WriteFileBytes(expectation,
                   "{\"from\": [\"Sender\", \"sender@example.test\"], \"to\": [[\"Анна\", \"anna@example.test\"]], "
                   "\"subject\": \"Hello Анна\", \"body\": {\"type\": \"text/plain\", \"text\": " +
                       JsonString(WideToUtf8(typed) + "Dear Анна, the autumn prices are attached to nothing.") + "}}");
    const auto check = CheckMailMessage(delivered[0], expectation);
    EXPECT_TRUE(check.ok) << check.report;
    // The program opening the file again shows the text as it was typed.
    Close();
    ASSERT_NO_FATAL_FAILURE(StartOpening(letters));
    EXPECT_EQ(static_cast<CorvantMainTab1*>(Window()->Page(0))->MessageEditor()->GetText(), typed + before);
    SaveScreenshot(std::string("typed_characters_reopened_") + (language[0] == L'r' ? "ru" : "en") + ".png");
  }
}
