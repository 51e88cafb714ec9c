// The receive job, told to delete what it fetched, against a server that
// hangs up after each command in turn and on a disk that cannot take a
// message: nothing leaves the server unless it is whole on the disk, and
// every stored file is a whole message.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "foundation/OptionsData.h"
#include "support/ChildProcess.h"
#include "support/peers/MailServers.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

std::string Message(int number, std::size_t bodyBytes) {
  return "From: sender" + std::to_string(number) + "@example.test\r\nSubject: message " + std::to_string(number) +
         "\r\n\r\n" + std::string(bodyBytes, static_cast<char>('a' + number));
}

TEST(ReceiveJobFaults, NothingLeavesTheServerThatIsNotWholeOnTheDisk) {
  // The second message is larger than a file may grow under the limit of the
  // last case; the third carries a NUL byte, which is mail like any other.
  const std::vector<std::string> messages = {Message(1, 300), Message(2, 20000),
                                             Message(3, 300) + std::string(1, '\0') + "after the NUL"};
  std::string list = "[";
  for (std::size_t i = 0; i < messages.size(); ++i) list += (i ? ", " : "") + JsonString(messages[i]);
  list += "]";
  struct Case {
    const char* name;
    std::string faults;  // more keys of the script
    bool smallFiles;     // the job runs where no file may grow past 8 KiB
  };
  const std::vector<Case> cases = {
      {"hang-up after USER", R"("replies": {"USER": ["close"]})", false},
      {"hang-up after PASS", R"("replies": {"PASS": ["close"]})", false},
      {"hang-up after STAT", R"("replies": {"STAT": ["close"]})", false},
      {"hang-up after LIST", R"("replies": {"LIST": ["close"]})", false},
      {"hang-up after the second RETR",
       R"("replies": {"RETR": [)" + JsonString("+OK\r\n" + messages[0] + "\r\n.") + R"(, "close"]})", false},
      {"hang-up inside the first message", R"("drop_in_retr_after": 100)", false},
      {"hang-up after the second DELE", R"("replies": {"DELE": ["+OK", "close"]})", false},
      {"hang-up after QUIT", R"("replies": {"QUIT": ["close"]})", false},
      {"a disk that cannot take the second message", R"("replies": {})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHome home;
    const fs::path inbox = home.Root() / "inbox";
    FakePop3Server server(home.Root() / "pop3", "{\"messages\": " + list + ", " + c.faults + "}");
    CProject project;
    project.ProjectPath = Utf8ToWide((home.Root() / "project.vlm").native());
    project.Saved = 1;
    CProjectSettings& settings = *project.SettingsRecord;
    settings.Pop3Server = L"127.0.0.1";
    settings.Pop3Port = server.Port();
    settings.Pop3Login = L"user";
    settings.Pop3Password = L"secret";
    settings.ReceiveMailFolder = Utf8ToWide(inbox.native());
    settings.DelMail = 1;
    OptionsData options;
    RecordingWindowPort window;
    const auto run = [&] {
      auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
      return ReceiveMailJob(*job);
    };
    if (c.smallFiles) {
      // In a child of its own, so that the limit binds nothing else of the test.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(run() == 1 ? 0 : 1);
      }
      int status = 0;
      ASSERT_TRUE(WaitFor(child, 60000, &status));
      EXPECT_TRUE(WIFEXITED(status)) << status;
    } else {
      run();
    }

    // What the server has deleted for good, by message number.
    std::vector<int> deleted;
    for (const auto& line : server.Transcript())
      if (line.rfind("<deleted uid-", 0) == 0) deleted.push_back(std::stoi(line.substr(13)));
    // The stored messages; a hidden file is the program's record of what it stored.
    std::vector<std::string> stored;
    if (fs::is_directory(inbox))
      for (const auto& entry : fs::directory_iterator(inbox))
        if (!entry.path().filename().string().starts_with('.')) stored.push_back(ReadFileBytes(entry.path()));
    // A stored file is the message as the server served it: the server ends its last line.
    std::vector<std::string> served;
    for (const auto& message : messages) served.push_back(message + "\r\n");
    for (const auto& text : stored) {
      const bool whole = std::find(served.begin(), served.end(), text) != served.end();
      EXPECT_TRUE(whole) << "a stored file is no whole message: " << text.substr(0, 60);
    }
    for (int number : deleted) {
      SCOPED_TRACE(number);
      EXPECT_NE(std::find(stored.begin(), stored.end(), served[number - 1]), stored.end())
          << "deleted on the server but not on the disk";
    }
    if (c.smallFiles) {
      // The disk's refusal costs only the message it fell on.
      EXPECT_EQ(deleted, (std::vector<int>{1, 3}));
    }
  }
}

}  // namespace
}  // namespace vellamora::test
