// The receive job against a real Dovecot whose session ends where the user's
// did: at the first DELE, and in the middle of a message, the server killed
// there or stopped there. Each time the job
// fails and says how many messages are stored and that all stay on the
// server; the server deletes nothing; and the next receive stores each
// message once. With deletion off, receiving again (after Save and Open of
// the project) stores nothing twice. The servers take seconds to start, so
// one case walks the whole road.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CLanguageItem.h"
#include "foundation/OptionsData.h"
#include "platform/SocketWait.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "support/EndsWithin.h"
#include "support/peers/MailServers.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/CPop3Connection.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"
#include "support/transport/CuttingRelay.h"
#include "support/transport/ReceivedMessages.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

std::string SubjectOf(int batch, int number) {
  return "batch " + std::to_string(batch) + " message " + std::to_string(number);
}

// Delivers the messages straight into the Maildir, as the server's own
// delivery would, owned by the Maildir's owner.
void Deliver(const fs::path& maildir, int batch, int count) {
  struct stat owner {};
  ASSERT_EQ(::stat(maildir.c_str(), &owner), 0);
  for (int number = 1; number <= count; ++number) {
    const fs::path file =
        maildir / "new" / ("1700000000.B" + std::to_string(batch) + "N" + std::to_string(number) + ".relaytest");
    WriteFileBytes(file, "From: sender@example.test\nTo: user@example.test\nSubject: " + SubjectOf(batch, number) +
                             "\n\nThe text of " + SubjectOf(batch, number) + ".\n");
    ASSERT_EQ(::chown(file.c_str(), owner.st_uid, owner.st_gid), 0);
  }
}

std::size_t MessagesOnTheServer(const fs::path& maildir) {
  std::size_t count = 0;
  for (const char* part : {"new", "cur"})
    for (const auto& entry : fs::directory_iterator(maildir / part))
      if (entry.is_regular_file()) ++count;
  return count;
}

std::map<std::string, int> EachOnce(int batch, int count) {
  std::map<std::string, int> subjects;
  for (int number = 1; number <= count; ++number) subjects[SubjectOf(batch, number)] = 1;
  return subjects;
}

