// The record of the messages received before (UIDL ids in the receive
// folder) decides which messages are not fetched again and may be deleted
// without being fetched. Against a real Dovecot and a scripted server whose
// deletions last: two mailboxes on one host, on two ports, received into one
// folder; ids that differ only in blanks, tabs or bytes a code page would
// lose, and ids the listing repeats; a record that cannot be read or written,
// and one of any size. After every receive, each message is in the folder
// once, or still on its server, and never stored twice.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/CLanguageItem.h"
#include "foundation/CodePages.h"
#include "foundation/OptionsData.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "support/ChildProcess.h"
#include "support/peers/MailServers.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/CPop3Connection.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"
#include "transport/StoredMessageIds.h"
#include "support/transport/ReceivedMessages.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

std::string MessageText(const std::string& subject) {
  return "From: sender@example.test\r\nTo: user@example.test\r\nSubject: " + subject + "\r\n\r\nThe text of " +
         subject + ".\r\n";
}

// A mailbox a test receives from: its messages by subject, and which are still on the server.
class TestMailbox {
 public:
  virtual ~TestMailbox() = default;
  virtual int Port() const = 0;
  virtual std::wstring Login() const = 0;
  virtual std::wstring Password() const = 0;
  virtual std::set<std::string> OnTheServer() const = 0;
  // Another mail program takes the first message off the server.
  virtual void DeleteTheFirstElsewhere() = 0;
  const std::vector<std::string>& Subjects() const { return subjects_; }

 protected:
  std::vector<std::string> subjects_;
};

// The scripted server, its deletions lasting from one connection to the next.
class ScriptedMailbox : public TestMailbox {
 public:
  // With firstSeen, the first connection finds only that many of the
  // messages: the others come to the mailbox after it.
  ScriptedMailbox(const fs::path& folder, const std::string& name, const std::vector<std::string>& uids,
                  std::size_t firstSeen = 0) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < uids.size(); ++i) {
      subjects_.push_back(name + " " + std::to_string(i + 1));
      texts.push_back(MessageText(subjects_.back()));
    }
    std::string uidList = "[";
    for (std::size_t i = 0; i < uids.size(); ++i) uidList += (i ? "," : "") + JsonString(uids[i]);
    uidList += "]";
    std::string script =
        "{\"messages\": " + MessagesJson(texts) + ", \"uids\": " + uidList + ", \"keep_deletions\": true";
    if (firstSeen > 0)
      script += ", \"connections\": [{\"messages\": " +
                MessagesJson(std::vector<std::string>(texts.begin(), texts.begin() + firstSeen)) + "}]";
    server_ = std::make_unique<FakePop3Server>(folder, script + "}");
  }
  int Port() const override { return server_->Port(); }
  std::wstring Login() const override { return L"user"; }
  std::wstring Password() const override { return L"secret"; }
  std::set<std::string> OnTheServer() const override {
    std::set<std::string> left(subjects_.begin(), subjects_.end());
    for (const auto& line : server_->Transcript())
      if (line.rfind("<deleted uid-", 0) == 0) left.erase(subjects_.at(std::stoul(line.substr(13)) - 1));
    return left;
  }
  void DeleteTheFirstElsewhere() override {
    CPop3Connection other;
    ASSERT_EQ(other.ConnectAndLogin(L"127.0.0.1", Login(), Password(), Port(), CPop3Connection::kPlain), 1);
    EXPECT_EQ(other.DeleteMessage(1), 1);
    EXPECT_EQ(other.Quit(), 1);
  }
  // The commands the client sent, marks left out.
  std::vector<std::string> Commands() const {
    std::vector<std::string> lines;
    for (const auto& line : server_->Transcript())
      if (line.rfind("<", 0) != 0) lines.push_back(line);
    return lines;
  }

 private:
  std::unique_ptr<FakePop3Server> server_;
};

