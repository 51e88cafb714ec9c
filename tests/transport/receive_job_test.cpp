// The receive job against a scripted POP3 server, for what no real server
// does on demand (a refused RETR or STAT, a dropped connection) and for
// headers no mail program would send; and under virtual sending, on folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "message/CMailMessage.h"
#include "foundation/CodePages.h"
#include "platform/CodePageConversion.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "foundation/CLanguageItem.h"
#include "foundation/LangWindow.h"
#include "foundation/OptionsData.h"
#include "foundation/ProgramTexts.h"
#include "platform/SocketWait.h"
#include "support/ChildProcess.h"
#include "support/peers/MailServers.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/CPop3Mail.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"
#include "transport/StoredMessages.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

// What the client sent after the login, without the marks of the server and
// the size and id listings (with the STAT the client sends again before them).
std::vector<std::string> Commands(const ScriptedServer& server) {
  std::vector<std::string> lines;
  for (const auto& line : server.Transcript()) {
    if (line.rfind("USER", 0) == 0 || line.rfind("PASS", 0) == 0 || line.rfind("LIST", 0) == 0 ||
        line.rfind("UIDL", 0) == 0)
      continue;
    if (line.rfind("<", 0) == 0 || (line == "STAT" && !lines.empty() && lines.back() == "STAT")) continue;
    lines.push_back(line);
  }
  return lines;
}

// The stored messages of a folder: a hidden file is the program's bookkeeping.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (!entry.path().filename().string().starts_with('.')) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// A project, options and a window for one receive job, run on the test's thread.
class ReceiveJob {
 public:
  ReceiveJob() {
    project.ProjectPath = Utf8ToWide((home.Root() / "project.vlm").native());
    project.Saved = 1;
    Settings().Pop3Server = L"127.0.0.1";
    Settings().Pop3Login = L"user";
    Settings().Pop3Password = L"secret";
    Settings().ReceiveMailFolder = Utf8ToWide(Inbox().native());
  }

  CProjectSettings& Settings() { return *project.SettingsRecord; }
  fs::path Inbox() const { return home.Root() / "inbox"; }

  int Run() {
    auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
    job->currentLanguage = language;
    return ReceiveMailJob(*job);
  }

  TestHome home;
  CProject project;
  OptionsData options;
  RecordingWindowPort window;
  const CLanguageItem* language = nullptr;
};

// The row a stored message shows in the receiving and filtering lists: every
// name decoded alike, a sender wherever the message names one, and a size
// that only an empty file shows as 0.
TEST(StoredMailRow, DecodesEveryNameNamesTheSenderAndRoundsTheSizeUp) {
  const auto cells = [](const std::string& raw, std::uintmax_t size) {
    CPop3Mail mail;
    auto* text = new char[raw.size() + 1];
    std::copy(raw.c_str(), raw.c_str() + raw.size() + 1, text);
    mail.SetText(text, static_cast<std::int32_t>(raw.size()));
    return StoredMailRowCells(mail, size);
  };
  const auto to = cells("To: =?koi8-r?B?8NLJ18XU?= <a@x.ru>, =?utf-8?Q?Zo=C3=AB?= <z@x.ru>\r\n\r\n", 1);
  EXPECT_EQ(to[1], L"Привет <a@x.ru>, Zoë <z@x.ru>");
  const struct {
    const char* what;
    std::string header;
    std::wstring sender;
  } senders[] = {
      {"a Sender field", "Return-Path: <bounce@x.ru>\r\nSender: =?utf-8?B?0JDQvdC90LA=?= <a@x.ru>\r\n",
       L"Анна <a@x.ru>"},
      {"the mailbox the server took it from", "Return-Path: <bounce@x.ru>\r\nFrom: a@x.ru\r\n", L"bounce@x.ru"},
      {"a bounce, from nobody", "Return-Path: <>\r\n", L""},
      {"neither", "From: a@x.ru\r\n", L""},
  };
  for (const auto& c : senders) EXPECT_EQ(cells(c.header + "\r\nbody", 1)[4], c.sender) << c.what;
  const std::pair<std::uintmax_t, const wchar_t*> sizes[] = {{0, L"0"},    {1, L"1"},    {700, L"1"},
                                                             {1024, L"1"}, {1025, L"2"}, {2047, L"2"}};
  for (const auto& [bytes, shown] : sizes) EXPECT_EQ(cells("Subject: s\r\n\r\n", bytes)[5], shown) << bytes;
}

