// The receive job the whole way: mail sent through Postfix with the SMTP
// client is received from Dovecot into the receive folder and each stored
// file reads back into the text that was sent. The servers take seconds to
// start, so one case walks every path a user meets with real servers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "message/CMailMessage.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "project/CProjectSettings.h"
#include "foundation/OptionsData.h"
#include "support/peers/MailServers.h"
#include "support/RecordingWindowPort.h"
#include "support/TestHome.h"
#include "transport/CSmtp.h"
#include "transport/MailJob.h"
#include "transport/ReceiveMailJob.h"
#include "support/transport/PostfixMail.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

std::wstring WithoutTrailingLineEnds(std::wstring text) {
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  return text;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ReceiveJobWithDovecot, MailSentThroughPostfixIsStoredListedAndDeletedOnlyOnceWritten) {
  TestHome home;
  MailServers servers(home.Root());
  TrustedRoots roots(servers.Value("CA_FILE"));
  DebugCapture debug;

  const auto attachment = home.Root() / "report.bin";
  std::ofstream(attachment, std::ios::binary) << std::string(5000, '\x7f');
  const std::vector<MailToSend> messages = {
      {"Receive one", L"First line\r\n.\r\n..two dots\r\n.one dot\r\nlast line", false, false},
      // Sent as encoded words, shown decoded.
      {"Привет two", L"Здравствуйте!\r\nТекст письма в windows-1251.\r\nКонец", false, false},
      {"Receive three", L"<html><body><p>Привет, <b>мир</b></p></body></html>", true, true},
  };
  ASSERT_NO_FATAL_FAILURE(SendThroughPostfix(servers, messages, attachment));
  const auto delivered = servers.WaitForMessages(messages.size());
  ASSERT_EQ(delivered.size(), messages.size());
  // What Dovecot serves: each delivered file with its lines ended by CR LF.
  std::multiset<std::string> served;
  for (const auto& file : delivered) {
    std::string text;
    for (const char c : ReadFileBytes(file)) {
      if (c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
      text += c;
    }
    served.insert(text);
  }

  CProject project;
  project.ProjectPath = Utf8ToWide((home.Root() / "project.vlm").native());
  project.Saved = 1;
  CProjectSettings& settings = *project.SettingsRecord;
  settings.Pop3Server = L"localhost";
  settings.Pop3Login = Utf8ToWide(servers.User());
  settings.Pop3Password = Utf8ToWide(servers.Password());
  OptionsData options;
  auto run = [&](RecordingWindowPort& window) {
    auto job = MakeMailJob(MailJob::kReceiveMode, project, &options, {}, window);
    return ReceiveMailJob(*job);
  };

  // A receive folder that cannot be made (a file stands in its place): every
  // message stays on the server although the project asks for deletion.
  const fs::path blocked = home.Root() / "blocked";
  WriteFileBytes(blocked, "a file, not a folder");
  settings.ReceiveMailFolder = Utf8ToWide((blocked / "inbox").native());
  settings.DelMail = 1;
  settings.POP3SecurityType = 0;
  settings.Pop3Port = servers.Port("POP3_PORT");
  {
    RecordingWindowPort window;
    EXPECT_EQ(run(window), 1);
    EXPECT_TRUE(window.ReceivedRows().empty());
    const auto boxes = home.Notifications().Messages();
    ASSERT_EQ(boxes.size(), messages.size());
    for (const auto& box : boxes) EXPECT_EQ(box.caption, L"Error Opening file");
    EXPECT_EQ(Count(debug.Text(), "DELE"), 0u);
  }

  // TLS from the first byte, deletion off: the messages are stored and listed.
  const fs::path inbox = home.Root() / "inbox";
  settings.ReceiveMailFolder = Utf8ToWide(inbox.native());
  settings.DelMail = 0;
  settings.POP3SecurityType = 1;
  settings.Pop3Port = servers.Port("POP3S_PORT");
  std::set<fs::path> firstFiles;
  {
    RecordingWindowPort window;
    EXPECT_EQ(run(window), 1);
    const auto rows = window.ReceivedRows();
    ASSERT_EQ(rows.size(), messages.size());
    std::set<std::wstring> subjects;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE(k);
      const auto& row = rows[k];
      EXPECT_EQ(row.position, static_cast<std::int32_t>(k));
      const fs::path path = row.filePath;
      EXPECT_EQ(path.parent_path(), inbox);
      firstFiles.insert(path);
      const std::string raw = ReadFileBytes(path);
      const MailToSend* sent = nullptr;
      for (const auto& message : messages) {
        if (Utf8ToWide(message.subject) == row.cells[2]) sent = &message;
      }
      ASSERT_NE(sent, nullptr) << WideToUtf8(row.cells[2]);
      subjects.insert(row.cells[2]);
      auto text = ReadMailText(raw);
      ASSERT_TRUE(text) << raw;
      EXPECT_EQ(WithoutTrailingLineEnds(*text), sent->text) << raw;

      EXPECT_NE(row.cells[0].find(L"sender@example.test"), std::wstring::npos);
      EXPECT_NE(row.cells[1].find(Utf8ToWide(servers.User())), std::wstring::npos);
      EXPECT_FALSE(row.cells[3].empty());
      // No Sender field: the envelope sender the server recorded in Return-Path stands in.
      EXPECT_EQ(row.cells[4], L"sender@example.test");
      // Stored byte for byte as served: the listed size is the file's, in KB rounded up.
      EXPECT_EQ(served.count(raw), 1u) << raw;
      EXPECT_EQ(row.cells[5], std::to_wstring((raw.size() + 1023) / 1024));
      // The name: the letters of the raw From and Subject, the number, five random characters.
      const std::string name = path.filename().string();
      EXPECT_EQ(name.rfind("senderexampletest", 0), 0u) << name;
    }
    EXPECT_EQ(subjects.size(), messages.size());
    for (const auto& row : rows) {
      if (row.cells[2] == L"Receive three") EXPECT_NE(row.cells[5], L"0");  // the one with the attachment
    }
    EXPECT_EQ(window.ProgressValues(), (std::vector<std::int32_t>{33, 66, 100}));
    EXPECT_EQ(Count(debug.Text(), "DELE"), 0u);
  }

  // The upgrade by STLS on the plain port, deletion off, into a folder of
  // its own: the same messages, stored there.
  const fs::path upgradedInbox = home.Root() / "upgraded";
  settings.ReceiveMailFolder = Utf8ToWide(upgradedInbox.native());
  settings.POP3SecurityType = 2;
  settings.Pop3Port = servers.Port("POP3_PORT");
  {
    RecordingWindowPort window;
    EXPECT_EQ(run(window), 1);
    EXPECT_EQ(window.ReceivedRows().size(), messages.size());
    EXPECT_NE(debug.Text().find("STLS\r\n"), std::string::npos);
    EXPECT_EQ(Count(debug.Text(), "DELE"), 0u);
  }

  // TLS from the first byte again, deletion on: the messages are stored in
  // the first folder already, so they are not stored again, and they go from
  // the server.
  settings.ReceiveMailFolder = Utf8ToWide(inbox.native());
  settings.DelMail = 1;
  settings.POP3SecurityType = 1;
  settings.Pop3Port = servers.Port("POP3S_PORT");
  {
    RecordingWindowPort window;
    EXPECT_EQ(run(window), 1);
    EXPECT_TRUE(window.ReceivedRows().empty());
    for (const auto& file : firstFiles) EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(Count(debug.Text(), "DELE"), messages.size());
    EXPECT_EQ(Count(debug.Text(), "RETR "), 3 * messages.size());  // those of the three receives before alone
  }

  // Now the mailbox is empty: no rows, no files.
  {
    RecordingWindowPort window;
    EXPECT_EQ(run(window), 1);
    EXPECT_TRUE(window.ReceivedRows().empty());
  }
  // Each message once in each folder; a hidden file is the program's record of what it stored.
  for (const fs::path& folder : {inbox, upgradedInbox}) {
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder))
      if (!entry.path().filename().string().starts_with('.')) ++files;
    EXPECT_EQ(files, messages.size());
  }
  EXPECT_EQ(home.Notifications().Count(), messages.size());
  EXPECT_EQ(debug.Text().find(servers.Password()), std::string::npos);
}

}  // namespace
}  // namespace vellamora::test
