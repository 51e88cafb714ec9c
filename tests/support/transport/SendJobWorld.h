#pragma once
// What a send job runs against in the tests: a saved project with a recipient
// table (Name, EMail, City), options with the job logs on, a main window that
// answers the mailer-text request and can press Stop when a report line
// begins with a given text, and the test's own home.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "foundation/TextBuffers.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "foundation/OptionsData.h"
#include "support/peers/HttpPeer.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/JobNoticeWindow.h"
#include "transport/MailJob.h"
#include "transport/MailerTextExchange.h"
#include "transport/SendMailJob.h"

namespace vellamora::test {

// Keeps the end-of-job page the desktop would show.
class ReportPage : public JobNoticeWindow {
 public:
  ReportPage() { InstallJobNoticeWindow(this); }
  ~ReportPage() override { InstallJobNoticeWindow(nullptr); }
  void ShowBalloon(const std::wstring&, const std::wstring&) override {}
  bool ShowPage(const std::filesystem::path& page, const std::wstring&) override {
    text = ReadFileBytes(page);
    return true;
  }
  std::string text;
};

class StoppingWindowPort : public RecordingWindowPort {
 public:
  void AddReportLine(const std::wstring& line) override {
    RecordingWindowPort::AddReportLine(line);
    if (project && !stopAt.empty() && line.rfind(stopAt, 0) == 0) project->StopRequested.store(1);
    if (onLine) onLine(line);
  }
  CProject* project = nullptr;
  // Stop is pressed when a report line begins with this (never when empty).
  std::wstring stopAt;
  // Called on the job's thread with every report line, when set.
  std::function<void(const std::wstring&)> onLine;
};

struct SendJobWorld {
  TestHome home;
  StoppingWindowPort window;
  OptionsData options;
  CProject project;
  std::vector<std::wstring> columns{L"Name", L"EMail", L"City"};
  // What the job is handed to run the project's main script with.
  std::function<void(const std::wstring&)> runMainScript;
  // The language the job's boxes speak; none gives every text as "EMPTY".
  const CLanguageItem* language = nullptr;

  SendJobWorld() {
    window.project = &project;
    window.OnPost([](std::int32_t number, void*) {
      if (number == kMailerTextRequest) PostMailerTextReply(L"Vellamora 1.2.3.4");
    });
    options.LogsFolder = Utf8ToWide((home.Root() / "logs").string());
    options.UseSendCheckHistoryLog = true;
    for (const auto& column : columns) project.Recipients.AddColumn(column);
    project.ProjectPath = Utf8ToWide((home.Root() / "letters.vdx").string());
    project.Saved = 1;
    auto& settings = *project.SettingsRecord;
    settings.Name = L"Sender";
    settings.EMail = L"sender@example.test";
    settings.NameColumnIndex = 0;
    settings.EMailColumnIndex = 1;
    project.Subject = L"Hello {%!Name%}";
    project.MessageText = L"Dear {%!Name%} from {%!City%}";
  }

  // Failures go to the report panel as lines, and the end of the job shows its page.
  void ReportOnThePage() {
    options.ViewPanel = 1;
    options.UseMailReport = 1;
    options.TypeEndSendMessage = 2;
  }

  void UseServer(int port) {
    project.SettingsRecord->SmtpServer = L"localhost";
    project.SettingsRecord->SmtpPort = port;
  }
  // A port of 127.0.0.1 that refuses every connection while the world lives.
  void UseRefusingServer() {
    refusing = std::make_unique<RefusingPort>();
    project.SettingsRecord->SmtpServer = L"127.0.0.1";
    project.SettingsRecord->SmtpPort = refusing->Port();
  }
  std::unique_ptr<RefusingPort> refusing;

  void AddRow(const std::wstring& name, const std::wstring& email, const std::wstring& city = L"Tver") {
    const int row = project.Recipients.GetRowCount();
    project.Recipients.AddRow(-1);
    const std::wstring cells[] = {name, email, city};
    for (int column = 0; column < 3; ++column) {
      if (!cells[column].empty()) project.Recipients.SetCellText(row, column, CopyToTextBuffer<wchar_t>(cells[column]));
    }
  }
  // One row per address, named after its local part.
  void AddRows(const std::vector<std::wstring>& addresses) {
    for (const auto& address : addresses) AddRow(address.substr(0, address.find(L'@')), address);
  }

  int Run() {
    auto job = MakeMailJob(MailJob::kSendMode, project, &options, columns, window);
    job->runMainScript = runMainScript;
    job->currentLanguage = language;
    return SendMailJob(*job);
  }

  // The text of the job's first log file of a series ("send", "unsend"), empty when there is none.
  std::string Log(const std::string& series) const {
    const auto file = home.Root() / "logs" / (series + "1.log");
    return std::filesystem::exists(file) ? ReadFileBytes(file) : std::string();
  }

  // The number the end-of-job box gave as sent, or -1 when no such box came.
  int SentCountShown() {
    for (const auto& message : home.Notifications().Messages()) {
      if ((message.flags & kIconMask) != kIconInformation) continue;
      std::size_t digits = message.text.size();
      while (digits > 0 && std::iswdigit(message.text[digits - 1])) --digits;
      if (digits < message.text.size()) return std::stoi(message.text.substr(digits));
    }
    return -1;
  }

  int QueuePostsOf(std::int32_t number) const {
    const auto posts = window.QueuePosts();
    return static_cast<int>(
        std::count_if(posts.begin(), posts.end(), [&](const auto& post) { return post.number == number; }));
  }

  // The end steps ran once: progress cleared, the window told, the count shown.
  void ExpectEndSteps() {
    EXPECT_EQ(QueuePostsOf(kSendJobEndedMessage), 1);
    const auto states = window.ProgressStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), JobProgressState::kNone);
    EXPECT_GE(SentCountShown(), 0);
  }
};

}  // namespace vellamora::test