TEST(ReceiveJobScripted, RowsFilesAndNamesFromHeadersAsTheyCome) {
  ReceiveJob receive;
  const std::string sized = "Subject: sized\r\n\r\n";
  const std::vector<std::string> messages = {
      // Encoded words show decoded; the name takes the letters of the raw text.
      "From: =?utf-8?B?0JjQstCw0L0=?= <ivan@example.test>\r\nTo: team@example.test\r\n"
      "Subject: =?koi8-r?Q?=F0=D2=C9=D7=C5=D4?= report\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
      "Sender: =?utf-8?Q?Caf=C3=A9?= <cafe@example.test>\r\nSender: second@example.test\r\n\r\nHello\r\n",
      // A name cannot climb out of the folder, carry junk, or outgrow the file system.
      "From: ../../../etc/passwd\r\nSubject: /" + std::string(300, 'x') + "/..\x01\x7f" + std::string(300, 'y') +
          "\r\n\r\nbody",
      "From: a@b\r\nSubject: same\r\n\r\none",
      "From: a@b\r\nSubject: same\r\n\r\none",
      sized + std::string(2047 - sized.size(), 'z'),
      sized + std::string(1023 - sized.size(), 'z'),
  };
  FakePop3Server server(receive.home.Root() / "pop3", "{\"messages\": " + MessagesJson(messages) + "}");
  receive.Settings().Pop3Port = server.Port();
  receive.Settings().DelMail = 1;

  ASSERT_EQ(receive.Run(), 1);
  EXPECT_EQ(receive.home.Notifications().Count(), 0u);

  const auto rows = receive.window.ReceivedRows();
  ASSERT_EQ(rows.size(), messages.size());
  EXPECT_EQ(rows[0].cells,
            (std::vector<std::wstring>{L"Иван <ivan@example.test>", L"team@example.test", L"Привет report",
                                       L"Mon, 14 Dec 2026 09:00:00 +0000", L"Café <cafe@example.test>", L"1"}));
  EXPECT_EQ(rows[4].cells[5], L"2");
  EXPECT_EQ(rows[5].cells[5], L"1");

  const std::regex namePattern("[A-Za-z0-9_-]*[0-9a-z]{5}\\.txt");
  std::set<fs::path> paths;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(rows[k].position, static_cast<std::int32_t>(k));
    const fs::path path = rows[k].filePath;
    paths.insert(path);
    EXPECT_EQ(path.parent_path(), receive.Inbox());
    const std::string name = path.filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(std::regex_match(name, namePattern)) << name;
    // Byte for byte what the server served, which ends the last line of a message that lacks it.
    std::string expected = messages[k];
    if (expected.size() < 2 || expected.compare(expected.size() - 2, 2, "\r\n") != 0) expected += "\r\n";
    EXPECT_EQ(ReadFileBytes(path), expected);
  }
  EXPECT_EQ(paths.size(), rows.size());  // same From, Subject and number elsewhere: still one file each
  EXPECT_EQ(FilesIn(receive.Inbox()).size(), rows.size());

  const fs::path first = rows[0].filePath;
  EXPECT_EQ(first.filename().string().rfind("utf-8B0JjQstCw0L0ivanexampletestkoi8-rQF0D2C9D7C5D4report1", 0), 0u)
      << first;
  const std::string bounded = fs::path(rows[1].filePath).filename().string();
  EXPECT_EQ(bounded, "etcpasswd" + std::string(100, 'x') + "2" + bounded.substr(bounded.size() - 9));

  const auto commands = Commands(server);
  std::vector<std::string> expected = {"STAT"};
  for (std::size_t n = 1; n <= messages.size(); ++n) expected.push_back("RETR " + std::to_string(n));
  for (std::size_t n = 1; n <= messages.size(); ++n) expected.push_back("DELE " + std::to_string(n));
  expected.push_back("QUIT");
  EXPECT_EQ(commands, expected);
  EXPECT_EQ(receive.window.ProgressValues().back(), 100);
}

