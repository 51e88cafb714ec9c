// The record of the messages received before (UIDL ids and listed sizes in
// the receive folder) decides which messages are not fetched again and may
// be deleted without being fetched. Against a real Dovecot and a scripted
// server whose deletions last: two mailboxes on one host, on two ports,
// received into one folder; ids that differ only in blanks, tabs or bytes a
// code page would lose, and ids the listing repeats; servers that give the
// ids of deleted messages to new mail (after a QUIT whose answer was lost,
// after another mail program's deletions); a record that cannot be read or
// written, one another program holds locked, and one of any size. After
// every receive, each message is in the folder once and whole, or still on
// its server, and never stored twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/CLanguageItem.h"
#include "foundation/CodePages.h"
#include "foundation/OptionsData.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/peers/MailServers.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/CPop3Connection.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"
#include "transport/StoredMessageIds.h"
#include "transport/StoredMessages.h"
#include "support/transport/CuttingRelay.h"
#include "support/transport/ReceivedMessages.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

std::string MessageText(const std::string& subject) {
  return "From: sender@example.test\r\nTo: user@example.test\r\nSubject: " + subject + "\r\n\r\nThe text of " +
         subject + ".\r\n";
}

// The same with a Message-ID and a Date, as mail that passed a mail server has them.
std::string IdentifiedMessageText(const std::string& subject) {
  std::string id = subject;
  std::replace(id.begin(), id.end(), ' ', '-');
  return "Message-ID: <" + id + "@example.test>\r\nDate: Mon, 1 Jan 2024 09:00:00 +0000\r\n" + MessageText(subject);
}

std::string TextOf(const std::string& subject, bool identified) {
  return identified ? IdentifiedMessageText(subject) : MessageText(subject);
}

// Another mail program deletes the first message, or all, over POP3.
void DeleteOverPop3(int port, const std::wstring& login, const std::wstring& password, bool all) {
  CPop3Connection other;
  ASSERT_EQ(other.ConnectAndLogin(L"127.0.0.1", login, password, port, CPop3Connection::kPlain), 1);
  int count = 0;
  int size = 0;
  ASSERT_EQ(other.GetStat(count, size), 1);
  for (int number = 1; number <= (all ? count : 1); ++number) EXPECT_EQ(other.DeleteMessage(number), 1);
  EXPECT_EQ(other.Quit(), 1);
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
  // Another mail program takes every message off the server.
  virtual void DeleteAllElsewhere() = 0;
  // The mail that comes after the first messages comes now (with a server
  // that numbers its ids, under the ids of messages deleted before).
  virtual void Arrive() {}
  const std::vector<std::string>& Subjects() const { return subjects_; }

 protected:
  std::vector<std::string> subjects_;
};

// The scripted server, its deletions lasting from one connection to the next.
class ScriptedMailbox : public TestMailbox {
 public:
  // How the server goes. With firstSeen, the first connections (as many as
  // early, those of receives and of other mail programs alike) find only
  // that many of the messages: the others come to the mailbox after them.
  struct Plan {
    std::vector<std::string> subjects;
    // The ids as a JSON value: a list, or "numbered" for ids the server numbers anew in every session.
    std::string uidsJson;
    std::size_t firstSeen = 0;
    int early = 1;
    bool firstQuitAnswerLost = false;  // the first connection's QUIT deletes, but its answer is lost
    std::string more;                  // further keys of the script, each with a comma before it
    bool identified = false;           // the messages have a Message-ID and a Date
  };

  ScriptedMailbox(const fs::path& folder, const std::string& name, const std::vector<std::string>& uids,
                  std::size_t firstSeen = 0)
      : ScriptedMailbox(folder, PlanOf(name, uids, firstSeen)) {}