// A Dovecot of its own. Every such mailbox of a test starts with the same
// UIDVALIDITY, so that two servers number their ids alike, as two servers
// of one make, or a server set up twice, can.
class DovecotMailbox : public TestMailbox {
  // The folder, in a test folder the daemons' own users may pass through.
  static const fs::path& PassableFrom(const fs::path& folder) {
    fs::permissions(folder.parent_path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    return folder;
  }

 public:
  DovecotMailbox(const fs::path& folder, const std::string& name, int count) : servers_(PassableFrom(folder)) {
    const fs::path maildir = servers_.Maildir();
    struct stat owner {};
    EXPECT_EQ(::stat(maildir.c_str(), &owner), 0);
    const auto ownedByTheMailbox = [&](const fs::path& file) {
      EXPECT_EQ(::chown(file.c_str(), owner.st_uid, owner.st_gid), 0);
    };
    WriteFileBytes(maildir / "dovecot-uidlist", "3 V1700000000 N1\n");
    ownedByTheMailbox(maildir / "dovecot-uidlist");
    for (int number = 1; number <= count; ++number) {
      subjects_.push_back(name + " " + std::to_string(number));
      const fs::path file = maildir / "new" / ("1700000000.M" + std::to_string(number) + "P1.recordtest");
      WriteFileBytes(file, MessageText(subjects_.back()));
      ownedByTheMailbox(file);
    }
  }
  int Port() const override { return servers_.Port("POP3_PORT"); }
  std::wstring Login() const override { return Utf8ToWide(servers_.User()); }
  std::wstring Password() const override { return Utf8ToWide(servers_.Password()); }
  std::set<std::string> OnTheServer() const override {
    std::set<std::string> left;
    for (const char* part : {"new", "cur"}) {
      for (const auto& [subject, count] : StoredSubjects(servers_.Maildir() / part)) {
        EXPECT_EQ(count, 1) << subject;
        left.insert(subject);
      }
    }
    return left;
  }
  void DeleteTheFirstElsewhere() override {
    std::vector<fs::path> files;
    for (const char* part : {"new", "cur"})
      for (const auto& entry : fs::directory_iterator(servers_.Maildir() / part)) files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    fs::remove(*std::min_element(files.begin(), files.end()));
  }

 private:
  MailServers servers_;
};

struct Received {
  int result = 0;
  std::size_t rows = 0;
  std::vector<RecordedMessage> boxes;
};

// Receives from the mailbox into the folder, as a project set up for it would.
class Receiver {
 public:
  Receiver() {
    project_.ProjectPath = Utf8ToWide((home_.Root() / "project.vdx").native());
    options_.UseSendCheckHistoryLog = true;
    options_.LogsFolder = Utf8ToWide(Logs().native());
  }

  TestHome& Home() { return home_; }
  fs::path Logs() const { return home_.Root() / "logs"; }
  void UseLanguage(const char* file) {
    language_ = std::make_unique<CLanguageItem>();
    ASSERT_EQ(language_->LoadLanguageFile(
                  Utf8ToWide((fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / file).native())),
              1);
  }

  Received Receive(const TestMailbox& mailbox, const fs::path& folder, bool deleting) {
    CProjectSettings& settings = *project_.SettingsRecord;
    settings.Pop3Server = L"127.0.0.1";
    settings.Pop3Port = mailbox.Port();
    settings.Pop3Login = mailbox.Login();
    settings.Pop3Password = mailbox.Password();
    settings.ReceiveMailFolder = Utf8ToWide(folder.native());
    settings.DelMail = deleting ? 1 : 0;
    project_.Saved = 1;
    const std::size_t boxesBefore = home_.Notifications().Count();
    RecordingWindowPort window;
    auto job = MakeMailJob(MailJob::kReceiveMode, project_, &options_, {}, window);
    job->currentLanguage = language_.get();
    Received done;
    done.result = ReceiveMailJob(*job);
    done.rows = window.ReceivedRows().size();
    const auto boxes = home_.Notifications().Messages();
    done.boxes.assign(boxes.begin() + static_cast<std::ptrdiff_t>(boxesBefore), boxes.end());
    return done;
  }