// Faults of the server or of the disk: what is not stored stays on the server.
TEST(ReceiveJobScripted, NothingLeavesTheServerUnlessItsFileIsWritten) {
  const std::vector<std::string> three = {"Subject: one\r\n\r\n1", "Subject: two\r\n\r\n2", "Subject: three\r\n\r\n3"};
  struct Case {
    const char* name;
    std::string replies;  // the scripted replies, as JSON
    bool dropInRetr;
    bool unwritableFolder;
    int result;
    std::vector<std::string> subjectsStored;
    std::vector<std::string> commands;  // after the login
    std::size_t boxes;
  };
  const Case cases[] = {
      {"a refused RETR",
       "{\"RETR\": [\"-ERR message locked\"]}",
       false,
       false,
       1,
       {"two", "three"},
       {"STAT", "RETR 1", "RETR 2", "RETR 3", "DELE 2", "DELE 3", "QUIT"},
       0},
      // Nothing more is asked of a lost session, and the user is told what came.
      // clang-format off
      {"a connection dropped inside a message", "{}", true, false, 0, {},
       {"STAT", "RETR 1"}, 1},
      {"a refused STAT is no empty mailbox", "{\"STAT\": [\"-ERR mailbox busy\"]}", false, false, 0, {},
       {"STAT", "QUIT"}, 1},
      {"a refused login", "{\"PASS\": [\"-ERR wrong password\"]}", false, false, 0, {}, {"QUIT"}, 1},
      {"a receive folder that cannot hold files", "{}", false, true, 1, {},
       // clang-format on
       {"STAT", "RETR 1", "RETR 2", "RETR 3", "QUIT"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveJob receive;
    std::string script = "{\"messages\": " + MessagesJson(three) + ", \"replies\": " + c.replies;
    if (c.dropInRetr) script += ", \"drop_in_retr_after\": 20";
    FakePop3Server server(receive.home.Root() / "pop3", script + "}");
    receive.Settings().Pop3Port = server.Port();
    receive.Settings().DelMail = 1;
    if (c.unwritableFolder) {
      // A file where the folder should be: no user, not even root, can write below it.
      WriteFileBytes(receive.Inbox(), "not a folder");
    }

    EXPECT_EQ(receive.Run(), c.result);
    std::vector<std::string> stored;
    for (const auto& row : receive.window.ReceivedRows()) {
      const std::string raw = ReadFileBytes(row.filePath);
      stored.push_back(raw.substr(9, raw.find('\r') - 9));
    }
    EXPECT_EQ(stored, c.subjectsStored);
    if (!c.unwritableFolder) EXPECT_EQ(FilesIn(receive.Inbox()).size(), c.subjectsStored.size());
    EXPECT_EQ(Commands(server), c.commands);
    const auto boxes = receive.home.Notifications().Messages();
    EXPECT_EQ(boxes.size(), c.boxes);
    if (c.unwritableFolder && !boxes.empty()) EXPECT_EQ(boxes[0].caption, L"Error Opening file");
  }
}

// The answer the folder sync gives in place of fsync while a test of such a file system runs.
int g_folderSyncError = 0;

int RefusedFolderSync(int) {
  errno = g_folderSyncError;
  return -1;
}

// While alive, every folder sync after a new file took its name answers -1 with the error.
class FolderSyncAnswering {
 public:
  explicit FolderSyncAnswering(int error) {
    g_folderSyncError = error;
    SetFolderSyncForTests(RefusedFolderSync);
  }
  ~FolderSyncAnswering() { SetFolderSyncForTests(nullptr); }
  FolderSyncAnswering(const FolderSyncAnswering&) = delete;
  FolderSyncAnswering& operator=(const FolderSyncAnswering&) = delete;
};

// A receive folder on a file system that offers no sync of a folder (some
// network and FUSE file systems answer EINVAL or ENOTSUP): each message's
// file was synced itself, so the messages are stored and deleted, with no
// box. A folder sync that fails otherwise (EIO) is a failed write: no
// message is stored or deleted, and each is told with its file and the reason.
TEST(ReceiveJobScripted, AFolderSyncTheFileSystemDoesNotOfferIsNoFailedWrite) {
  std::vector<std::string> five;
  for (int number = 1; number <= 5; ++number)
    five.push_back("Subject: m" + std::to_string(number) + "\r\n\r\nbody " + std::to_string(number));
  const struct {
    int error;
    std::size_t stored;
  } cases[] = {{EINVAL, 5}, {ENOTSUP, 5}, {EIO, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(SystemErrorText(c.error));
    ReceiveJob receive;
    FakePop3Server server(receive.home.Root() / "pop3", "{\"messages\": " + MessagesJson(five) + "}");
    receive.Settings().Pop3Port = server.Port();
    receive.Settings().DelMail = 1;
    {
      FolderSyncAnswering folderSync(c.error);
      EXPECT_EQ(receive.Run(), 1);
    }
    EXPECT_EQ(receive.window.ReceivedRows().size(), c.stored);
    EXPECT_EQ(FilesIn(receive.Inbox()).size(), c.stored);
    std::size_t deleted = 0;
    for (const auto& line : server.Transcript()) deleted += line.rfind("<deleted", 0) == 0 ? 1 : 0;
    EXPECT_EQ(deleted, c.stored);
    const auto boxes = receive.home.Notifications().Messages();
    ASSERT_EQ(boxes.size(), 5 - c.stored);
    for (const auto& box : boxes) {
      EXPECT_EQ(box.caption, L"Error Opening file");
      EXPECT_TRUE(
          box.text.starts_with(L"The received message cannot be written to " + Utf8ToWide(receive.Inbox().native())))
          << WideToUtf8(box.text);
      EXPECT_TRUE(box.text.ends_with(L": " + Utf8ToWide(SystemErrorText(EIO)) + L".")) << WideToUtf8(box.text);
    }
  }
}

// A tmpfs of 64 KiB of the test's own, mounted on no folder and reached through
// its descriptor: one mounted on a folder would show in every namespace that
// shares the mount holding the folder, which in a chroot cannot be named to be
// made private. It goes with the last process that holds it.
class SmallFileSystem {
 public:
  SmallFileSystem() {
    const int context = ::fsopen("tmpfs", FSOPEN_CLOEXEC);
    if (context < 0) {
      refusal_ = "the system makes no tmpfs for this process: " + SystemErrorText(errno);
      return;
    }
    if (::fsconfig(context, FSCONFIG_SET_STRING, "size", "64k", 0) != 0 ||
        ::fsconfig(context, FSCONFIG_SET_STRING, "mode", "0700", 0) != 0 ||
        ::fsconfig(context, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) != 0) {
      refusal_ = "the tmpfs was not made: " + SystemErrorText(errno);
    } else if ((mount_ = ::fsmount(context, FSMOUNT_CLOEXEC, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV)) < 0) {
      refusal_ = "the tmpfs was not mounted: " + SystemErrorText(errno);
    } else if (!fs::is_directory(Root())) {
      refusal_ = "/proc does not show this process's descriptors";
      ::close(mount_);
      mount_ = -1;
    }
    ::close(context);
  }
  ~SmallFileSystem() {
    if (mount_ >= 0) ::close(mount_);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Made() const { return mount_ >= 0; }
  // Why none was made.
  const std::string& Refusal() const { return refusal_; }
  // Its top folder, for this process and the children it forks.
  fs::path Root() const { return fs::path("/proc/self/fd") / std::to_string(mount_); }

 private:
  int mount_ = -1;
  std::string refusal_;
};

// A receive folder on a disk that fills up: a message that does not fit is
// told once, by a box that names its file and the system's reason in the
// interface language, and stays on the server; the messages before and
// after it are stored and deleted. Job logs on that disk are told the same
// way, each by its own file. The disk is a small file system of the test's
// own; where the system makes none, the test is skipped.
TEST(ReceiveJobScripted, AFullDiskIsToldOnceWithTheFileAndTheReason) {
  const std::vector<std::string> three = {
      "Subject: one\r\n\r\n1", "Subject: two\r\n\r\n" + std::string(256 * 1024, 'x'), "Subject: three\r\n\r\n3"};
  const struct Language {
    const char* file;  // the program's texts from this file, or its own words
    const char* message;
    const char* log;
  } languages[] = {
      {nullptr, "The received message cannot be written to %1: %2.", "The file %1 cannot be written: %2."},
      {"russian.xml", "Не удаётся записать полученное письмо в %1: %2.", "Не удаётся записать файл %1: %2."}};
  const struct Case {
    const char* name;
    bool fullFromTheStart;  // with the job's logs on the disk
    std::vector<std::string> stored;
    std::vector<std::string> deleted;
  } cases[] = {
      {"a disk that fills up on the way", false, {"one", "three"}, {"<deleted uid-1>", "<deleted uid-3>"}},
      {"a disk full from the start, the job's logs on it", true, {}, {}},
  };
  for (const Language& language : languages) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language.file ? language.file : "the program's own words") + ", " + c.name);
      ReceiveJob receive;
      FakePop3Server server(receive.home.Root() / "pop3", "{\"messages\": " + MessagesJson(three) + "}");
      receive.Settings().Pop3Port = server.Port();
      receive.Settings().DelMail = 1;
      SmallFileSystem small;
      if (!small.Made()) GTEST_SKIP() << "no small file system to fill: " << small.Refusal();
      const fs::path disk = small.Root();
      receive.Settings().ReceiveMailFolder = Utf8ToWide((disk / "inbox").native());
      receive.options.UseSendCheckHistoryLog = c.fullFromTheStart;
      receive.options.LogsFolder = Utf8ToWide((disk / "logs").native());
      const fs::path report = receive.home.Root() / "child-report.txt";
      const bool ran = RunForked(
          [&] {
            fs::create_directories(disk / "inbox");
            fs::create_directories(disk / "logs");
            if (c.fullFromTheStart) {
              // Every block taken.
              const std::string filler(64 * 1024, 'f');
              const int file = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
              while (file >= 0 && ::write(file, filler.data(), filler.size()) > 0) {
              }
              if (file >= 0) ::close(file);
            }
            if (language.file) {
              CLanguageItem texts;
              if (texts.LoadLanguageFile(Utf8ToWide(
                      (fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / language.file).native())) != 1)
                return false;
              LangWindow program;
              program.LoadWindowTexts(L"program", &texts, nullptr);
              std::vector<std::wstring> words;
              for (int i = 0; i < static_cast<int>(ProgramText::kCount); ++i) words.push_back(program.GetLangText(i));
              SetProgramTexts(words);
            }
            std::string said = "result " + std::to_string(receive.Run()) + "\n";
            // The boxes are the child's own: it says what it was told, and what it stored.
            for (const fs::path& file : FilesIn(disk / "inbox")) {
              const std::string text = ReadFileBytes(file);
              said += "file " + text.substr(9, text.find('\r') - 9) + "\n";
            }
            for (const auto& box : receive.home.Notifications().Messages())
              said += "box " + WideToUtf8(box.text) + "\n";
            WriteFileBytes(report, said);
            return true;
          },
          120000);
      ASSERT_TRUE(ran) << ReadFileBytes(report);
      std::string expected = "result 1\n";
      for (const std::string& subject : c.stored) expected += "file " + subject + "\n";
      const auto said = [&](const std::string& words, const std::string& file, int error) {
        std::string text = std::regex_replace(words, std::regex("%2"), SystemErrorText(error));
        return "box " + std::regex_replace(text, std::regex("%1"), file) + "\n";
      };
      // The names of the messages' files end in five random letters or digits.
      for (const std::string subject : {"one1", "two2", "three3"}) {
        if (std::find(c.stored.begin(), c.stored.end(), subject.substr(0, subject.size() - 1)) == c.stored.end())
          expected += said(language.message, (disk / "inbox" / subject).string() + "XXXXX.txt", ENOSPC);
      }
      if (c.fullFromTheStart) {
        for (const char* log : {"check1.log", "uncheck1.log"})
          expected += said(language.log, (disk / "logs" / log).string(), ENOSPC);
      }
      const std::string got =
          std::regex_replace(ReadFileBytes(report), std::regex("([a-z]+[0-9])[A-Za-z0-9]{5}\\.txt"), "$1XXXXX.txt");
      EXPECT_EQ(got, expected);
      std::vector<std::string> deleted;
      for (const auto& line : server.Transcript())
        if (line.rfind("<deleted", 0) == 0) deleted.push_back(line);
      EXPECT_EQ(deleted, c.deleted);
    }
  }
}

