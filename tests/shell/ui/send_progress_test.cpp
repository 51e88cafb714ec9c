// A long mailing as the user follows it in the main window: the bar and the
// caption tell the row of the rows from the first message on, Stop is there
// only while the mailing runs, and the notice after Stop says it stopped and
// which row comes next; the report panel tells it all in the interface language.
#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/ui/CommandTestSupport.h"
#include "support/ui/MenuAndToolbarUser.h"
#include "datasource/RecipientListImport.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "shell/MenuCommandIds.h"
#include "support/peers/MailServers.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

class SendProgressTest : public WindowCommandsTest {
 protected:
  bool MenuEnabled(int command) const { return window_->GetMenuBar()->FindItem(WxIdOfCommand(command))->IsEnabled(); }
  bool ToolEnabled(int command) const { return window_->Toolbar()->GetToolEnabled(WxIdOfCommand(command)); }
};

}  // namespace

TEST_F(SendProgressTest, ALongMailingShowsItsRowAndStopsWhereTheNoticeSays) {
  for (const wchar_t* language : {L"russian.xml", L"english.xml"}) {
    const bool english = std::wstring(language) == L"english.xml";
    SCOPED_TRACE(WideToUtf8(language));
    Start(language);
    // The server holds its answer to the second message until the test lets
    // it go, so the mailing is surely under way when Stop comes.
    FakeSmtpServer held(home_->Root() / "held", R"({"hold": {"END": {"after": 1, "gate": "second"}}})");
    const auto messagesTaken = [&held] {
      const auto lines = held.Transcript();
      return std::count(lines.begin(), lines.end(), std::string("."));
    };
    CProject& project = *App().project;
    constexpr int kRows = 12;
    std::string table = "Name;EMail\r\n";
    for (int row = 0; row < kRows; ++row)
      table += "R" + std::to_string(row) + ";r" + std::to_string(row) + "@example.test\r\n";
    project.Recipients.Clear();
    LoadRecipientTable(project.Recipients, table, L";", false, -1, -1);
    auto& settings = *project.SettingsRecord;
    settings.NameColumnIndex = 0;
    settings.EMailColumnIndex = 1;
    settings.SmtpServer = L"127.0.0.1";
    settings.SmtpPort = held.Port();
    settings.Name = L"Sender";
    settings.EMail = L"sender@example.test";
    project.Subject = L"Prices";
    project.MessageText = L"Autumn prices";
    project.ProjectPath = Utf8ToWide((home_->Root() / "long.vdx").string());
    project.Saved = 1;
    // The report panel tells each message that went.
    App().options->ViewPanel = 1;
    window_->UpdateSendStopButtons();
    // Nothing runs: Send is offered, Stop is not.
    EXPECT_TRUE(MenuEnabled(kCmdSend));
    EXPECT_FALSE(MenuEnabled(kCmdStop));
    EXPECT_FALSE(ToolEnabled(kToolStop));

    Key(WXK_F5, wxMOD_NONE, [] { return App().mailJobs.IsRunning(); });
    const wxString ofRows = english ? " of 12" : " из 12";
    // The bar, the caption and the menus each learn of the row by an event of
    // their own: the test waits until all of them have. The first message
    // goes through a scripted server, which a busy machine may start late.
    ASSERT_TRUE(PumpUntil(
        [&] {
          return window_->ProgressBar()->GetValue() >= 1 && window_->GetTitle().EndsWith(ofRows) &&
                 MenuEnabled(kCmdStop) && ToolEnabled(kToolStop) && !MenuEnabled(kCmdSend);
        },
        std::chrono::minutes(2)))
        << window_->GetTitle() << "; the server's transcript:\n"
        << held.TranscriptText();
    EXPECT_EQ(window_->ProgressBar()->GetRange(), kRows);
    EXPECT_TRUE(window_->GetTitle().StartsWith("long.vdx - Vellamora 1.4 — ")) << window_->GetTitle();
    EXPECT_TRUE(window_->GetTitle().EndsWith(ofRows)) << window_->GetTitle();
    // While it runs: Stop is offered and Send waits.
    EXPECT_TRUE(MenuEnabled(kCmdStop));
    EXPECT_TRUE(ToolEnabled(kToolStop));
    EXPECT_FALSE(MenuEnabled(kCmdSend));
    SaveScreenArea(std::string("send_progress_") + (english ? "en" : "ru") + ".png", ScreenRect(window_));

    // The second message is with the server, waiting for its answer: Stop, then the answer.
    // The bounds of a mail job's steps end a failure only: at a load of 27 on
    // two cores, a mailing of one message took more than 30 s to reach DATA.
    ASSERT_TRUE(PumpUntil([&] { return messagesTaken() == 2; }, std::chrono::minutes(2)))
        << ProgramAccount() << "the server's transcript:\n"
        << held.TranscriptText();
    Key(WXK_F6, wxMOD_NONE, [] { return App().project->StopRequested.load() == 1; });
    held.OpenGate("second");
    ASSERT_TRUE(PumpUntil([] { return !App().mailJobs.IsRunning(); }, std::chrono::minutes(2)))
        << ProgramAccount() << "the server's transcript:\n"
        << held.TranscriptText();
    EXPECT_EQ(messagesTaken(), 2) << "no row starts after Stop";
    ASSERT_TRUE(PumpUntil([&] { return home_->Notifications().Count() >= 1; }));
    const RecordedMessage notice = home_->Notifications().Messages().back();
    EXPECT_EQ(notice.caption, english ? L"Mailing stopped" : L"Рассылка остановлена");
    const std::wstring nextRow = english ? L"Next row of the table: " : L"Следующая строка таблицы: ";
    const auto at = notice.text.find(nextRow);
    ASSERT_NE(at, std::wstring::npos) << WideToUtf8(notice.text);
    // The row under way when Stop came was the second: the third comes next.
    const int next = std::stoi(notice.text.substr(at + nextRow.size()));
    EXPECT_EQ(next, 3);
    EXPECT_TRUE(notice.text.ends_with(std::wstring(english ? L" of " : L" из ") + L"12.")) << WideToUtf8(notice.text);
    const std::wstring sent = english ? L"Messages sent: " : L"Отправлено писем: ";
    ASSERT_NE(notice.text.find(sent), std::wstring::npos);
    EXPECT_EQ(std::stoi(notice.text.substr(notice.text.find(sent) + sent.size())), next - 1);

    // Ended: the caption and the bar are the window's own again, and Stop goes
    // (each by an event of its own).
    EXPECT_TRUE(PumpUntil([&] {
      return window_->GetTitle() == "long.vdx - Vellamora 1.4" && window_->ProgressBar()->GetValue() == 0 &&
             !MenuEnabled(kCmdStop) && MenuEnabled(kCmdSend);
    })) << window_->GetTitle()
        << " bar " << window_->ProgressBar()->GetValue();

    // The report panel speaks the interface language: the server, each
    // message that went, and the server left (the last line reaches the
    // panel through the window's event queue after the job has ended).
    wxListBox* report = window_->ReportList();
    ASSERT_NE(report, nullptr);
    const std::wstring left = english ? L"Disconnect server 127.0.0.1" : L"Отключение от сервера 127.0.0.1";
    ASSERT_TRUE(PumpUntil([&] {
      return report->GetCount() > 0 && report->GetString(report->GetCount() - 1).ToStdWstring() == left;
    })) << (report->GetCount() ? report->GetString(report->GetCount() - 1) : wxString("no line"));
    std::vector<std::wstring> lines;
    for (unsigned i = 0; i < report->GetCount(); ++i) lines.push_back(report->GetString(i).ToStdWstring());
    const std::wstring port = std::to_wstring(held.Port());
    EXPECT_EQ(lines.front(), english ? L"Connect to server 127.0.0.1 to port " + port
                                     : L"Подключение к серверу 127.0.0.1, порт " + port);
    const std::wstring first = english ? L"Sent to r0@example.test" : L"Отправлено: r0@example.test";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), first), 1) << WideToUtf8(first);
    SaveScreenArea(std::string("send_report_") + (english ? "en" : "ru") + ".png", ScreenRect(window_));
    StopAndMoveHome();
  }
}
