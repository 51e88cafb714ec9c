// A receive killed while it writes a large message, and the receive after
// it, with deletion on and off: the receiving tab and the filtering never
// meet a part of a message, and once the next receive has run the folder
// holds each message once, whole, and nothing the killed one left. So with a
// receive killed while it writes the record of received ids anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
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
#include "support/ChildProcess.h"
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

// The size a file may reach in the killed receive: the large message's
// writing is cut off there.
constexpr unsigned long long kFileLimit = 3 << 20;

// A message of about 30 MB: an attachment's lines after the order line.
std::string LargeMessage() {
  const std::string line = std::string(76, 'Q') + "\r\n";
  std::string body = "Order: 2\r\n";
  body.reserve(30u << 20);
  while (body.size() < (30u << 20)) body += line;
  return Message("bob@example.test", "two", body);
}

// What each message file of a folder holds (the program's own files, with a
// leading dot, are no messages): the number of the message it is whole, or
// its size when it is none, so that a failure prints no megabytes.
std::multiset<std::string> MessageFiles(const fs::path& folder, const std::vector<std::string>& served) {
  std::multiset<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with('.')) continue;
    const std::string text = ReadFileBytes(entry.path());
    const auto found = std::find(served.begin(), served.end(), text);
    files.insert(found == served.end() ? "no whole message, " + std::to_string(text.size()) + " bytes"
                                       : "message " + std::to_string(found - served.begin() + 1));
  }
  return files;
}
// The hidden files that writes cut off leave.
std::vector<std::string> CutOffWrites(const fs::path& folder) {
  static const std::regex form(R"(\..+\.new-[A-Za-z0-9]{6})");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (std::regex_match(entry.path().filename().string(), form)) names.push_back(entry.path().filename().string());
  return names;
}

// A project receiving from the scripted server into root/inbox, and its receive.
struct Receiving {
  Receiving(const fs::path& root, int port, bool deleting) {
    project.ProjectPath = Utf8ToWide((root / "mail.vdx").native());
    project.Saved = 1;
    CProjectSettings& settings = *project.SettingsRecord;
    settings.Pop3Server = L"127.0.0.1";
    settings.Pop3Port = port;
    settings.Pop3Login = L"desk";
    settings.Pop3Password = L"secret";
    settings.DelMail = deleting ? 1 : 0;
    settings.ReceiveMailFolder = Utf8ToWide((root / "inbox").native());
  }
  int Receive() {
    RecordingWindowPort window;
    auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
    return ReceiveMailJob(*job);
  }
  CProject project;
  OptionsData options;
};

// A stored file is the message as the server served it, its last line ended.
std::vector<std::string> AsServed(const std::vector<std::string>& messages) {
  std::vector<std::string> served;
  for (const auto& message : messages) served.push_back(message.ends_with("\r\n") ? message : message + "\r\n");
  return served;
}

// The messages the server deleted for good.
std::set<std::string> Deletions(const FakePop3Server& server) {
  std::set<std::string> deleted;
  for (const auto& line : server.Transcript())
    if (line.starts_with("<deleted ")) deleted.insert(line);
  return deleted;
}

TEST(ReceivedMailKilled, AMessageWhoseWritingWasKilledIsNeverSeenCutOffAndComesWholeNextTime) {
  const std::vector<std::string> messages = {Message("ann@example.test", "one", "Order: 1\r\n"), LargeMessage(),
                                             Message("cat@example.test", "three", "Order: 3\r\n")};
  const std::vector<std::string> served = AsServed(messages);
  for (const bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "deletion on" : "deletion off");
    TestHome home;
    FakePop3Server server(home.Root() / "pop3",
                          "{\"messages\": " + MessagesJson(messages) + ", \"keep_deletions\": true}");
    const fs::path inbox = home.Root() / "inbox", made = home.Root() / "made";
    fs::create_directories(made);
    Receiving receiving(home.Root(), server.Port(), deleting);
    CProject& project = receiving.project;
    OptionsData& options = receiving.options;
    CProjectSettings& settings = *project.SettingsRecord;
    settings.FilteredMailFolder = Utf8ToWide((home.Root() / "filtered").native());
    settings.CreateFiles = 1;
    settings.CreateFilesRules->outputPathPattern = Utf8ToWide((made / "order-*.txt").native());
    settings.CreateFilesRules->templateText = L"Order {%#n%}";
    AddTitleRule(*settings.CreateFilesRules, L"n", L"Order");

    // The receive in a child process, killed the moment its writing of the
    // large message crosses the file size limit.
    ASSERT_TRUE(RunKilledAtFileSize([&] { receiving.Receive(); }, kFileLimit, 300000));

    // The receiving tab lists the first message alone: the second was never whole.
    EXPECT_EQ(Subjects(ListStoredMail(inbox)), (std::map<std::wstring, int>{{L"one", 1}}));
    EXPECT_EQ(MessageFiles(inbox, served), (std::multiset<std::string>{"message 1"}));
    EXPECT_EQ(CutOffWrites(inbox).size(), 1u);

    // Received again: each message once, whole; the cut-off write is gone.
    EXPECT_EQ(receiving.Receive(), 1);
    EXPECT_EQ(MessageFiles(inbox, served), (std::multiset<std::string>{"message 1", "message 2", "message 3"}));
    EXPECT_TRUE(CutOffWrites(inbox).empty());
    EXPECT_EQ(Subjects(ListStoredMail(inbox)), (std::map<std::wstring, int>{{L"one", 1}, {L"two", 1}, {L"three", 1}}));
    const std::set<std::string> all = {"<deleted uid-1>", "<deleted uid-2>", "<deleted uid-3>"};
    EXPECT_EQ(Deletions(server), deleting ? all : std::set<std::string>());

    // The filtering takes each message once.
    RecordingWindowPort window;
    auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
    MailFilterOutcome outcome;
    EXPECT_EQ(MailFilterWorker(*job, &outcome), 1);
    EXPECT_EQ(outcome.handled, 3);
    std::multiset<std::string> orders;
    for (const auto& entry : fs::directory_iterator(made)) orders.insert(ReadFileBytes(entry.path()));
    EXPECT_EQ(orders, (std::multiset<std::string>{"Order 1", "Order 2", "Order 3"}));
  }
}