// A command the server refuses leaves the session as it was and the job
// goes on with the next message; a message the list leaves out, or sizes so
// that the size cannot be read, is retrieved all the same. A session lost at
// any command ends the job there, says so, and deletes nothing (no QUIT
// reaches the server).
TEST(ReceiveJobScripted, ARefusalLeavesTheSessionUsableAndALostSessionEndsTheJob) {
  const std::vector<std::string> three = {"Subject: one\r\n\r\n1", "Subject: two\r\n\r\n2", "Subject: three\r\n\r\n3"};
  struct Case {
    const char* name;
    std::string replies;  // the scripted replies, as JSON
    int result;
    std::vector<std::string> subjectsStored;
    std::vector<std::string> commands;  // after the login
    std::vector<std::string> deleted;   // what the server deleted for good
  };
  const Case cases[] = {
      // The size only sizes the client's first buffer: the message is retrieved all the same.
      {"a message the list leaves out",
       R"({"LIST": [)" + JsonString("+OK\r\n1 30\r\n3 30\r\n.") + "]}",
       1,
       {"one", "two", "three"},
       {"STAT", "RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"},
       {"<deleted uid-1>", "<deleted uid-2>", "<deleted uid-3>"}},
      {"a size the list gives that cannot be read",
       R"({"LIST": [)" + JsonString("+OK\r\n1 30\r\n2 3O\r\n3 30\r\n.") + "]}",
       1,
       {"one", "two", "three"},
       {"STAT", "RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"},
       {"<deleted uid-1>", "<deleted uid-2>", "<deleted uid-3>"}},
      {"a server without unique ids",
       R"({"UIDL": ["-ERR not supported"]})",
       1,
       {"one", "two", "three"},
       {"STAT", "RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"},
       {"<deleted uid-1>", "<deleted uid-2>", "<deleted uid-3>"}},
      {"a refused DELE",
       R"({"DELE": ["-ERR locked"]})",
       1,
       {"one", "two", "three"},
       {"STAT", "RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"},
       {"<deleted uid-2>", "<deleted uid-3>"}},
      {"a session lost at the unique ids", R"({"UIDL": ["close"]})", 0, {}, {"STAT"}, {}},
      {"a session lost at the second DELE",
       R"({"DELE": ["+OK", "close"]})",
       0,
       {"one", "two", "three"},
       {"STAT", "RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 2"},
       {}},
      {"a session lost at QUIT",
       R"({"QUIT": ["close"]})",
       0,
       {"one", "two", "three"},
       {"STAT", "RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveJob receive;
    CLanguageItem english;
    ASSERT_EQ(english.LoadLanguageFile(
                  Utf8ToWide((fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / "english.xml").native())),
              1);
    receive.language = &english;
    FakePop3Server server(receive.home.Root() / "pop3",
                          "{\"messages\": " + MessagesJson(three) + ", \"replies\": " + c.replies + "}");
    receive.Settings().Pop3Port = server.Port();
    receive.Settings().DelMail = 1;

    EXPECT_EQ(receive.Run(), c.result);
    std::vector<std::string> stored;
    for (const auto& row : receive.window.ReceivedRows()) {
      const std::string raw = ReadFileBytes(row.filePath);
      stored.push_back(raw.substr(9, raw.find('\r') - 9));
    }
    EXPECT_EQ(stored, c.subjectsStored);
    EXPECT_EQ(FilesIn(receive.Inbox()).size(), c.subjectsStored.size());
    EXPECT_EQ(Commands(server), c.commands);
    std::vector<std::string> deleted;
    for (const auto& line : server.Transcript())
      if (line.rfind("<deleted", 0) == 0) deleted.push_back(line);
    EXPECT_EQ(deleted, c.deleted);
    // A lost session is told, with how many are stored, and nothing else is.
    const auto boxes = receive.home.Notifications().Messages();
    ASSERT_EQ(boxes.size(), c.result == 1 ? 0u : 1u);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].flags & kIconMask, kIconWarning);
      EXPECT_NE(boxes[0].text.find(std::to_wstring(c.subjectsStored.size()) + L" of the 3"), std::wstring::npos)
          << WideToUtf8(boxes[0].text);
    }
  }
}