  ScriptedMailbox(const fs::path& folder, const Plan& plan) {
    subjects_ = plan.subjects;
    std::vector<std::string> texts;
    for (const std::string& subject : subjects_) texts.push_back(TextOf(subject, plan.identified));
    std::string script = "{\"messages\": " + MessagesJson(texts) + ", \"uids\": " + plan.uidsJson +
                         ", \"keep_deletions\": true" + plan.more;
    if (plan.firstSeen > 0) {
      const std::string first = MessagesJson(std::vector<std::string>(texts.begin(), texts.begin() + plan.firstSeen));
      script += ", \"connections\": [";
      for (int connection = 0; connection < plan.early; ++connection) {
        script += std::string(connection ? ", " : "") + "{\"messages\": " + first;
        if (connection == 0 && plan.firstQuitAnswerLost) script += ", \"quit_answer_lost\": true";
        script += "}";
      }
      script += "]";
    }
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
  void DeleteTheFirstElsewhere() override { DeleteElsewhere(false); }
  void DeleteAllElsewhere() override { DeleteElsewhere(true); }
  // Lets the replies held on the gate go ("hold" in the script).
  void OpenGate(const std::string& name) const { server_->OpenGate(name); }
  // The commands the client sent, marks left out.
  std::vector<std::string> Commands() const {
    std::vector<std::string> lines;
    for (const auto& line : server_->Transcript())
      if (line.rfind("<", 0) != 0) lines.push_back(line);
    return lines;
  }

 private:
  static Plan PlanOf(const std::string& name, const std::vector<std::string>& uids, std::size_t firstSeen) {
    Plan plan;
    plan.uidsJson = "[";
    for (std::size_t i = 0; i < uids.size(); ++i) {
      plan.subjects.push_back(name + " " + std::to_string(i + 1));
      plan.uidsJson += (i ? "," : "") + JsonString(uids[i]);
    }
    plan.uidsJson += "]";
    plan.firstSeen = firstSeen;
    return plan;
  }

  void DeleteElsewhere(bool all) { DeleteOverPop3(Port(), Login(), Password(), all); }

  std::unique_ptr<FakePop3Server> server_;
};

// The folder, in a test folder the daemons' own users may pass through.
const fs::path& PassableFrom(const fs::path& folder) {
  fs::permissions(folder.parent_path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  return folder;
}

// A Dovecot of its own. Every such mailbox of a test starts with the same
// UIDVALIDITY, so that two servers number their ids alike, as two servers
// of one make, or a server set up twice, can.
class DovecotMailbox : public TestMailbox {
 public:
  DovecotMailbox(const fs::path& folder, const std::string& name, int count)
      : DovecotMailbox(folder, Numbered(name, count), {}, false) {}
  // The first messages are there from the start; the later ones come with
  // Arrive(). With firstQuitAnswerLost the receives reach the server through
  // a relay that passes nothing of the answer to the first QUIT, and ends
  // the session once it has come: the server has made the deletions.
  DovecotMailbox(const fs::path& folder, const std::vector<std::string>& first, std::vector<std::string> later,
                 bool firstQuitAnswerLost, bool identified = false)
      : servers_(PassableFrom(folder)), later_(std::move(later)), identified_(identified) {
    const fs::path maildir = servers_.Maildir();
    EXPECT_EQ(::stat(maildir.c_str(), &owner_), 0);
    WriteOwned(maildir / "dovecot-uidlist", "3 V1700000000 N1\n");
    Deliver(first);
    subjects_.insert(subjects_.end(), later_.begin(), later_.end());
    if (firstQuitAnswerLost)
      relay_ = std::make_unique<CuttingRelay>(servers_.Port("POP3_PORT"),
                                              std::vector<CuttingRelay::Cut>{{"QUIT", 1, 0, false}});
  }
  // The ids start again from 1, as with a server that numbers them, or one
  // whose list of ids was lost: the later mail gets the ids of the messages
  // deleted before.
  void Arrive() override {
    const fs::path maildir = servers_.Maildir();
    for (const auto& entry : fs::directory_iterator(maildir))
      if (entry.path().filename().string().starts_with("dovecot.index")) fs::remove(entry.path());
    WriteOwned(maildir / "dovecot-uidlist", "3 V1700000000 N1\n");
    Deliver(later_, "1600000000");
    arrived_ = true;
  }
  void DeleteAllElsewhere() override {
    for (const char* part : {"new", "cur"})
      for (const auto& entry : fs::directory_iterator(servers_.Maildir() / part)) fs::remove(entry.path());
  }
  bool QuitAnswerLost() const { return relay_ && relay_->HasCut(); }
  // New mail comes now, under ids of its own.
  void DeliverNew(const std::vector<std::string>& subjects) { Deliver(subjects, "1800000000"); }
  int Port() const override { return relay_ ? relay_->Port() : servers_.Port("POP3_PORT"); }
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
    // Mail still to come counts as on the server.
    if (!arrived_) left.insert(later_.begin(), later_.end());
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
  static std::vector<std::string> Numbered(const std::string& name, int count) {
    std::vector<std::string> subjects;
    for (int number = 1; number <= count; ++number) subjects.push_back(name + " " + std::to_string(number));
    return subjects;
  }
  // A file of the mailbox, owned by the mailbox's owner.
  void WriteOwned(const fs::path& file, const std::string& bytes) const {
    WriteFileBytes(file, bytes);
    EXPECT_EQ(::chown(file.c_str(), owner_.st_uid, owner_.st_gid), 0);
  }
  // The messages, as the server's own delivery would leave them, in the order given.
  // Later mail is named as if delivered earlier: the server gives the
  // messages it finds new their ids in the order of their times, and a
  // message still there keeps the id it had.
  void Deliver(const std::vector<std::string>& subjects, const char* time = "1700000000") {
    for (const std::string& subject : subjects) {
      ++delivered_;
      WriteOwned(servers_.Maildir() / "new" / (time + (".M" + std::to_string(delivered_) + "P1.recordtest")),
                 TextOf(subject, identified_));
      if (std::find(subjects_.begin(), subjects_.end(), subject) == subjects_.end()) subjects_.push_back(subject);
    }
  }

  MailServers servers_;
  struct stat owner_ {};
  std::vector<std::string> later_;
  bool identified_ = false;
  bool arrived_ = false;
  int delivered_ = 0;
  std::unique_ptr<CuttingRelay> relay_;
};

// GNU mailutils' pop3d over a mailbox kept in an mbox file, of messages that
// have a Message-ID and a Date. At the end of every session it writes its
// own headers into the messages it has served (X-UIDL, X-UID, Status, and
// X-IMAPbase into the first), so a message left on the server is listed
// with a larger size once it has been seen, and with its id as before.
class MboxMailbox : public TestMailbox {
 public:
  MboxMailbox(const fs::path& folder, const std::vector<std::string>& first, std::vector<std::string> later = {})
      : server_(PassableFrom(folder)), later_(std::move(later)) {
    Deliver(first);
    subjects_.insert(subjects_.end(), later_.begin(), later_.end());
  }
  void Arrive() override {
    Deliver(later_);
    arrived_ = true;
  }
  int Port() const override { return server_.Port(); }
  std::wstring Login() const override { return Utf8ToWide(server_.User()); }
  std::wstring Password() const override { return Utf8ToWide(server_.Password()); }
  std::set<std::string> OnTheServer() const override {
    std::set<std::string> left;
    for (const std::string& message : server_.Messages()) {
      const std::size_t at = message.find("\nSubject: ");
      EXPECT_NE(at, std::string::npos) << message;
      if (at == std::string::npos) continue;
      const std::string subject = message.substr(at + 10, message.find('\n', at + 1) - at - 10);
      EXPECT_TRUE(left.insert(subject).second) << subject << " is on the server twice";
    }
    // Mail still to come counts as on the server.
    if (!arrived_) left.insert(later_.begin(), later_.end());
    return left;
  }
  void DeleteTheFirstElsewhere() override { DeleteOverPop3(Port(), Login(), Password(), false); }
  void DeleteAllElsewhere() override { DeleteOverPop3(Port(), Login(), Password(), true); }
  // New mail comes now.
  void DeliverNew(const std::vector<std::string>& subjects) { Deliver(subjects); }
  // Whether the server has written its own headers into the mailbox (it does once a session has seen the mail).
  bool Rewritten() const {
    const std::vector<std::string> messages = server_.Messages();
    return !messages.empty() && std::all_of(messages.begin(), messages.end(), [](const std::string& message) {
      return message.find("\nX-UID: ") != std::string::npos;
    });
  }

 private:
  void Deliver(const std::vector<std::string>& subjects) {
    std::vector<std::string> texts;
    for (const std::string& subject : subjects) {
      texts.push_back(IdentifiedMessageText(subject));
      if (std::find(subjects_.begin(), subjects_.end(), subject) == subjects_.end()) subjects_.push_back(subject);
    }
    server_.Deliver(texts);
  }

  MboxPop3Server server_;
  std::vector<std::string> later_;
  bool arrived_ = false;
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
  // Where the project's filtering moves the messages it has handled.
  void SetFilteredFolder(const fs::path& folder) {
    project_.SettingsRecord->FilteredMailFolder = Utf8ToWide(folder.native());
  }
  void UseLanguage(const char* file) {
    language_ = std::make_unique<CLanguageItem>();
    ASSERT_EQ(language_->LoadLanguageFile(
                  Utf8ToWide((fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / file).native())),
              1);
  }

  // replyTimeout: the client's wait for each answer (and for the record's lock), 0 for its own.
  Received Receive(const TestMailbox& mailbox, const fs::path& folder, bool deleting, int replyTimeout = 0) {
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
    CPop3Connection client;
    if (replyTimeout > 0) {
      client.SetReplyTimeout(replyTimeout);
      job->pop3 = &client;
    }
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

// Each message of the mailboxes is in the folder at most once, and whole,
// and one that has left its server is there.
void ExpectEachMessageOnceSomewhere(const fs::path& folder, const std::vector<const TestMailbox*>& mailboxes) {
  const std::map<std::string, int> stored = StoredSubjects(folder);
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with('.')) continue;
      const std::string text = ReadFileBytes(entry.path());
      const std::size_t subject = text.find("\r\nSubject: ");
      const std::size_t end = text.find("\r\n", subject + 2);
      EXPECT_TRUE(subject != std::string::npos && end != std::string::npos &&
                  text.ends_with("\r\n\r\nThe text of " + text.substr(subject + 11, end - subject - 11) + ".\r\n"))
          << entry.path() << " is no whole message";
    }
  }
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

enum class ServerKind { kScripted, kDovecot, kMbox };

std::string ServerKindName(const ::testing::TestParamInfo<ServerKind>& info) {
  switch (info.param) {
    case ServerKind::kDovecot: return "Dovecot";
    case ServerKind::kMbox: return "Mbox";
    case ServerKind::kScripted: break;
  }
  return "Scripted";
}

std::unique_ptr<TestMailbox> MakeMailbox(ServerKind kind, const fs::path& folder, const std::string& name) {
  if (kind == ServerKind::kDovecot) return std::make_unique<DovecotMailbox>(folder, name, 3);
  if (kind == ServerKind::kMbox)
    return std::make_unique<MboxMailbox>(folder, std::vector<std::string>{name + " 1", name + " 2", name + " 3"});
  return std::make_unique<ScriptedMailbox>(folder, name, std::vector<std::string>{"1", "2", "3"});
}

class TwoMailboxesOnOneHost : public ::testing::TestWithParam<ServerKind> {};

// Both servers number their ids alike (the mbox servers give ids of their
// own, and make their messages larger after a session), and the login is the
// same: only the port tells the mailboxes apart. What one project stored
// from the first is no reason to delete anything of the second, and
// neither's receive makes the other store again what it stored.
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
                         ::testing::Values(ServerKind::kScripted, ServerKind::kDovecot, ServerKind::kMbox),
                         ServerKindName);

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
// An id proves its message stored only with the size listed now; the
// mailbox's lines without a size (the previous version's) prove nothing by
// themselves and stay while their message is kept on the server; those of
// other sizes and ids no longer listed go at the next rewrite; lines of
// other mailboxes and of other forms (a line ending in CR among them) stay
// as they stand.
TEST(StoredMessageIdsRecord, LinesOfAnyLengthOrFormAreReadAndOnlyTheMailboxsOwnGo) {
  TestHome home;
  const fs::path folder = home.Root();
  const fs::path path = folder / kStoredIdsFileName;
  const std::string overlong(200 * 1024, 'x');
  const std::string others =
      "b\tmail.example.test\t110\tuser\t10\nold-id\tlocalhost\tuser\ncut\tlocalhost\t110\tus\r\n"
      "crlf\tlocalhost\t110\tuser\t10\r\n";
  // Two lines too long to be anyone's, one without its line feed at the end.
  WriteFileBytes(path, overlong + "\n" + others + "a\tlocalhost\t110\tuser\t10\n" + "gone\tlocalhost\t110\tuser\t10\n" +
                           "50%25\tlocalhost\t110\tuser\t20\n" + "previous\tlocalhost\t110\tuser\n" +
                           "resized\tlocalhost\t110\tuser\t30\n" + overlong);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  StoredMessageIds ids(folder, L"LocalHost", 110, L"user", 1000);
  ASSERT_TRUE(ids.Load({{"a", 10}, {"50%", 20}, {"new", 5}, {"previous", 7}, {"resized", 31}, {"crlf", 10}}));
  EXPECT_TRUE(ids.Contains("a"));
  EXPECT_TRUE(ids.Contains("50%"));
  EXPECT_FALSE(ids.Contains("gone"));      // not listed: of no use now
  EXPECT_FALSE(ids.Contains("b"));         // another mailbox's
  EXPECT_FALSE(ids.Contains("previous"));  // without a size: it may name a message deleted since
  EXPECT_FALSE(ids.Contains("resized"));   // another message given the id
  EXPECT_FALSE(ids.Contains("crlf"));      // a line of another form
  EXPECT_TRUE(ids.Add("new\tid\r\n", 5, ""));
  // After the line cut off, on a line of its own; what would end a line or a field, escaped.
  EXPECT_TRUE(ReadFileBytes(path).ends_with(overlong + "\r\nnew%09id%0D%0A\tlocalhost\t110\tuser\t5\n"));
  // The mailbox keeps "a" alone: its other lines go, with the lines too long
  // to be anyone's; the other lines stay as they were, and so do the permissions.
  ASSERT_TRUE(ids.KeepOnly({{"a", 10}, {"previous", 7}, {"resized", 31}}));
  EXPECT_EQ(ReadFileBytes(path), others + "a\tlocalhost\t110\tuser\t10\n" + "previous\tlocalhost\t110\tuser\n");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(ids.Failure());
  StoredMessageIds again(folder, L"localhost", 110, L"user", 1000);
  ASSERT_TRUE(again.Load({{"a", 10}, {"new\tid\r\n", 5}}));
  EXPECT_TRUE(again.Contains("a"));
  EXPECT_FALSE(again.Contains("new\tid\r\n"));
  // Listed with another size, the id names another message.
  ASSERT_TRUE(again.Load({{"a", 11}}));
  EXPECT_FALSE(again.Contains("a"));
}

// The job in a child process of its own, for a limit or a lost privilege
// that must bind nothing else of the test; what it did comes back through a pipe.
template <typename Prepare>
Received ReceiveInAChild(Receiver& receiver, const TestMailbox& mailbox, const fs::path& folder, bool deleting,
                         Prepare prepare, int replyTimeout = 0) {
  int channel[2];
  EXPECT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    prepare();
    const Received received = receiver.Receive(mailbox, folder, deleting, replyTimeout);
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
                         ::testing::Values(ServerKind::kScripted, ServerKind::kDovecot, ServerKind::kMbox),
                         ServerKindName);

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

// A server that numbers its ids gives the ids of deleted messages to new
// mail. New mail is fetched and stored before it is deleted: when the
// answer to the QUIT that deleted the earlier messages was lost (their ids
// leave the record before the QUIT, and the new mail is of their sizes), when
// another mail program deleted them (the new mail is of other sizes), and
// when the record holds the ids as the previous version noted them, without
// sizes. Receiving again with deletion off, then on. A line of the previous
// version counts by its id while the mail is kept on the server, as that
// version counted it: the new mail stays there unfetched until a receive
// that deletes, which fetches it first.
class IdsGivenAgain : public ::testing::TestWithParam<ServerKind> {};

// The record's lines as the version before sizes wrote them: the id and the
// mailbox (server, port, login) alone.
std::string InThePreviousVersionsForm(const std::string& record) {
  std::string previous;
  for (std::size_t start = 0, end; (end = record.find('\n', start)) != std::string::npos; start = end + 1) {
    std::size_t cut = start;
    for (int field = 0; field < 4 && cut != std::string::npos; ++field) cut = record.find('\t', cut + 1);
    previous += record.substr(start, std::min(cut, end) - start) + "\n";
  }
  return previous;
}

TEST_P(IdsGivenAgain, NewMailIsStoredBeforeItIsDeleted) {
  enum class Before { kQuitAnswerLost, kDeletedElsewhere, kPreviousVersionsRecord };
  struct Case {
    const char* name;
    Before before;
    const char* later;  // the new mail's name: "again" makes messages of the first ones' sizes
    // The messages have a Message-ID and a Date: an id the record holds with
    // another size, or none, is then left to the header's word.
    bool identified = false;
  };
  const Case cases[] = {
      {"the answer to the QUIT lost", Before::kQuitAnswerLost, "again"},
      {"deleted by another mail program", Before::kDeletedElsewhere, "second"},
      {"the previous version's record", Before::kPreviousVersionsRecord, "again"},
      {"deleted by another mail program, mail with message ids", Before::kDeletedElsewhere, "second", true},
      {"the previous version's record, mail with message ids", Before::kPreviousVersionsRecord, "again", true},
  };
  for (const Case& c : cases) {
    for (const bool deleting : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (deleting ? ", deleting" : ", keeping"));
      Receiver receiver;
      const fs::path root = receiver.Home().Root();
      const fs::path folder = root / "inbox";
      const std::vector<std::string> first = {"first 1", "first 2", "first 3"};
      const std::vector<std::string> later = {std::string(c.later) + " 1", std::string(c.later) + " 2",
                                              std::string(c.later) + " 3"};
      const bool quitLost = c.before == Before::kQuitAnswerLost;
      std::unique_ptr<TestMailbox> mailbox;
      if (GetParam() == ServerKind::kDovecot) {
        mailbox = std::make_unique<DovecotMailbox>(root / "server", first, later, quitLost, c.identified);
      } else {
        ScriptedMailbox::Plan plan;
        plan.subjects = first;
        plan.subjects.insert(plan.subjects.end(), later.begin(), later.end());
        plan.identified = c.identified;
        plan.uidsJson = "\"numbered\"";
        plan.firstSeen = first.size();
        // The first receive, and the other mail program's session.
        plan.early = quitLost ? 1 : 2;
        plan.firstQuitAnswerLost = quitLost;
        mailbox = std::make_unique<ScriptedMailbox>(root / "server", plan);
      }
      switch (c.before) {
        case Before::kQuitAnswerLost: {
          const Received lost = receiver.Receive(*mailbox, folder, true);
          EXPECT_EQ(lost.result, 0);
          EXPECT_EQ(lost.rows, 3u);
          EXPECT_EQ(lost.boxes.size(), 1u);
          if (auto* dovecot = dynamic_cast<DovecotMailbox*>(mailbox.get())) EXPECT_TRUE(dovecot->QuitAnswerLost());
          // The server made the deletions.
          for (const std::string& subject : first) EXPECT_FALSE(mailbox->OnTheServer().count(subject)) << subject;
          break;
        }
        case Before::kDeletedElsewhere: {
          const Received kept = receiver.Receive(*mailbox, folder, false);
          EXPECT_EQ(kept.result, 1);
          EXPECT_EQ(kept.rows, 3u);
          mailbox->DeleteAllElsewhere();
          break;
        }
        case Before::kPreviousVersionsRecord: {
          const Received kept = receiver.Receive(*mailbox, folder, false);
          EXPECT_EQ(kept.result, 1);
          EXPECT_EQ(kept.rows, 3u);
          // The previous version noted the same ids, without sizes.
          const std::string previous = InThePreviousVersionsForm(ReadFileBytes(folder / kStoredIdsFileName));
          EXPECT_EQ(std::count(previous.begin(), previous.end(), '\t'), 9);
          WriteFileBytes(folder / kStoredIdsFileName, previous);
          mailbox->DeleteAllElsewhere();
          break;
        }
      }
      ExpectEachMessageOnceSomewhere(folder, {mailbox.get()});
      mailbox->Arrive();
      const bool countedByItsId = c.before == Before::kPreviousVersionsRecord && !deleting;
      const Received received = receiver.Receive(*mailbox, folder, deleting);
      EXPECT_EQ(received.result, 1);
      EXPECT_EQ(received.rows, countedByItsId ? 0u : 3u);
      EXPECT_TRUE(received.boxes.empty());
      ExpectEachMessageOnceSomewhere(folder, {mailbox.get()});
      if (!deleting) {
        // Stored now, they are not fetched again, and are deleted; counted
        // by the previous version's word alone, they are fetched first.
        const Received again = receiver.Receive(*mailbox, folder, true);
        EXPECT_EQ(again.result, 1);
        EXPECT_EQ(again.rows, countedByItsId ? 3u : 0u);
        ExpectEachMessageOnceSomewhere(folder, {mailbox.get()});
      }
      EXPECT_TRUE(mailbox->OnTheServer().empty());
      const std::map<std::string, int> stored = StoredSubjects(folder);
      for (const std::string& subject : later) EXPECT_EQ(stored.count(subject), 1u) << subject;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReceiveJobRecord, IdsGivenAgain,
                         ::testing::Values(ServerKind::kScripted, ServerKind::kDovecot), ServerKindName);

// Another program holding a file locked, as the record is locked while it
// is read or written (flock), until the holder is ended.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& file) {
    const std::string line = SpawnAndReadFirstLine({PeerPython(), "-c",
                                                    "import fcntl, signal, sys\n"
                                                    "held = open(sys.argv[1], 'a')\n"
                                                    "fcntl.flock(held, fcntl.LOCK_EX)\n"
                                                    "print('LOCKED', flush=True)\n"
                                                    "signal.pause()\n",
                                                    file.native()},
                                                   30000, &pid_);
    EXPECT_EQ(line.rfind("LOCKED", 0), 0u) << line;
  }
  ~LockHolder() { End(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  void End() {
    if (pid_ > 0) EndProcess(pid_, 5000);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A line of the record as this version writes it, for the mailbox's login "user".
std::string RecordLine(const std::string& id, int port, std::size_t size) {
  return id + "\t127.0.0.1\t" + std::to_string(port) + "\tuser\t" + std::to_string(size) + "\n";
}

class LockedRecord : public ::testing::TestWithParam<ServerKind> {};

// A record another program holds locked is waited for no longer than a
// reply may take; then the receive goes on as with a record it cannot use:
// told once, every message stored, only those stored now deleted, and the
// record and the copy being written beside it are left as they are.
TEST_P(LockedRecord, IsWaitedForWithinTheReplyTimeThenToldOnce) {
  Receiver receiver;
  receiver.UseLanguage("english.xml");
  const fs::path root = receiver.Home().Root();
  auto mailbox = MakeMailbox(GetParam(), root / "server", "locked");
  for (const bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "deleting" : "keeping");
    const fs::path folder = root / (deleting ? "deleting" : "keeping");
    fs::create_directories(folder);
    const fs::path record = folder / kStoredIdsFileName;
    const std::string lines = "other\tmail.example.test\t110\tsomebody\t5\n";
    WriteFileBytes(record, lines);
    const fs::path copy = folder / (std::string(kStoredIdsFileName) + ".Ab12Cd");
    WriteFileBytes(copy, "being written\n");
    LockHolder holder(record);
    // In a child, so that a wait without end fails the test instead of stopping it.
    const Received received = ReceiveInAChild(
        receiver, *mailbox, folder, deleting, [] {}, 3000);
    holder.End();
    EXPECT_EQ(received.result, 1);
    EXPECT_EQ(received.rows, 3u);
    ASSERT_EQ(received.boxes.size(), 1u);
    const std::wstring& box = received.boxes[0].text;
    EXPECT_EQ(box.rfind(L"The record of the messages received before, " + Utf8ToWide(record.native()), 0), 0u)
        << WideToUtf8(box);
    EXPECT_TRUE(receiver.LogsHold(box));
    EXPECT_EQ(mailbox->OnTheServer().empty(), deleting);
    ExpectEachMessageOnceSomewhere(folder, {mailbox.get()});
    EXPECT_EQ(ReadFileBytes(record), lines);
    EXPECT_EQ(ReadFileBytes(copy), "being written\n");
  }
}

INSTANTIATE_TEST_SUITE_P(ReceiveJobRecord, LockedRecord,
                         ::testing::Values(ServerKind::kScripted, ServerKind::kDovecot, ServerKind::kMbox),
                         ServerKindName);

// A listing that cannot tell its messages apart proves nothing stored,
// whatever the record holds: a message number listed twice, with an id
// each time, and an id longer than any the record notes. Every message is
// fetched and stored before it is deleted.
TEST(ReceiveJobRecord, AListingItCannotTrustDeletesNothingUnfetched) {
  const std::string longId(StoredMessageIds::kMaxId + 1, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> uids;
    std::string more;
    // The ids the record holds, each with the message (from 0) whose size it gives.
    std::vector<std::pair<std::string, std::size_t>> recorded;
  };
  const Case cases[] = {
      {"a number listed twice",
       {"id-a", "id-c"},
       ", \"replies\": {\"UIDL\": [\"+OK\\r\\n1 id-a\\r\\n1 id-b\\r\\n2 id-c\\r\\n.\"]}",
       {{"id-a", 0}, {"id-b", 0}, {"id-c", 1}}},
      {"an id over 4 KiB", {longId, "id-c"}, "", {{longId, 0}, {"id-c", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver receiver;
    const fs::path root = receiver.Home().Root();
    ScriptedMailbox::Plan plan;
    plan.subjects = {"untrusted 1", "untrusted 2"};
    plan.uidsJson = "[" + JsonString(c.uids[0]) + ", " + JsonString(c.uids[1]) + "]";
    plan.more = c.more;
    ScriptedMailbox mailbox(root / "server", plan);
    const fs::path folder = root / "inbox";
    fs::create_directories(folder);
    std::string record;
    for (const auto& [id, message] : c.recorded)
      record += RecordLine(id, mailbox.Port(), MessageText(plan.subjects[message]).size());
    WriteFileBytes(folder / kStoredIdsFileName, record);
    const Received received = receiver.Receive(mailbox, folder, true);
    EXPECT_EQ(received.result, 1);
    EXPECT_EQ(received.rows, 2u);
    EXPECT_TRUE(mailbox.OnTheServer().empty());
    ExpectEachMessageOnceSomewhere(folder, {&mailbox});
  }
}

class UnlistedIds : public ::testing::TestWithParam<ServerKind> {};

// Another mail program deletes the first message; a receive that deletes
// nothing itself still takes its id out of the record, so that new mail the
// server gives that id (and a message of the same size) is stored before it
// is deleted.
TEST_P(UnlistedIds, LeaveTheRecordWhenNothingElseDoes) {
  Receiver receiver;
  const fs::path root = receiver.Home().Root();
  const fs::path folder = root / "inbox";
  const std::vector<std::string> first = {"first 1", "first 2"};
  std::unique_ptr<TestMailbox> mailbox;
  if (GetParam() == ServerKind::kDovecot) {
    mailbox = std::make_unique<DovecotMailbox>(root / "server", first, std::vector<std::string>{"again 1"}, false);
  } else {
    ScriptedMailbox::Plan plan;
    plan.subjects = {"first 1", "first 2", "again 1"};
    plan.uidsJson = "[\"1\", \"2\", \"1\"]";
    plan.firstSeen = 2;
    plan.early = 3;  // a receive, the other program's deletion, a receive
    mailbox = std::make_unique<ScriptedMailbox>(root / "server", plan);
  }
  const std::size_t expectedRows[] = {2, 0};
  for (const std::size_t rows : expectedRows) {
    const Received kept = receiver.Receive(*mailbox, folder, false);
    EXPECT_EQ(kept.result, 1);
    EXPECT_EQ(kept.rows, rows);
    ExpectEachMessageOnceSomewhere(folder, {mailbox.get()});
    if (rows == 2) mailbox->DeleteTheFirstElsewhere();
  }
  mailbox->Arrive();
  const Received deleted = receiver.Receive(*mailbox, folder, true);
  EXPECT_EQ(deleted.result, 1);
  EXPECT_EQ(deleted.rows, 1u);
  EXPECT_TRUE(mailbox->OnTheServer().empty());
  ExpectEachMessageOnceSomewhere(folder, {mailbox.get()});
  EXPECT_EQ(StoredSubjects(folder).count("again 1"), 1u);
}

INSTANTIATE_TEST_SUITE_P(ReceiveJobRecord, UnlistedIds, ::testing::Values(ServerKind::kScripted, ServerKind::kDovecot),
                         ServerKindName);

void AppendFileBytes(const fs::path& path, const std::string& bytes) {
  WriteFileBytes(path, ReadFileBytes(path) + bytes);
}

// Another program receiving into the folder had a write fail mid-line after
// this one read the record: the id noted next starts a line of its own, and
// names its message.
TEST(StoredMessageIdsRecord, AnIdNotedAfterAnotherProgramsCutLineStartsALineOfItsOwn) {
  TestHome home;
  const fs::path folder = home.Root();
  const fs::path path = folder / kStoredIdsFileName;
  WriteFileBytes(path, "a\tlocalhost\t110\tuser\t10\n");
  StoredMessageIds ids(folder, L"localhost", 110, L"user", 1000);
  ASSERT_TRUE(ids.Load({{"a", 10}, {"b", 20}}));
  AppendFileBytes(path, "c\tlocalhost\t110\tus");
  EXPECT_TRUE(ids.Add("b", 20, ""));
  EXPECT_EQ(ReadFileBytes(path), "a\tlocalhost\t110\tuser\t10\nc\tlocalhost\t110\tus\r\nb\tlocalhost\t110\tuser\t20\n");
  StoredMessageIds again(folder, L"localhost", 110, L"user", 1000);
  ASSERT_TRUE(again.Load({{"a", 10}, {"b", 20}, {"c", 30}}));
  EXPECT_TRUE(again.Contains("a"));
  EXPECT_TRUE(again.Contains("b"));
  EXPECT_FALSE(again.Contains("c"));
}

// The copies of the record a rewrite killed halfway left are removed by the
// next reading of the record, once no rewrite runs (its lock is free); no
// other file goes, however like one its name is.
TEST(StoredMessageIdsRecord, CopiesARewriteLeftAreRemovedWhenNoRewriteRuns) {
  TestHome home;
  const fs::path folder = home.Root() / "inbox";
  fs::create_directories(folder);
  const fs::path record = folder / kStoredIdsFileName;
  const std::string lines = "a\tlocalhost\t110\tuser\t10\n";
  WriteFileBytes(record, lines);
  const std::string stem = kStoredIdsFileName;
  const std::vector<std::string> copies = {stem + ".Ab12Cd", stem + ".000000", stem + ".zzzzzz"};
  const std::vector<std::string> others = {stem + ".Ab12C",     stem + ".Ab12Cde",          stem + ".Ab-2Cd",
                                           stem + "-Ab12Cd",    stem.substr(1) + ".Ab12Cd", "letter.eml",
                                           stem + ".Ab12Cd.eml"};
  for (const std::string& name : copies) WriteFileBytes(folder / name, "a copy\n");
  for (const std::string& name : others) WriteFileBytes(folder / name, "the user's\n");
  fs::create_directories(folder / (stem + ".Dir123"));
  const fs::path usersFile = home.Root() / "users-file.txt";
  WriteFileBytes(usersFile, "the user's\n");
  fs::create_symlink(usersFile, folder / (stem + ".Lnk123"));
  {
    // While another program holds the record, a rewrite may be writing a copy.
    LockHolder holder(record);
    StoredMessageIds ids(folder, L"localhost", 110, L"user", 300);
    EXPECT_FALSE(ids.Load({{"a", 10}}));
    ASSERT_TRUE(ids.Failure());
    EXPECT_EQ(ids.Failure()->systemError, EWOULDBLOCK);
    for (const std::string& name : copies) EXPECT_TRUE(fs::exists(folder / name)) << name;
  }
  StoredMessageIds ids(folder, L"localhost", 110, L"user", 1000);
  ASSERT_TRUE(ids.Load({{"a", 10}}));
  EXPECT_TRUE(ids.Contains("a"));
  for (const std::string& name : copies) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const std::string& name : others) EXPECT_EQ(ReadFileBytes(folder / name), "the user's\n") << name;
  EXPECT_TRUE(fs::is_directory(folder / (stem + ".Dir123")));
  EXPECT_TRUE(fs::is_symlink(folder / (stem + ".Lnk123")));
  EXPECT_EQ(ReadFileBytes(usersFile), "the user's\n");
  EXPECT_EQ(ReadFileBytes(record), lines);
}

// Two receives into one folder at once, each noting its ids and writing the
// record anew as it drops some: no id noted is lost, and none is there twice.
TEST(StoredMessageIdsRecord, TwoWritersAtOnceLoseNothing) {
  TestHome home;
  const fs::path folder = home.Root();
  constexpr int kIds = 300;
  const auto id = [](int number) { return "keep-" + std::to_string(number); };
  const auto write = [&](const wchar_t* login, std::vector<std::string>* failures) {
    StoredMessageIds ids(folder, L"localhost", 110, login, 60000);
    if (!ids.Load({})) failures->push_back("load");
    ListedIds kept;
    for (int number = 0; number < kIds; ++number) {
      kept.emplace(id(number), 1);
      if (!ids.Add(id(number), 1, "") || !ids.Add("drop-" + std::to_string(number), 1, "") || !ids.KeepOnly(kept))
        failures->push_back(std::to_string(number));
    }
  };
  std::vector<std::string> firstFailures;
  std::vector<std::string> secondFailures;
  std::thread first(write, L"first", &firstFailures);
  std::thread second(write, L"second", &secondFailures);
  first.join();
  second.join();
  EXPECT_TRUE(firstFailures.empty()) << firstFailures.size() << " failed, the first " << firstFailures[0];
  EXPECT_TRUE(secondFailures.empty()) << secondFailures.size() << " failed, the first " << secondFailures[0];
  const std::string record = ReadFileBytes(folder / kStoredIdsFileName);
  for (const wchar_t* login : {L"first", L"second"}) {
    const std::string mailbox = "\tlocalhost\t110\t" + WideToUtf8(login) + "\t1\n";
    int missing = 0;
    int twice = 0;
    for (int number = 0; number < kIds; ++number) {
      const std::string line = id(number) + mailbox;
      const std::size_t at = record.find(line);
      if (at == std::string::npos)
        ++missing;
      else if (record.find(line, at + 1) != std::string::npos)
        ++twice;
    }
    EXPECT_EQ(missing, 0) << WideToUtf8(login);
    EXPECT_EQ(twice, 0) << WideToUtf8(login);
  }
  EXPECT_EQ(record.find("drop-"), std::string::npos);
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 2 * kIds);
}

// The ids of the messages marked for deletion leave the record before the
// QUIT. When the record cannot be written anew then (another program holds
// it past the wait), the marks are taken back: the messages it still names
// stay on the server, stored once, until a receive can take their ids out.
TEST(ReceiveJobRecord, MessagesTheRecordStillNamesAreNotDeleted) {
  Receiver receiver;
  receiver.UseLanguage("english.xml");
  const fs::path root = receiver.Home().Root();
  ScriptedMailbox::Plan plan;
  plan.subjects = {"held 1", "held 2", "held 3"};
  plan.uidsJson = "[\"a\", \"b\", \"c\"]";
  plan.more = ", \"hold\": {\"DELE\": \"dele\"}";
  ScriptedMailbox mailbox(root / "server", plan);
  const fs::path folder = root / "inbox";
  Received first;
  std::thread job([&] { first = receiver.Receive(mailbox, folder, true, 10000); });
  // Once every message is stored and noted and the first DELE is sent, another program takes the record.
  const bool deleting = Eventually(
      [&] {
        const auto commands = mailbox.Commands();
        return std::any_of(commands.begin(), commands.end(),
                           [](const std::string& line) { return line.starts_with("DELE "); });
      },
      std::chrono::seconds(120));
  EXPECT_TRUE(deleting);
  const int held = ::open((folder / kStoredIdsFileName).c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(held, 0);
  EXPECT_EQ(::flock(held, LOCK_EX), 0);
  mailbox.OpenGate("dele");
  job.join();
  ::close(held);
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.rows, 3u);
  ASSERT_EQ(first.boxes.size(), 1u);
  EXPECT_EQ(first.boxes[0].text.rfind(L"The record of the messages received before, ", 0), 0u);
  EXPECT_EQ(mailbox.OnTheServer().size(), 3u);
  ExpectEachMessageOnceSomewhere(folder, {&mailbox});
  const Received next = receiver.Receive(mailbox, folder, true);
  EXPECT_EQ(next.result, 1);
  EXPECT_EQ(next.rows, 0u);
  EXPECT_TRUE(next.boxes.empty());
  EXPECT_TRUE(mailbox.OnTheServer().empty());
  ExpectEachMessageOnceSomewhere(folder, {&mailbox});
}

// GNU mailutils' pop3d keeps the mail in an mbox file and, at the end of a
// session, writes its own headers into each message it has served: a
// message left on the server comes again with its id and a larger size. It
// is the same message, told by its header, and is stored once, over
// receives that keep the mail with new mail between them, and receives
// that then delete it; the record takes each message's size as listed.
TEST(ReceiveJobRecord, AMessageAnMboxServerRewritesIsStoredOnce) {
  Receiver receiver;
  const fs::path root = receiver.Home().Root();
  const fs::path folder = root / "inbox";
  MboxMailbox mailbox(root / "server", {"kept 1", "kept 2", "kept 3", "kept 4", "kept 5"}, {"new 1", "new 2", "new 3"});
  struct Turn {
    bool deleting;
    bool arrive;  // the new mail comes before this receive
    std::size_t rows;
  };
  const Turn turns[] = {{false, false, 5}, {false, false, 0}, {false, false, 0}, {false, true, 3},
                        {false, false, 0}, {true, false, 0},  {true, false, 0}};
  int number = 0;
  for (const Turn& turn : turns) {
    SCOPED_TRACE("receive " + std::to_string(++number) + (turn.deleting ? ", deleting" : ", keeping"));
    if (turn.arrive) mailbox.Arrive();
    const Received received = receiver.Receive(mailbox, folder, turn.deleting);
    EXPECT_EQ(received.result, 1);
    EXPECT_EQ(received.rows, turn.rows);
    EXPECT_TRUE(received.boxes.empty());
    ExpectEachMessageOnceSomewhere(folder, {&mailbox});
    // What the test stands on: the server has written into every message it keeps.
    if (number == 1) {
      EXPECT_TRUE(mailbox.Rewritten());
    }
  }
  EXPECT_TRUE(mailbox.OnTheServer().empty());
  EXPECT_EQ(StoredSubjects(folder).size(), 8u);
}

class PreviousVersionsRecord : public ::testing::TestWithParam<ServerKind> {};

// After an update, the record holds the mailbox's ids as the previous
// version noted them, without sizes. While the mail is kept on the server
// such a line counts by its id, as that version counted it: nothing is
// stored again, also when the files are gone, and the line stays as it is.
// A receive that deletes takes it only with proof: a message whose header
// is that of a message stored in the receive folder, or moved on from there
// by the filtering, is deleted unfetched; one whose file is gone is fetched
// once more first. New mail is stored once.
TEST_P(PreviousVersionsRecord, ItsMessagesAreNotStoredAgain) {
  enum class Files { kInTheReceiveFolder, kMovedOnByTheFiltering, kRemoved };
  for (const Files files : {Files::kInTheReceiveFolder, Files::kMovedOnByTheFiltering, Files::kRemoved}) {
    SCOPED_TRACE(files == Files::kInTheReceiveFolder      ? "the files in the receive folder"
                 : files == Files::kMovedOnByTheFiltering ? "the files moved on by the filtering"
                                                          : "the files removed");
    Receiver receiver;
    const fs::path root = receiver.Home().Root();
    const fs::path folder = root / "inbox";
    const fs::path filtered = root / "filtered";
    receiver.SetFilteredFolder(filtered);
    const std::vector<std::string> first = {"kept 1", "kept 2", "kept 3"};
    const std::vector<std::string> later = {"new 1", "new 2"};
    std::unique_ptr<TestMailbox> mailbox;
    std::function<void()> arrive;
    if (GetParam() == ServerKind::kDovecot) {
      auto dovecot = std::make_unique<DovecotMailbox>(root / "server", first, std::vector<std::string>{}, false, true);
      arrive = [&later, server = dovecot.get()] { server->DeliverNew(later); };
      mailbox = std::move(dovecot);
    } else {
      auto mbox = std::make_unique<MboxMailbox>(root / "server", first);
      arrive = [&later, server = mbox.get()] { server->DeliverNew(later); };
      mailbox = std::move(mbox);
    }
    const Received before = receiver.Receive(*mailbox, folder, false);
    EXPECT_EQ(before.rows, 3u);
    const fs::path record = folder / kStoredIdsFileName;
    const std::string previous = InThePreviousVersionsForm(ReadFileBytes(record));
    EXPECT_EQ(std::count(previous.begin(), previous.end(), '\t'), 9);
    WriteFileBytes(record, previous);
    if (files != Files::kInTheReceiveFolder) {
      fs::create_directories(filtered);
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with('.')) continue;
        if (files == Files::kRemoved)
          fs::remove(entry.path());
        else
          fs::rename(entry.path(), filtered / entry.path().filename());
      }
    }
    const auto expectEachOnce = [&] {
      std::map<std::string, int> stored = StoredSubjects(folder);
      for (const auto& [subject, count] : StoredSubjects(filtered)) stored[subject] += count;
      for (const std::string& subject : mailbox->Subjects()) {
        const auto found = stored.find(subject);
        EXPECT_EQ(found == stored.end() ? 0 : found->second, 1) << subject;
      }
    };
    const Received updated = receiver.Receive(*mailbox, folder, false);
    EXPECT_EQ(updated.result, 1);
    EXPECT_EQ(updated.rows, 0u);
    EXPECT_TRUE(updated.boxes.empty());
    // The lines stay as the previous version wrote them.
    EXPECT_EQ(ReadFileBytes(record), previous);
    arrive();
    const Received arrived = receiver.Receive(*mailbox, folder, false);
    EXPECT_EQ(arrived.rows, 2u);
    EXPECT_EQ(mailbox->OnTheServer().size(), 5u);
    const Received deleted = receiver.Receive(*mailbox, folder, true);
    EXPECT_EQ(deleted.result, 1);
    EXPECT_EQ(deleted.rows, files == Files::kRemoved ? 3u : 0u);
    EXPECT_TRUE(deleted.boxes.empty());
    EXPECT_TRUE(mailbox->OnTheServer().empty());
    if (files != Files::kRemoved)
      expectEachOnce();
    else
      EXPECT_EQ(StoredSubjects(folder).size(), 5u);
  }
}

INSTANTIATE_TEST_SUITE_P(ReceiveJobRecord, PreviousVersionsRecord,
                         ::testing::Values(ServerKind::kDovecot, ServerKind::kMbox), ServerKindName);

// An id the record holds with another size is the same message only by its
// header's word. A header that cannot be had (TOP refused) or says nothing
// of the message (no Message-ID, no Date) makes it new mail, stored once
// more; a session lost while asking ends the job as any lost session does.
// Nothing leaves the server unstored, deleting or not.
TEST(ReceiveJobRecord, AnIdOfAnotherSizeIsStoredAgainUnlessItsHeaderSaysItIsTheSameMessage) {
  struct Case {
    const char* name;
    bool identified;
    std::string more;  // further keys of the script
    int result;
    std::size_t rows;
  };
  const Case cases[] = {
      {"the same message", true, "", 1, 0},
      {"TOP refused", true, R"(, "replies": {"TOP": ["-ERR not now"]})", 1, 1},
      {"a message with neither a Message-ID nor a Date", false, "", 1, 1},
      {"the session lost at TOP", true, R"(, "replies": {"TOP": ["close"]})", 0, 0},
  };
  for (const Case& c : cases) {
    for (const bool deleting : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (deleting ? ", deleting" : ", keeping"));
      Receiver receiver;
      const fs::path root = receiver.Home().Root();
      ScriptedMailbox::Plan plan;
      plan.subjects = {"grown 1", "kept 2"};
      plan.uidsJson = R"(["a", "b"])";
      plan.identified = c.identified;
      plan.more = c.more;
      ScriptedMailbox mailbox(root / "server", plan);
      const fs::path folder = root / "inbox";
      fs::create_directories(folder);
      // Both stored before, the first when the server listed it smaller.
      const std::string grown = TextOf(plan.subjects[0], c.identified);
      const std::string kept = TextOf(plan.subjects[1], c.identified);
      WriteFileBytes(folder / "grown.txt", grown);
      WriteFileBytes(folder / "kept.txt", kept);
      const std::optional<std::string> fingerprint = MessageFingerprint(grown);
      EXPECT_EQ(fingerprint.has_value(), c.identified);
      std::string line = RecordLine("a", mailbox.Port(), grown.size() - 20);
      if (fingerprint) line.insert(line.size() - 1, "\t" + *fingerprint);
      WriteFileBytes(folder / kStoredIdsFileName, line + RecordLine("b", mailbox.Port(), kept.size()));
      const Received received = receiver.Receive(mailbox, folder, deleting);
      EXPECT_EQ(received.result, c.result);
      EXPECT_EQ(received.rows, c.rows);
      EXPECT_EQ(StoredSubjects(folder).at("grown 1"), 1 + static_cast<int>(c.rows));
      EXPECT_EQ(StoredSubjects(folder).at("kept 2"), 1);
      EXPECT_EQ(mailbox.OnTheServer().empty(), deleting && c.result == 1);
      if (c.result == 1 && !deleting) {
        // The record holds the size listed now: the next receive fetches nothing.
        const Received again = receiver.Receive(mailbox, folder, true);
        EXPECT_EQ(again.rows, 0u);
        EXPECT_TRUE(mailbox.OnTheServer().empty());
      }
    }
  }
}

// The record by itself: a line's fingerprint, and what it holds of an id
// listed with another size or none (Earlier). A line whose fingerprint is
// not one is of another form and stays as it stands.
TEST(StoredMessageIdsRecord, AnIdListedWithAnotherSizeIsLeftToItsHeader) {
  TestHome home;
  const fs::path folder = home.Root();
  const fs::path path = folder / kStoredIdsFileName;
  const std::string fp1(32, 'a'), fp2(32, '1'), fp3(32, 'c');
  const std::string malformed = "bad\tlocalhost\t110\tuser\t10\t" + std::string(31, 'a') + "\n" +
                                "upper\tlocalhost\t110\tuser\t10\t" + std::string(32, 'A') + "\n";
  WriteFileBytes(path, "same\tlocalhost\t110\tuser\t10\t" + fp1 + "\n" +       // listed with its size
                           "grown\tlocalhost\t110\tuser\t10\t" + fp1 + "\n" +  // listed larger, twice noted
                           "grown\tlocalhost\t110\tuser\t12\t" + fp2 + "\n" +  //
                           "old\tlocalhost\t110\tuser\n" +                     // the version before sizes
                           "sized\tlocalhost\t110\tuser\t10\n" +               // sizes, no fingerprints
                           "gone\tlocalhost\t110\tuser\t10\t" + fp3 + "\n" +   // not listed
                           malformed);
  StoredMessageIds ids(folder, L"localhost", 110, L"user", 1000);
  ASSERT_TRUE(ids.Load({{"same", 10}, {"grown", 14}, {"old", 7}, {"sized", 11}, {"bad", 10}, {"upper", 10}}));
  EXPECT_TRUE(ids.Contains("same"));
  EXPECT_EQ(ids.Earlier("same"), nullptr);
  for (const char* id : {"grown", "old", "sized", "bad", "upper"}) EXPECT_FALSE(ids.Contains(id)) << id;
  ASSERT_NE(ids.Earlier("grown"), nullptr);
  EXPECT_EQ(ids.Earlier("grown")->fingerprints, (std::vector<std::string>{fp1, fp2}));
  EXPECT_FALSE(ids.Earlier("grown")->withoutFingerprint);
  for (const char* id : {"old", "sized"}) {
    ASSERT_NE(ids.Earlier(id), nullptr) << id;
    EXPECT_TRUE(ids.Earlier(id)->fingerprints.empty()) << id;
    EXPECT_TRUE(ids.Earlier(id)->withoutFingerprint) << id;
  }
  EXPECT_TRUE(ids.Earlier("old")->withoutSize);
  EXPECT_FALSE(ids.Earlier("sized")->withoutSize);
  EXPECT_FALSE(ids.Earlier("grown")->withoutSize);
  for (const char* id : {"gone", "bad", "upper"}) EXPECT_EQ(ids.Earlier(id), nullptr) << id;
  // Proved the same message, the id is noted with the size listed now.
  EXPECT_TRUE(ids.Add("grown", 14, fp1));
  EXPECT_TRUE(ids.Contains("grown"));
  EXPECT_EQ(ids.Earlier("grown"), nullptr);
  // The line of the version before sizes stays while its message is kept and unproven.
  ASSERT_TRUE(ids.KeepOnly({{"same", 10}, {"grown", 14}, {"old", 7}, {"sized", 11}}));
  EXPECT_EQ(ReadFileBytes(path), "same\tlocalhost\t110\tuser\t10\t" + fp1 + "\n" + "old\tlocalhost\t110\tuser\n" +
                                     malformed + "grown\tlocalhost\t110\tuser\t14\t" + fp1 + "\n");
  StoredMessageIds again(folder, L"localhost", 110, L"user", 1000);
  ASSERT_TRUE(again.Load({{"same", 10}, {"grown", 14}, {"old", 7}}));
  EXPECT_TRUE(again.Contains("same"));
  EXPECT_TRUE(again.Contains("grown"));
  ASSERT_NE(again.Earlier("old"), nullptr);
  EXPECT_TRUE(again.Earlier("old")->withoutSize);
  // Proved, it is noted with its size, and the line without one goes.
  EXPECT_TRUE(again.Add("old", 7, fp3));
  ASSERT_TRUE(again.KeepOnly({{"same", 10}, {"grown", 14}, {"old", 7}}));
  EXPECT_EQ(ReadFileBytes(path), "same\tlocalhost\t110\tuser\t10\t" + fp1 + "\n" + malformed +
                                     "grown\tlocalhost\t110\tuser\t14\t" + fp1 + "\n" +
                                     "old\tlocalhost\t110\tuser\t7\t" + fp3 + "\n");
}

// The fingerprint that tells one message from another whatever a server
// writes into its header: the same for the header alone (TOP) and the whole
// message, line ends of either kind, folded or not, fields in any letter
// case or order, and the fields an mbox server adds; another for any change
// of Message-ID, Date, From or Subject. None without a Message-ID or a Date.
TEST(StoredMessageFingerprint, TellsAMessageByItsOwnFieldsWhateverAServerAdds) {
  const std::string base =
      "Message-ID: <m1@example.test>\r\nDate: Mon, 1 Jan 2024 09:00:00 +0000\r\nFrom: a@example.test\r\n"
      "To: b@example.test\r\nSubject: Report\r\n\r\nbody\r\n";
  const std::optional<std::string> fingerprint = MessageFingerprint(base);
  ASSERT_TRUE(fingerprint);
  EXPECT_EQ(fingerprint->size(), 32u);
  EXPECT_EQ(fingerprint->find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::vector<std::pair<const char*, std::string>> same = {
      {"the header alone", base.substr(0, base.find("\r\n\r\n") + 4)},
      {"another body", base.substr(0, base.find("\r\n\r\n") + 4) + "other body\r\n"},
      {"line feeds alone",
       "Message-ID: <m1@example.test>\nDate: Mon, 1 Jan 2024 09:00:00 +0000\nFrom: a@example.test\n"
       "To: b@example.test\nSubject: Report\n\nbody\n"},
      {"the fields an mbox server adds",
       "Message-ID: <m1@example.test>\r\nDate: Mon, 1 Jan 2024 09:00:00 +0000\r\nFrom: a@example.test\r\n"
       "To: b@example.test\r\nSubject: Report\r\nX-UIDL: 7e4b.1797.1\r\nX-IMAPbase: 1797 3\r\nX-UID: 1\r\n"
       "Status: OR\r\n\r\nbody\r\n"},
      {"folded, other letter case and order",
       "subject:  Report\r\nSTATUS: O\r\nmessage-id:\r\n <m1@example.test>\r\nFROM: a@example.test\r\n"
       "date: Mon, 1 Jan 2024\r\n\t09:00:00 +0000\r\n\r\n"},
      {"a later field of a name given before", base.substr(0, base.find("\r\n\r\n")) + "\r\nSubject: Again\r\n\r\n"},
  };
  for (const auto& [name, text] : same) EXPECT_EQ(MessageFingerprint(text), fingerprint) << name;
  const std::vector<std::pair<const char*, std::string>> other = {
      {"another Message-ID", "Message-ID: <m2@example.test>" + base.substr(base.find("\r\nDate"))},
      {"another Date", std::string(base).replace(base.find("09:00:00"), 8, "09:00:01")},
      {"another From", std::string(base).replace(base.find("a@example"), 1, "c")},
      {"another Subject", std::string(base).replace(base.find("Report"), 6, "Resort")},
      {"no Subject", std::string(base).erase(base.find("Subject: Report\r\n"), 17)},
      {"the fields in the body", "X-Other: 1\r\n\r\n" + base},
  };
  for (const auto& [name, text] : other) {
    const std::optional<std::string> its = MessageFingerprint(text);
    EXPECT_NE(its, fingerprint) << name;
  }
  EXPECT_TRUE(MessageFingerprint("Date: Mon, 1 Jan 2024 09:00:00 +0000\r\nSubject: x\r\n\r\n"));
  EXPECT_TRUE(MessageFingerprint("Message-ID: <x@y>\r\n\r\n"));
  EXPECT_FALSE(MessageFingerprint("From: a@example.test\r\nSubject: x\r\n\r\nDate: in the body\r\n"));
  EXPECT_FALSE(MessageFingerprint(""));
}

}  // namespace
}  // namespace vellamora::test