// The record of received ids written anew by a receive killed halfway (its
// copy past the file size limit), then a receive that goes on: the copy the
// killed one left is removed, the other mailboxes' lines stay as they were,
// and every message is on the server or in the folder, once. With deletion on
// the rewrite drops the ids of the messages deleted; with it off, an id the
// server no longer lists.
TEST(ReceivedMailKilled, ARewriteOfTheRecordKilledHalfwayLeavesNoCopyAndLosesNoMessage) {
  const std::vector<std::string> messages = {Message("ann@example.test", "one", "Order: 1\r\n"),
                                             Message("bob@example.test", "two", "Order: 2\r\n"),
                                             Message("cat@example.test", "three", "Order: 3\r\n")};
  const std::vector<std::string> served = AsServed(messages);
  for (const bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "deletion on" : "deletion off");
    TestHome home;
    FakePop3Server server(home.Root() / "pop3",
                          "{\"messages\": " + MessagesJson(messages) + ", \"keep_deletions\": true}");
    const fs::path inbox = home.Root() / "inbox";
    Receiving receiving(home.Root(), server.Port(), false);

    // Stored once, noted in the record.
    ASSERT_EQ(receiving.Receive(), 1);
    ASSERT_EQ(MessageFiles(inbox, served), (std::multiset<std::string>{"message 1", "message 2", "message 3"}));
    // Another mailbox's many lines make the rewrite long; with deletion off,
    // an id of this mailbox that the server no longer lists is to be dropped.
    const fs::path record = inbox / ".received-ids";
    std::string others;
    for (int i = 0; others.size() < (8u << 20); ++i)
      others += "other-" + std::to_string(i) + "\tmail.example.test\t995\tsomeone\t" + std::to_string(1000 + i) + "\n";
    std::string kept = ReadFileBytes(record) + others;
    if (!deleting) kept += "gone-id\t127.0.0.1\t" + std::to_string(server.Port()) + "\tdesk\t42\n";
    WriteFileBytes(record, kept);
    receiving.project.SettingsRecord->DelMail = deleting ? 1 : 0;

    // Killed the moment the record's copy crosses half the record's size: no
    // id is added before the rewrite (all three are stored already), so the
    // copy is the one file that reaches the limit.
    ASSERT_TRUE(RunKilledAtFileSize([&] { receiving.Receive(); }, kept.size() / 2, 300000));
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(inbox))
      if (entry.path().filename().string().starts_with(".received-ids.")) copies.push_back(entry.path().string());
    ASSERT_EQ(copies.size(), 1u) << "the killed receive was not writing the record anew";
    EXPECT_EQ(ReadFileBytes(record), kept);

    // Received again: the copy is gone, the messages are each in the folder
    // once, and with deletion on the server deleted them.
    EXPECT_EQ(receiving.Receive(), 1);
    for (const auto& entry : fs::directory_iterator(inbox)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == ".received-ids" || !name.starts_with('.')) << name;
    }
    EXPECT_EQ(MessageFiles(inbox, served), (std::multiset<std::string>{"message 1", "message 2", "message 3"}));
    const std::set<std::string> all = {"<deleted uid-1>", "<deleted uid-2>", "<deleted uid-3>"};
    EXPECT_EQ(Deletions(server), deleting ? all : std::set<std::string>());
    // The other mailbox's lines are as they were; this mailbox's stale id is gone.
    const std::string after = ReadFileBytes(record);
    EXPECT_NE(after.find(others), std::string::npos);
    EXPECT_EQ(after.find("gone-id"), std::string::npos);
  }
}

}  // namespace
}  // namespace vellamora::test