TEST(ReceiveJobLostSessions, EachMessageIsStoredOnceWhereverTheSessionWasLost) {
  TestHome home;
  MailServers servers(home.Root());
  const fs::path maildir = servers.Maildir();
  const int serverPort = servers.Port("POP3_PORT");
  constexpr int kCount = 120;
  CLanguageItem english;
  ASSERT_EQ(english.LoadLanguageFile(
                Utf8ToWide((fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / "english.xml").native())),
            1);
  OptionsData options;
  options.UseSendCheckHistoryLog = true;
  const fs::path logs = home.Root() / "logs";
  options.LogsFolder = Utf8ToWide(logs.native());

  auto project = std::make_unique<CProject>();
  project->ProjectPath = Utf8ToWide((home.Root() / "mail.vdx").native());
  CProjectSettings* settings = project->SettingsRecord.get();
  settings->Pop3Server = L"127.0.0.1";
  settings->Pop3Login = Utf8ToWide(servers.User());
  settings->Pop3Password = Utf8ToWide(servers.Password());
  struct Receive {
    int result = 0;
    std::size_t rows = 0;
    std::vector<std::wstring> boxes;  // the boxes this receive showed
  };
  // replyTimeout: the client's wait for each answer, 0 for its own.
  const auto receive = [&](const fs::path& inbox, bool deleting, int port, int replyTimeout = 0) {
    // A receive that sends again what failed would wait out the reply time for every message.
    const Deadline bound(std::chrono::minutes(3), "a receive on port " + std::to_string(port));
    settings->ReceiveMailFolder = Utf8ToWide(inbox.native());
    settings->DelMail = deleting ? 1 : 0;
    settings->Pop3Port = port;
    project->Saved = 1;
    const std::size_t boxesBefore = home.Notifications().Count();
    RecordingWindowPort window;
    CPop3Connection client;
    auto job = MakeMailJob(MailJob::kReceiveMode, *project, &options, {}, window);
    job->currentLanguage = &english;
    if (replyTimeout > 0) {
      client.SetReplyTimeout(replyTimeout);
      job->pop3 = &client;
    }
    Receive done;
    done.result = ReceiveMailJob(*job);
    done.rows = window.ReceivedRows().size();
    const auto boxes = home.Notifications().Messages();
    for (std::size_t i = boxesBefore; i < boxes.size(); ++i) done.boxes.push_back(boxes[i].text);
    return done;
  };
  const auto logsHold = [&](const std::wstring& text) {
    const std::string bytes = WideToUtf8(text);
    for (const auto& entry : fs::directory_iterator(logs))
      if (entry.path().filename().string().starts_with("uncheck") &&
          ReadFileBytes(entry.path()).find(bytes) != std::string::npos)
        return true;
    return false;
  };
  const std::wstring all = std::to_wstring(kCount);

  // Deletion off: the second receive, by the project saved and opened
  // again, stores nothing the first one stored.
  ASSERT_NO_FATAL_FAILURE(Deliver(maildir, 1, kCount));
  const fs::path kept = home.Root() / "kept";
  {
    const Receive first = receive(kept, false, serverPort);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.rows, static_cast<std::size_t>(kCount));
    project->Saved = 0;
    ASSERT_EQ(project->SaveProject(project->ProjectPath), 1) << WideToUtf8(project->ErrorText);
    auto opened = std::make_unique<CProject>();
    ASSERT_EQ(opened->OpenProject(Utf8ToWide((home.Root() / "mail.vdx").native())), 1) << WideToUtf8(opened->ErrorText);
    project = std::move(opened);
    settings = project->SettingsRecord.get();
    const Receive again = receive(kept, false, serverPort);
    EXPECT_EQ(again.result, 1);
    EXPECT_EQ(again.rows, 0u);
    EXPECT_TRUE(again.boxes.empty());
    EXPECT_EQ(StoredSubjects(kept), EachOnce(1, kCount));
    EXPECT_EQ(MessagesOnTheServer(maildir), static_cast<std::size_t>(kCount));
  }

  // Deletion on, the session lost at the first DELE or inside the 40th
  // message, the server killed there or stopped there (the client then
  // hears nothing until its reply time-out): a failure that says how many
  // are stored and that all stay, and the server deleted nothing; the next
  // receive stores only the others, and deletes them all.
  struct Case {
    const char* name;
    CuttingRelay::Cut cut;
    int storedBeforeTheCut;
  };
  const Case cases[] = {
      {"killed at the first DELE", {"DELE ", 1, -1, false}, kCount},
      {"stopped at the first DELE", {"DELE ", 1, -1, true}, kCount},
      {"killed inside the 40th message", {"RETR ", 40, 30, false}, 39},
      {"stopped inside the 40th message", {"RETR ", 40, 30, true}, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case takes the messages the receives above left on the server.
    const int batch = static_cast<int>(&c - cases) + 1;
    if (batch > 1) {
      ASSERT_NO_FATAL_FAILURE(Deliver(maildir, batch, kCount));
    }
    const fs::path inbox = home.Root() / ("inbox" + std::to_string(batch));
    CuttingRelay relay(serverPort, {c.cut});
    // Long enough for any answer of a loaded server; a stopped one is given up on after it.
    const Receive cut = receive(inbox, true, relay.Port(), 10000);
    EXPECT_TRUE(relay.HasCut());
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.rows, static_cast<std::size_t>(c.storedBeforeTheCut));
    const std::wstring says = L"The connection to the POP3 server was lost: " + std::to_wstring(c.storedBeforeTheCut) +
                              L" of the " + all + L" messages are stored, and all " + all + L" stay on the server.";
    EXPECT_EQ(cut.boxes, std::vector<std::wstring>{says});
    EXPECT_TRUE(logsHold(says));
    EXPECT_EQ(MessagesOnTheServer(maildir), static_cast<std::size_t>(kCount));
    const Receive next = receive(inbox, true, relay.Port());
    EXPECT_EQ(next.result, 1);
    EXPECT_EQ(next.rows, static_cast<std::size_t>(kCount - c.storedBeforeTheCut));
    EXPECT_TRUE(next.boxes.empty());
    EXPECT_EQ(StoredSubjects(inbox), EachOnce(batch, kCount));
    EXPECT_EQ(MessagesOnTheServer(maildir), 0u);
  }

  // Lost twice in turn, inside the 40th message and then inside the 80th:
  // each time the box counts every message the folder holds, those stored
  // by an earlier receive too, and the next receive stores only the rest.
  {
    SCOPED_TRACE("lost twice in turn");
    const int batch = static_cast<int>(std::size(cases)) + 1;
    ASSERT_NO_FATAL_FAILURE(Deliver(maildir, batch, kCount));
    const fs::path inbox = home.Root() / "inbox-twice";
    struct Loss {
      int retrieval;  // the RETR the session is lost in; the second receive fetches none of the first 39 again
      int stored;
    };
    const Loss losses[] = {{40, 39}, {41, 79}};
    CuttingRelay relay(serverPort,
                       {{"RETR ", losses[0].retrieval, 30, false}, {"RETR ", losses[1].retrieval, 30, false}});
    for (const Loss loss : losses) {
      const Receive cut = receive(inbox, true, relay.Port(), 10000);
      EXPECT_EQ(cut.result, 0);
      const std::wstring says = L"The connection to the POP3 server was lost: " + std::to_wstring(loss.stored) +
                                L" of the " + all + L" messages are stored, and all " + all + L" stay on the server.";
      EXPECT_EQ(cut.boxes, std::vector<std::wstring>{says});
      EXPECT_EQ(MessagesOnTheServer(maildir), static_cast<std::size_t>(kCount));
    }
    EXPECT_TRUE(relay.HasCut());
    const Receive next = receive(inbox, true, relay.Port());
    EXPECT_EQ(next.result, 1);
    EXPECT_EQ(next.rows, static_cast<std::size_t>(kCount - 79));
    EXPECT_EQ(StoredSubjects(inbox), EachOnce(batch, kCount));
    EXPECT_EQ(MessagesOnTheServer(maildir), 0u);
  }
}

}  // namespace
}  // namespace vellamora::test