// A message leaves the server only once its file is on the disk: every
// stored file is synced before the client sends its first DELE. Lines the
// server began with a doubled "." are stored with one.
TEST(ReceiveJobScripted, EveryStoredFileIsOnTheDiskBeforeAnyDele) {
  ReceiveJob receive;
  const std::vector<std::string> messages = {"Subject: one\r\n\r\n.\r\n..two dots\r\n.one dot\r\nend",
                                             "Subject: two\r\n\r\n2"};
  FakePop3Server server(receive.home.Root() / "pop3", "{\"messages\": " + MessagesJson(messages) + "}");
  receive.Settings().Pop3Port = server.Port();
  receive.Settings().DelMail = 1;
  DebugCapture commands;                         // what the client sent, in its order
  std::vector<std::pair<fs::path, bool>> syncs;  // each synced file, and whether a DELE had gone by then
  SetFileSyncObserver(
      [&](const fs::path& path) { syncs.emplace_back(path, commands.Text().find("DELE") != std::string::npos); });
  const int result = receive.Run();
  SetFileSyncObserver({});

  ASSERT_EQ(result, 1);
  const auto rows = receive.window.ReceivedRows();
  ASSERT_EQ(rows.size(), messages.size());
  for (const auto& row : rows) {
    const auto synced =
        std::find_if(syncs.begin(), syncs.end(), [&](const auto& s) { return s.first == row.filePath; });
    ASSERT_NE(synced, syncs.end()) << row.filePath << " was never synced";
    EXPECT_FALSE(synced->second) << row.filePath << " was synced after a DELE";
  }
  EXPECT_EQ(ReadFileBytes(rows[0].filePath), messages[0] + "\r\n");
  const auto sent = Commands(server);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "DELE 1") + std::count(sent.begin(), sent.end(), "DELE 2"), 2);
  EXPECT_NE(commands.Text().find("DELE 1"), std::string::npos);  // the trace shows the DELE the check looks for
}