  // Whether one of the job logs of failures (in the ANSI code page) holds the text.
  bool LogsHold(const std::wstring& text) const {
    if (!fs::is_directory(Logs())) return false;
    for (const auto& entry : fs::directory_iterator(Logs())) {
      std::wstring log;
      if (entry.path().filename().string().starts_with("uncheck") &&
          CodePageToWide(ReadFileBytes(entry.path()), GetAnsiCodePage(), log) && log.find(text) != std::wstring::npos)
        return true;
    }
    return false;
  }

 private:
  TestHome home_;
  CProject project_;
  OptionsData options_;
  std::unique_ptr<CLanguageItem> language_;
};

// Each message of the mailboxes is in the folder at most once, and one that
// has left its server is there.
void ExpectEachMessageOnceSomewhere(const fs::path& folder, const std::vector<const TestMailbox*>& mailboxes) {
  const std::map<std::string, int> stored = StoredSubjects(folder);
  for (const TestMailbox* mailbox : mailboxes) {
    const std::set<std::string> left = mailbox->OnTheServer();
    for (const std::string& subject : mailbox->Subjects()) {
      const auto found = stored.find(subject);
      const int copies = found == stored.end() ? 0 : found->second;
      EXPECT_LE(copies, 1) << subject << " is stored twice";
      if (!left.count(subject)) {
        EXPECT_EQ(copies, 1) << subject << " left the server but is not in the folder";
      }
    }
  }
}

enum class ServerKind { kScripted, kDovecot };

std::unique_ptr<TestMailbox> MakeMailbox(ServerKind kind, const fs::path& folder, const std::string& name) {
  if (kind == ServerKind::kDovecot) return std::make_unique<DovecotMailbox>(folder, name, 3);
  return std::make_unique<ScriptedMailbox>(folder, name, std::vector<std::string>{"1", "2", "3"});
}

class TwoMailboxesOnOneHost : public ::testing::TestWithParam<ServerKind> {};

// Both servers number their ids alike, and the login is the same: only the
// port tells the mailboxes apart. What one project stored from the first is
// no reason to delete anything of the second, and neither's receive makes
// the other store again what it stored.
TEST_P(TwoMailboxesOnOneHost, NeitherTakesTheOthersMessagesForItsOwn) {
  Receiver receiver;
  const fs::path root = receiver.Home().Root();
  {
    SCOPED_TRACE("the first kept on its server, the second deleted from its");
    const fs::path folder = root / "shared1";
    auto first = MakeMailbox(GetParam(), root / "first1", "first");
    auto second = MakeMailbox(GetParam(), root / "second1", "second");
    const Received kept = receiver.Receive(*first, folder, false);
    EXPECT_EQ(kept.result, 1);
    EXPECT_EQ(kept.rows, 3u);
    const Received deleted = receiver.Receive(*second, folder, true);
    EXPECT_EQ(deleted.result, 1);
    EXPECT_EQ(deleted.rows, 3u);
    EXPECT_TRUE(deleted.boxes.empty());
    EXPECT_TRUE(second->OnTheServer().empty());
    ExpectEachMessageOnceSomewhere(folder, {first.get(), second.get()});
    EXPECT_EQ(StoredSubjects(folder).size(), 6u);
  }
  {
    SCOPED_TRACE("both kept on their servers, received in turn");
    const fs::path folder = root / "shared2";
    auto first = MakeMailbox(GetParam(), root / "first2", "first");
    auto second = MakeMailbox(GetParam(), root / "second2", "second");
    const std::size_t expectedRows[] = {3, 3, 0, 0};
    for (int turn = 0; turn < 4; ++turn) {
      SCOPED_TRACE(turn);
      const Received received = receiver.Receive(turn % 2 ? *second : *first, folder, false);
      EXPECT_EQ(received.result, 1);
      EXPECT_EQ(received.rows, expectedRows[turn]);
      ExpectEachMessageOnceSomewhere(folder, {first.get(), second.get()});
    }
    EXPECT_EQ(first->OnTheServer().size(), 3u);
    EXPECT_EQ(second->OnTheServer().size(), 3u);
    // Once a message of the second has gone from its server, its receive
    // forgets its id; the first's ids stay.
    second->DeleteTheFirstElsewhere();
    for (const TestMailbox* mailbox : {second.get(), first.get()}) {
      const Received received = receiver.Receive(*mailbox, folder, false);
      EXPECT_EQ(received.result, 1);
      EXPECT_EQ(received.rows, 0u);
      ExpectEachMessageOnceSomewhere(folder, {first.get(), second.get()});
    }
    // Then each deletes what the folder holds of it, and fetches nothing again.
    for (const TestMailbox* mailbox : {first.get(), second.get()}) {
      const Received deleted = receiver.Receive(*mailbox, folder, true);
      EXPECT_EQ(deleted.result, 1);
      EXPECT_EQ(deleted.rows, 0u);
      EXPECT_TRUE(mailbox->OnTheServer().empty());
      ExpectEachMessageOnceSomewhere(folder, {first.get(), second.get()});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReceiveJobRecord, TwoMailboxesOnOneHost,
                         ::testing::Values(ServerKind::kScripted, ServerKind::kDovecot),
                         [](const auto& info) { return info.param == ServerKind::kDovecot ? "Dovecot" : "Scripted"; });

// Ids are the rest of the UIDL line as the server wrote it. Ids that differ
// only after a blank, in their trailing blanks, or in bytes the ANSI code
// page cannot tell apart are ids of their own; the record keeps any of them
// (control characters too). A listing that gives two messages one id, or a
// message none, is no guide: every message is fetched, as without ids.
TEST(ReceiveJobRecord, IdsAreTakenWholeAndARepeatedIdTrustsNone) {
  struct Case {
    const char* name;
    std::vector<std::string> uids;
    bool unique;
  };
  const Case cases[] = {
      {"blanks inside", {"a b1", "a b2", "a b3"}, true},
      {"tabs inside", {"t\tx1", "t\tx2", "t\tx3"}, true},
      {"trailing blanks", {"a", "a ", "a  "}, true},
      {"control characters",
       {"AbC1\r\x03"
        "2",
        "AbC1\r\x03"
        "3",
        "AbC1"},
       true},
      {"percent signs", {"50%", "50%25", "%"}, true},
      // A byte the ANSI code page lacks beside a question mark, as UTF-8 here; sent as single bytes.
      {"bytes beyond ASCII", {"x\xc2\x98", "x?", "x\xc3\xa9"}, true},
      {"an id twice", {"same", "other", "same"}, false},
      {"ids that differ only after the first word, twice", {"a b1", "a b1", "a b2"}, false},
      {"a message without an id", {"one", "", "three"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver receiver;
    const fs::path root = receiver.Home().Root();
    // Deleting at once: every message is stored before it is deleted.
    {
      ScriptedMailbox mailbox(root / "at-once", "at once", c.uids);
      const fs::path folder = root / "at-once-folder";
      const Received received = receiver.Receive(mailbox, folder, true);
      EXPECT_EQ(received.result, 1);
      EXPECT_EQ(received.rows, c.uids.size());
      EXPECT_TRUE(received.boxes.empty());
      EXPECT_TRUE(mailbox.OnTheServer().empty());
      ExpectEachMessageOnceSomewhere(folder, {&mailbox});
    }
    if (!c.unique) {
      // Nothing is noted of a listing that cannot tell its messages apart.
      EXPECT_FALSE(fs::exists(root / "at-once-folder" / kStoredIdsFileName));
      continue;
    }
    // Kept on the server and received again: nothing is stored twice; then
    // deleting fetches nothing again.
    ScriptedMailbox mailbox(root / "kept", "kept", c.uids);
    const fs::path folder = root / "kept-folder";
    const std::size_t expectedRows[] = {c.uids.size(), 0, 0};
    for (int turn = 0; turn < 3; ++turn) {
      SCOPED_TRACE(turn);
      const Received received = receiver.Receive(mailbox, folder, turn == 2);
      EXPECT_EQ(received.result, 1);
      EXPECT_EQ(received.rows, expectedRows[turn]);
      EXPECT_TRUE(received.boxes.empty());
      ExpectEachMessageOnceSomewhere(folder, {&mailbox});
    }
    EXPECT_TRUE(mailbox.OnTheServer().empty());
  }
}

// A last line without its line feed was cut off while it was written: the
// login may have gone on, so it names no message of this mailbox, neither
// now nor once the lines added after it have ended it.
TEST(ReceiveJobRecord, ALineCutOffCountsForNothing) {
  for (const bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "deleting at once" : "kept, then deleting once its message has come");
    Receiver receiver;
    const fs::path root = receiver.Home().Root();
    // The message the cut line names comes only after the first receive, unless deleting at once.
    ScriptedMailbox mailbox(root / "server", "cut", {"uid-1", "uid-2", "uid-3", "uid-4"}, atOnce ? 0 : 3);
    const fs::path folder = root / "inbox";
    fs::create_directories(folder);
    // As written for the mailbox of the login "user2" on the same server, cut after "user".
    const std::string cut =
        std::string(atOnce ? "uid-2" : "uid-4") + "\t127.0.0.1\t" + std::to_string(mailbox.Port()) + "\tuser";
    WriteFileBytes(folder / kStoredIdsFileName, cut);
    if (!atOnce) {
      const Received kept = receiver.Receive(mailbox, folder, false);
      EXPECT_EQ(kept.rows, 3u);
      ExpectEachMessageOnceSomewhere(folder, {&mailbox});
    }
    const Received received = receiver.Receive(mailbox, folder, true);
    EXPECT_EQ(received.result, 1);
    EXPECT_EQ(received.rows, atOnce ? 4u : 1u);
    EXPECT_TRUE(mailbox.OnTheServer().empty());
    ExpectEachMessageOnceSomewhere(folder, {&mailbox});
    EXPECT_EQ(StoredSubjects(folder).size(), 4u);
  }
}

// A server may give the id of a message it deleted to a new one. An id is
// no longer taken for a stored message once the message is deleted.
TEST(ReceiveJobRecord, AnIdGivenAgainToNewMailNamesNothingStored) {
  Receiver receiver;
  const fs::path root = receiver.Home().Root();
  // The first receive finds two messages, numbered 1 and 2; two new ones come after, numbered alike.
  ScriptedMailbox mailbox(root / "server", "again", {"1", "2", "1", "2"}, 2);
  const fs::path folder = root / "inbox";
  for (int turn = 0; turn < 2; ++turn) {
    SCOPED_TRACE(turn);
    const Received received = receiver.Receive(mailbox, folder, true);
    EXPECT_EQ(received.result, 1);
    EXPECT_EQ(received.rows, 2u);
    ExpectEachMessageOnceSomewhere(folder, {&mailbox});
  }
  EXPECT_TRUE(mailbox.OnTheServer().empty());
  EXPECT_EQ(StoredSubjects(folder).size(), 4u);
}

// The record by itself: lines of any length or form, and its permissions.
TEST(StoredMessageIdsRecord, LinesOfAnyLengthOrFormAreReadAndOnlyTheMailboxsOwnGo) {
  TestHome home;
  const fs::path folder = home.Root();
  const fs::path path = folder / kStoredIdsFileName;
  const std::string overlong(200 * 1024, 'x');
  const std::string others = "b\tmail.example.test\t110\tuser\nold-id\tlocalhost\tuser\n";
  // Two lines too long to be anyone's, one without its line feed at the end.
  WriteFileBytes(path, overlong + "\n" + others + "a\tlocalhost\t110\tuser\n" + "gone\tlocalhost\t110\tuser\n" +
                           "50%25\tlocalhost\t110\tuser\n" + overlong);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  StoredMessageIds ids(folder, L"LocalHost", 110, L"user");
  ASSERT_TRUE(ids.Load({"a", "50%", "new"}));
  EXPECT_TRUE(ids.Contains("a"));
  EXPECT_TRUE(ids.Contains("50%"));
  EXPECT_FALSE(ids.Contains("gone"));  // not listed: of no use now
  EXPECT_FALSE(ids.Contains("b"));     // another mailbox's
  EXPECT_TRUE(ids.Add("new\tid\r\n"));
  // After the line cut off, on a line of its own; what would end a line or a field, escaped.
  EXPECT_TRUE(ReadFileBytes(path).ends_with(overlong + "\r\nnew%09id%0D%0A\tlocalhost\t110\tuser\n"));
  // The mailbox keeps "a" alone: its other lines go, with the lines that are
  // no one's; the other mailboxes' stay as they were, and so do the permissions.
  ASSERT_TRUE(ids.KeepOnly({"a"}));
  EXPECT_EQ(ReadFileBytes(path), others + "a\tlocalhost\t110\tuser\n");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(ids.Failure());
  StoredMessageIds again(folder, L"localhost", 110, L"user");
  ASSERT_TRUE(again.Load({"a", "new\tid\r\n"}));
  EXPECT_TRUE(again.Contains("a"));
  EXPECT_FALSE(again.Contains("new\tid\r\n"));
}

// The job in a child process of its own, for a limit or a lost privilege
// that must bind nothing else of the test; what it did comes back through a pipe.
template <typename Prepare>
Received ReceiveInAChild(Receiver& receiver, const TestMailbox& mailbox, const fs::path& folder, bool deleting,
                         Prepare prepare) {
  int channel[2];
  EXPECT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    prepare();
    const Received received = receiver.Receive(mailbox, folder, deleting);
    std::string report = std::to_string(received.result) + "\n" + std::to_string(received.rows) + "\n";
    for (const auto& box : received.boxes) report += WideToUtf8(box.text) + "\x1e";
    for (std::size_t done = 0; done < report.size();) {
      const ssize_t n = ::write(channel[1], report.data() + done, report.size() - done);
      if (n <= 0) ::_exit(3);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  // Bounded: a child that never ends is ended, and the test says so.
  std::string report;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{channel[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << "the receive in the child did not end within 120 s";
      break;
    }
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  if (!WaitFor(child, 30000, &status)) {
    EndProcess(child, 1000);
    ADD_FAILURE() << "the child did not end";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  Received received;
  const std::size_t first = report.find('\n');
  const std::size_t second = report.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) return received;
  received.result = std::stoi(report.substr(0, first));
  received.rows = std::stoul(report.substr(first + 1, second - first - 1));
  std::string boxes = report.substr(second + 1);
  for (std::size_t end; (end = boxes.find('\x1e')) != std::string::npos; boxes.erase(0, end + 1))
    received.boxes.push_back({Utf8ToWide(boxes.substr(0, end)), {}, 0});
  return received;
}

// Takes from this process the superuser's power to write what its file
// modes forbid, as every other user lacks it.
void WithoutTheSuperusersFileAccess() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) ::_exit(4);
  for (auto& set : data) set.effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_FOWNER));
  if (::syscall(SYS_capset, &header, data) != 0) ::_exit(5);
}

class UnusableRecord : public ::testing::TestWithParam<ServerKind> {};

// A record that cannot be read or written is told once, in the box and the
// job's log, in the interface language; every message is stored all the
// same, and only what is stored now is deleted.
TEST_P(UnusableRecord, IsToldOnceAndLosesNothing) {
  struct Case {
    const char* name;
    // Makes the record unusable in the folder; the other's path is the link's target.
    void (*make)(const fs::path& record, const fs::path& other);
    bool inAChild;
    bool smallFiles;
  };
  const Case cases[] = {
      {"a folder in its place", [](const fs::path& record, const fs::path&) { fs::create_directories(record / "x"); },
       false, false},
      {"a link in its place",
       [](const fs::path& record, const fs::path& other) {
         WriteFileBytes(other, "not the record\n");
         fs::create_symlink(other, record);
       },
       false, false},
      {"a record that may only be read",
       [](const fs::path& record, const fs::path&) {
         WriteFileBytes(record, "");
         fs::permissions(record, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       true, false},
      {"a record the file size limit refuses to grow",
       [](const fs::path& record, const fs::path&) {
         WriteFileBytes(record, std::string(8190, 'x').append("\n"));  // a line of nobody's
       },
       true, true},
  };
  const struct Language {
    const char* file;
    const wchar_t* says;
  } languages[] = {
      {"english.xml", L"The record of the messages received before, "},
      {"russian.xml", L"Не удаётся прочитать или записать список уже полученных писем "},
  };
  for (const Case& c : cases) {
    const Language& language = languages[(&c - cases) % 2];
    SCOPED_TRACE(std::string(language.file) + ", " + c.name);
    Receiver receiver;
    receiver.UseLanguage(language.file);
    const fs::path root = receiver.Home().Root();
    auto mailbox = MakeMailbox(GetParam(), root / "server", "unusable");
    // First kept on the server, then deleted, each time into a folder whose record cannot be used.
    for (const bool deleting : {false, true}) {
      SCOPED_TRACE(deleting ? "deleting" : "keeping");
      const fs::path folder = root / (deleting ? "deleting" : "keeping");
      fs::create_directories(folder);
      const fs::path record = folder / kStoredIdsFileName;
      const fs::path other = root / "elsewhere.txt";
      c.make(record, other);
      const Received received =
          c.inAChild ? ReceiveInAChild(receiver, *mailbox, folder, deleting,
                                       [&] {
                                         WithoutTheSuperusersFileAccess();
                                         if (c.smallFiles) {
                                           ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
                                           const rlimit limit{8192, 8192};
                                           ::setrlimit(RLIMIT_FSIZE, &limit);
                                         }
                                       })
                     : receiver.Receive(*mailbox, folder, deleting);
      EXPECT_EQ(received.result, 1);
      EXPECT_EQ(received.rows, 3u);
      ASSERT_EQ(received.boxes.size(), 1u);
      const std::wstring& box = received.boxes[0].text;
      EXPECT_EQ(box.rfind(language.says, 0), 0u) << WideToUtf8(box);
      EXPECT_NE(box.find(Utf8ToWide(record.native())), std::wstring::npos) << WideToUtf8(box);
      EXPECT_TRUE(receiver.LogsHold(box));
      EXPECT_EQ(mailbox->OnTheServer().empty(), deleting);
      ExpectEachMessageOnceSomewhere(folder, {mailbox.get()});
      if (fs::exists(other)) {
        EXPECT_EQ(ReadFileBytes(other), "not the record\n");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReceiveJobRecord, UnusableRecord,
                         ::testing::Values(ServerKind::kScripted, ServerKind::kDovecot),
                         [](const auto& info) { return info.param == ServerKind::kDovecot ? "Dovecot" : "Scripted"; });

// The record holds only ids the servers still list, so it is never too
// large to read: one past 64 MiB of other mailboxes' lines, and one the job
// itself makes grow past that, are read and kept like any other.
TEST(ReceiveJobRecord, ARecordOfAnySizeIsReadAndGrows) {
  Receiver receiver;
  const fs::path root = receiver.Home().Root();
  const std::vector<std::string> uids = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  ScriptedMailbox mailbox(root / "server", "large", uids);
  const fs::path folder = root / "inbox";
  fs::create_directories(folder);
  // Another mailbox's lines, 100 bytes short of 64 MiB.
  const std::string line = "some-id\tmail.example.test\t110\tsomebody\n";
  const std::size_t size = (std::size_t{64} << 20) - 100;
  std::string record;
  record.reserve(size);
  while (record.size() + line.size() <= size) record += line;
  record.append(size - record.size() - 1, 'x').append("\n");
  WriteFileBytes(folder / kStoredIdsFileName, record);

  const Received first = receiver.Receive(mailbox, folder, false);
  EXPECT_EQ(first.rows, uids.size());
  EXPECT_TRUE(first.boxes.empty());
  EXPECT_GT(fs::file_size(folder / kStoredIdsFileName), std::uintmax_t{64} << 20);
  const Received again = receiver.Receive(mailbox, folder, false);
  EXPECT_EQ(again.rows, 0u);
  EXPECT_TRUE(again.boxes.empty());
  const Received deleting = receiver.Receive(mailbox, folder, true);
  EXPECT_EQ(deleting.rows, 0u);
  EXPECT_TRUE(mailbox.OnTheServer().empty());
  ExpectEachMessageOnceSomewhere(folder, {&mailbox});
  // The other mailbox's lines stay as they were.
  EXPECT_EQ(ReadFileBytes(folder / kStoredIdsFileName).compare(0, record.size(), record), 0);
}

}  // namespace
}  // namespace vellamora::test
