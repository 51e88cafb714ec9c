// Mail left on the server (deletion off) and received again, as the other
// users of the stored mail see it: the receiving tab lists each message once
// and never the program's record of what it stored; the filtering job moves
// each once into its outputs; a message already filtered away is not stored
// again, and only a message new on the server comes in.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/OptionsData.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "project/RuleSet.h"
#include "rules/MailFilterJob.h"
#include "shell/StoredMailLists.h"
#include "transport/StoredMessages.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "support/shell/StoredMailSubjects.h"
#include "support/peers/MailServers.h"
#include "support/rules/MailFilterRules.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

std::string MessagesJson(const std::vector<std::string>& messages) {
  std::string json = "[";
  for (std::size_t i = 0; i < messages.size(); ++i) json += (i ? "," : "") + JsonString(messages[i]);
  return json + "]";
}

// What the files of a folder hold.
std::multiset<std::string> Contents(const fs::path& folder) {
  std::multiset<std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder)) contents.insert(ReadFileBytes(entry.path()));
  return contents;
}

TEST(ReceivedMailOnce, ListsAndFilterOutputsHoldEachMessageOnceOverManyReceives) {
  TestHome home;
  const std::vector<std::string> first = {Message("ann@example.test", "one", "Order: 1\r\n"),
                                          Message("bob@example.test", "two", "Order: 2\r\n"),
                                          Message("cat@example.test", "three", "Order: 3\r\n")};
  std::vector<std::string> later = first;
  later.push_back(Message("dan@example.test", "four", "Order: 4\r\n"));
  // Three connections serve the three messages; the fourth one serves a new one as well.
  FakePop3Server server(home.Root() / "pop3",
                        "{\"messages\": " + MessagesJson(first) +
                            ", \"connections\": [{}, {}, {}, {\"messages\": " + MessagesJson(later) + "}]}");
  const fs::path inbox = home.Root() / "inbox", filtered = home.Root() / "filtered", made = home.Root() / "made";
  fs::create_directories(made);
  CProject project;
  project.ProjectPath = Utf8ToWide((home.Root() / "mail.vdx").native());
  project.Saved = 1;
  CProjectSettings& settings = *project.SettingsRecord;
  settings.Pop3Server = L"127.0.0.1";
  settings.Pop3Port = server.Port();
  settings.Pop3Login = L"desk";
  settings.Pop3Password = L"secret";
  settings.DelMail = 0;
  settings.ReceiveMailFolder = Utf8ToWide(inbox.native());
  settings.FilteredMailFolder = Utf8ToWide(filtered.native());
  settings.CreateFiles = 1;
  settings.CreateFilesRules->outputPathPattern = Utf8ToWide((made / "order-*.txt").native());
  settings.CreateFilesRules->templateText = L"Order {%#n%}";
  AddTitleRule(*settings.CreateFilesRules, L"n", L"Order");
  OptionsData options;
  const auto receive = [&] {
    RecordingWindowPort window;
    auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
    EXPECT_EQ(ReceiveMailJob(*job), 1);
    return window.ReceivedRows().size();
  };
  const auto filter = [&] {
    RecordingWindowPort window;
    auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
    MailFilterOutcome outcome;
    EXPECT_EQ(MailFilterWorker(*job, &outcome), 1);
    return outcome.handled;
  };
  const std::map<std::wstring, int> three = {{L"one", 1}, {L"two", 1}, {L"three", 1}};

  // Received twice: the receiving tab lists each message once.
  EXPECT_EQ(receive(), 3u);
  EXPECT_EQ(receive(), 0u);
  EXPECT_EQ(Subjects(ListStoredMail(StoredMailFolder(settings))), three);

  // Filtered: each message once into the outputs, then received again: none comes back.
  EXPECT_EQ(filter(), 3);
  EXPECT_EQ(receive(), 0u);
  EXPECT_TRUE(ListStoredMail(StoredMailFolder(settings)).rows.empty());
  EXPECT_EQ(filter(), 0);
  EXPECT_EQ(Subjects(ListStoredMail(FilteredMailFolder(settings))), three);
  EXPECT_EQ(Contents(made), (std::multiset<std::string>{"Order 1", "Order 2", "Order 3"}));

  // A new message on the server is the only one stored, and filtered, next time.
  EXPECT_EQ(receive(), 1u);
  EXPECT_EQ(Subjects(ListStoredMail(StoredMailFolder(settings))), (std::map<std::wstring, int>{{L"four", 1}}));
  EXPECT_EQ(filter(), 1);
  EXPECT_TRUE(ListStoredMail(StoredMailFolder(settings)).rows.empty());
  EXPECT_EQ(Subjects(ListStoredMail(FilteredMailFolder(settings))),
            (std::map<std::wstring, int>{{L"one", 1}, {L"two", 1}, {L"three", 1}, {L"four", 1}}));
}

}  // namespace
}  // namespace vellamora::test