TEST(ReceiveJobScripted, AnEmptyMailboxGivesNoRowsAndAnUnsavedProjectWithoutPathNoJob) {
  ReceiveJob receive;
  FakePop3Server server(receive.home.Root() / "pop3", "{}");
  receive.Settings().Pop3Port = server.Port();
  receive.Settings().DelMail = 1;
  EXPECT_EQ(receive.Run(), 1);
  EXPECT_TRUE(receive.window.ReceivedRows().empty());
  EXPECT_EQ(Commands(server), (std::vector<std::string>{"STAT", "QUIT"}));
  EXPECT_TRUE(FilesIn(receive.Inbox()).empty());

  // The Save command runs first; a project still without a file gets no job.
  receive.project.Saved = 0;
  receive.project.ProjectPath.clear();
  EXPECT_EQ(receive.Run(), 0);
  EXPECT_EQ(receive.window.SaveCount(), 1);
  EXPECT_EQ(Commands(server).size(), 2u);
}

// A language whose text n of the main window reads "text n", the job's language while alive.
class NumberedTexts {
 public:
  explicit NumberedTexts(ReceiveJob& receive) : receive_(receive) {
    TestHome& home = receive.home;
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language id=\"test\" version=\"1\">\n"
        "<window id=\"main\" caption=\"Main\">\n";
    for (int n = 0; n < 200; ++n) xml += "t" + std::to_string(n) + "=text " + std::to_string(n) + "\n";
    WriteFileBytes(home.Root() / "texts.xml", xml + "</window>\n</language>\n");
    loaded = language_.LoadLanguageFile(Utf8ToWide((home.Root() / "texts.xml").native()));
    receive.language = &language_;
  }
  ~NumberedTexts() { receive_.language = nullptr; }
  int loaded = 0;

 private:
  ReceiveJob& receive_;
  CLanguageItem language_;
};

// A session lost in the middle of a receive: what came is stored and listed,
// nothing more is asked of the server, the user is told how many of how many
// came in the interface language, and the log says the same instead of a
// line for each message never fetched.
TEST(ReceiveJobScripted, ALostSessionIsToldWithTheCountAndTheRestStayOnTheServer) {
  const std::vector<std::string> messages = {"From: one@example.test\r\n\r\n1", "From: two@example.test\r\n\r\n2",
                                             "From: three@example.test\r\n\r\n3", "From: four@example.test\r\n\r\n4",
                                             "From: five@example.test\r\n\r\n5"};
  struct Case {
    const char* file;
    const wchar_t* says;
    const wchar_t* caption;
  };
  const Case cases[] = {
      {"english.xml",
       L"The connection to the POP3 server was lost: 1 of the 5 messages are stored, and all 5 stay on the server.",
       L"Receiving mail"},
      {"russian.xml", L"Связь с POP3-сервером прервалась: сохранено писем — 1 из 5, и все 5 остаются на сервере.",
       L"Получение почты"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ReceiveJob receive;
    CLanguageItem language;
    ASSERT_EQ(language.LoadLanguageFile(
                  Utf8ToWide((fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Languages" / c.file).native())),
              1);
    receive.language = &language;
    receive.options.UseSendCheckHistoryLog = true;
    const fs::path logs = receive.home.Root() / "logs";
    receive.options.LogsFolder = Utf8ToWide(logs.native());
    receive.Settings().DelMail = 1;
    // The first message comes whole; the connection closes at the second RETR.
    FakePop3Server server(receive.home.Root() / "pop3",
                          "{\"messages\": " + MessagesJson(messages) + ", \"replies\": {\"RETR\": [" +
                              JsonString("+OK\r\n" + messages[0] + "\r\n.") + ", \"close\"]}}");
    receive.Settings().Pop3Port = server.Port();

    EXPECT_EQ(receive.Run(), 0);
    const auto rows = receive.window.ReceivedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ReadFileBytes(rows[0].filePath), messages[0] + "\r\n");
    EXPECT_EQ(Commands(server), (std::vector<std::string>{"STAT", "RETR 1", "RETR 2"}));
    const auto boxes = receive.home.Notifications().Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.says);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].flags & kIconMask, kIconWarning);
    EXPECT_EQ(ReadFileBytes(logs / "check1.log"), "check list: \r\none@example.test\r\n");
    // In the ANSI code page, which holds these texts.
    std::wstring uncheck;
    ASSERT_TRUE(CodePageToWide(ReadFileBytes(logs / "uncheck1.log"), GetAnsiCodePage(), uncheck));
    EXPECT_EQ(uncheck, L"error check list: \r\n" + std::wstring(c.says) + L"\r\n");
  }
}

TEST(ReceiveJobScripted, TheReportAndTheLogsTellStoredFromFailed) {
  ReceiveJob receive;
  NumberedTexts texts(receive);
  ASSERT_EQ(texts.loaded, 1);
  receive.options.UseMailReport = 1;
  receive.options.TypeEndSendMessage = 0;
  receive.options.UseSendCheckHistoryLog = true;
  const fs::path logs = receive.home.Root() / "logs";
  receive.options.LogsFolder = Utf8ToWide(logs.native());
  const std::vector<std::string> messages = {"From: one@example.test\r\n\r\n1", "From: two@example.test\r\n\r\n2",
                                             "From: three@example.test\r\n\r\n3"};
  FakePop3Server server(receive.home.Root() / "pop3",
                        "{\"messages\": " + MessagesJson(messages) + ", \"replies\": {\"RETR\": [\"-ERR locked\"]}}");
  receive.Settings().Pop3Port = server.Port();

  ASSERT_EQ(receive.Run(), 1);
  auto boxes = receive.home.Notifications().Messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, L"text 72");
  EXPECT_EQ(boxes[0].text, L"text 38");
  EXPECT_EQ(ReadFileBytes(logs / "check1.log"), "check list: \r\ntwo@example.test\r\nthree@example.test\r\n");
  // The message that did not come has no sender to tell it by: the log names its number on the server.
  EXPECT_EQ(ReadFileBytes(logs / "uncheck1.log"), "error check list: \r\nMessage 1 of the mailbox\r\n");

  struct Case {
    const char* name;
    std::string script;
    int result;
    std::wstring caption, text;
  } cases[] = {
      {"an empty mailbox", "{}", 1, L"text 48", L"text 107"},
      {"a refused login", "{\"replies\": {\"PASS\": [\"-ERR no\"]}}", 0, L"text 17", L"text 75"},
      {"a refused STAT", "{\"replies\": {\"STAT\": [\"-ERR busy\"]}}", 0, L"text 17", L"text 75"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveJob again;
    NumberedTexts againTexts(again);
    again.options.UseMailReport = 1;
    again.options.UseSendCheckHistoryLog = true;
    again.options.LogsFolder = Utf8ToWide((again.home.Root() / "logs").native());
    FakePop3Server empty(again.home.Root() / "pop3", c.script);
    again.Settings().Pop3Port = empty.Port();
    EXPECT_EQ(again.Run(), c.result);
    boxes = again.home.Notifications().Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_TRUE(FilesIn(again.home.Root() / "logs").empty());  // no log files
  }
}

TEST(ReceiveJobVirtual, TheFilesOfTheSourceFolderBecomeRowsWithoutAServer) {
  ReceiveJob receive;
  receive.options.VirtualSend = 1;
  receive.Settings().DelMail = 1;
  receive.Settings().ReceiveMailFolder.clear();
  const fs::path inbox = receive.home.TestPaths().DataRoot() / "Mail" / "Check";
  const fs::path source = receive.home.TestPaths().DataRoot().parent_path() / "Mail" / "Check";
  WriteFileBytes(source / "a.txt", "From: a@example.test\r\nSubject: first\r\n\r\nA");
  WriteFileBytes(source / "b.txt", "From: b@example.test\r\nSubject: second\r\n\r\nB");
  fs::create_directories(source / "folder");
  // The jobs' own bookkeeping is no message.
  WriteFileBytes(source / ".received-ids", "uid-1\tlocalhost\tuser\n");

  ASSERT_EQ(receive.Run(), 1);
  auto rows = receive.window.ReceivedRows();
  ASSERT_EQ(rows.size(), 2u);
  std::set<std::string> texts;
  for (const auto& row : rows) {
    EXPECT_EQ(fs::path(row.filePath).parent_path(), inbox);
    texts.insert(ReadFileBytes(row.filePath));
  }
  EXPECT_EQ(texts, (std::set<std::string>{ReadFileBytes(source / "a.txt"), ReadFileBytes(source / "b.txt")}));
  EXPECT_EQ(FilesIn(source).size(), 3u);

  // A source that is the receive folder itself is listed, not copied again.
  RecordingWindowPort again;
  receive.options.VirtualSend = 1;
  auto job = MakeMailJob(MailJob::kReceiveMode, receive.project, &receive.options, {}, again);
  receive.Settings().ReceiveMailFolder = Utf8ToWide(source.native());
  ASSERT_EQ(ReceiveMailJob(*job), 1);
  EXPECT_EQ(again.ReceivedRows().size(), 2u);
  EXPECT_EQ(FilesIn(source).size(), 3u);
  for (const auto& row : again.ReceivedRows()) EXPECT_EQ(fs::path(row.filePath).parent_path(), source);
  EXPECT_EQ(receive.home.Notifications().Count(), 0u);
}

// A message whose lines end in LF alone still shows its From, Subject and Date.
TEST(ReceiveJobScripted, AMessageWithLfLineEndsShowsItsHeadersInItsRow) {
  ReceiveJob receive;
  const std::string message =
      "From: ann@example.test\nSubject: Hello\n\tagain\nDate: Mon, 14 Dec 2026 09:00:00 +0000\n\nbody\n";
  FakePop3Server server(receive.home.Root() / "pop3", "{\"messages\": " + MessagesJson({message}) + "}");
  receive.Settings().Pop3Port = server.Port();

  ASSERT_EQ(receive.Run(), 1);

  const auto rows = receive.window.ReceivedRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].cells[0], L"ann@example.test");
  EXPECT_EQ(rows[0].cells[2], L"Hello again");
  EXPECT_EQ(rows[0].cells[3], L"Mon, 14 Dec 2026 09:00:00 +0000");
  EXPECT_EQ(fs::path(rows[0].filePath).filename().string().rfind("annexampletestHelloagain1", 0), 0u)
      << rows[0].filePath;
}

// A project opened from a file whose receive folder lies outside its own
// folder: no connection and no folder until the user has confirmed the place.
TEST(ReceiveJobScripted, AnUnconfirmedOutsideFolderKeepsTheJobFromStarting) {
  ReceiveJob receive;
  receive.project.ProjectPath = Utf8ToWide((receive.home.Root() / "projects" / "mail.vdx").native());
  receive.project.WritePlaceConsent =
      PlaceConsent::ForOpenedProject(receive.Settings(), receive.project.ProjectPath, {});
  FakePop3Server server(receive.home.Root() / "pop3",
                        "{\"messages\": " + MessagesJson({"From: a@b\r\nSubject: one\r\n\r\nbody"}) + "}");
  receive.Settings().Pop3Port = server.Port();

  EXPECT_EQ(receive.Run(), 0);
  EXPECT_FALSE(fs::exists(receive.Inbox()));
  EXPECT_TRUE(server.Transcript().empty());
  EXPECT_TRUE(receive.window.ReceivedRows().empty());

  receive.project.WritePlaceConsent.Confirm({receive.Inbox()});
  ASSERT_EQ(receive.Run(), 1);
  EXPECT_EQ(FilesIn(receive.Inbox()).size(), 1u);
}

}  // namespace
}  // namespace vellamora::test
