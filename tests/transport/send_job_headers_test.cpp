// What the send job puts in each message, read back from the scripted SMTP
// server and checked with python's own MIME parser: names, subjects and
// attached file names outside the ANSI code page, attached files found by
// their real names or the row failed, and a Message-ID for every message.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "support/peers/HttpPeer.h"
#include "support/peers/MailServers.h"
#include "support/ScopedEnvironment.h"
#include "support/transport/SendJobWorld.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

// Every message the server took, as the client sent it after DATA, dots unstuffed.
std::vector<std::string> MessagesHeard(const FakeSmtpServer& server) {
  std::vector<std::string> messages;
  bool inData = false;
  std::string message;
  for (const auto& line : server.Transcript()) {
    if (!inData) {
      inData = line == "DATA";
      message.clear();
      continue;
    }
    if (line == ".") {
      messages.push_back(message);
      inData = false;
      continue;
    }
    message += (line.rfind('.', 0) == 0 ? line.substr(1) : line) + "\r\n";
  }
  return messages;
}

// The value of a header field of a raw message (first line only), empty without one.
std::string HeaderValue(const std::string& message, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const std::size_t at = ("\r\n" + message).find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size() - 2;
  return message.substr(start, message.find("\r\n", start) - start);
}

fs::path WriteExpectation(const fs::path& folder, const std::string& name, const std::string& json) {
  const fs::path file = folder / (name + ".json");
  WriteFileBytes(file, json);
  return file;
}

// Runs the python check on one message; the report when it finds a fault.
void ExpectMessage(const SendJobWorld& world, const std::string& raw, const std::string& name,
                   const std::string& json) {
  const fs::path message = world.home.Root() / (name + ".eml");
  WriteFileBytes(message, raw);
  const auto check = CheckMailMessage(message, WriteExpectation(world.home.Root(), name, json));
  EXPECT_TRUE(check.ok) << name << ": " << check.report << "\n" << raw.substr(0, raw.find("\r\n\r\n"));
}

// Subjects and names are written from the wide text in the project's send
// charset, or in UTF-8 when the send charset cannot hold them: every
// character arrives, the ANSI code page (1251 here) notwithstanding.
TEST(SendJobHeaders, NamesAndSubjectsKeepEveryCharacterInTheSendCharset) {
  struct Case {
    const char* name;
    int sendEncode;
    std::string subjectUtf8;  // "{%!Name%}" appended by the test
    std::string rowNameUtf8;
    std::string charsetLabel;  // of the subject's encoded words
  };
  const std::string longJapanese = "日本語の件名はとても長くて一つの符号化語には収まりません、ですから分けます";
  const Case cases[] = {
      {"utf-8 holds everything", 3, "naïve ✓ 日本 ", "日本 太郎", "utf-8"},
      {"windows-1251 holds Cyrillic", 0, "Привет, ", "Анна", "windows-1251"},
      {"what windows-1251 cannot hold goes in utf-8", 0, "naïve ✓ 日本 ", "Анна ✓", "utf-8"},
      {"a multibyte charset is cut between characters", 27, longJapanese + " ", "山田", "shift_jis"},
      {"a shifting charset closes each word", 120, longJapanese + " ", "山田", "iso-2022-jp"},
      {"koi8-r", 1, "Отчёт ", "Пётр", "koi8-r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendJobWorld world;
    FakeSmtpServer server(world.home.Root(), "{}");
    world.UseServer(server.Port());
    world.project.SettingsRecord->SendEncode = c.sendEncode;
    world.project.SettingsRecord->Name = Utf8ToWide("Отправитель ✓");
    world.project.Subject = Utf8ToWide(c.subjectUtf8) + L"{%!Name%}";
    world.AddRow(Utf8ToWide(c.rowNameUtf8), L"a@example.test");

    EXPECT_EQ(world.Run(), 1);

    const auto messages = MessagesHeard(server);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(HeaderValue(messages[0], "Subject").find("=?" + c.charsetLabel + "?B?"), std::string::npos)
        << HeaderValue(messages[0], "Subject");
    ExpectMessage(world, messages[0], "message",
                  "{\"from\": [" + JsonString("Отправитель ✓") + ", \"sender@example.test\"], \"to\": [[" +
                      JsonString(c.rowNameUtf8) +
                      ", \"a@example.test\"]], \"subject\": " + JsonString(c.subjectUtf8 + c.rowNameUtf8) + "}");
  }
}

// Attached files are opened by their own names, whatever characters they
// hold; a file that cannot be read fails its row (error 404 naming it), and
// nothing of that row reaches the server.
TEST(SendJobHeaders, AttachedFilesGoByTheirRealNamesOrTheRowFails) {
  for (const bool oneIsMissing : {false, true}) {
    SCOPED_TRACE(oneIsMissing ? "one file missing" : "every file there");
    SendJobWorld world;
    FakeSmtpServer server(world.home.Root(), "{}");
    world.UseServer(server.Port());
    world.project.SettingsRecord->SendEncode = 3;
    world.options.ViewPanel = 1;
    const fs::path folder = world.home.Root() / "файлы ✓";
    const fs::path report = folder / "отчёт ✓ 日本.txt";
    const fs::path price = folder / "price ✓.txt";
    WriteFileBytes(report, "report of the month\r\n");
    if (!oneIsMissing) WriteFileBytes(price, "prices\r\n");
    world.project.Files = {Utf8ToWide(report.string()), Utf8ToWide(price.string())};
    world.AddRows({L"a@example.test", L"b@example.test"});

    EXPECT_EQ(world.Run(), 1);

    const auto messages = MessagesHeard(server);
    if (!oneIsMissing) {
      ASSERT_EQ(messages.size(), 2u);
      const auto attachment = [](const std::string& name, const fs::path& file) {
        return "{\"filename\": " + JsonString(name) + ", \"file\": " + JsonString(file.string()) + "}";
      };
      ExpectMessage(world, messages[0], "with-attachments",
                    "{\"to\": [[\"a\", \"a@example.test\"]], \"attachments\": [" +
                        attachment("отчёт ✓ 日本.txt", report) + ", " + attachment("price ✓.txt", price) + "]}");
      EXPECT_EQ(world.SentCountShown(), 2);
      continue;
    }
    EXPECT_TRUE(messages.empty());
    for (const auto& line : server.Transcript()) EXPECT_NE(line.rfind("MAIL FROM:", 0), 0u) << line;
    EXPECT_EQ(world.SentCountShown(), 0);
    // The missing file is named as it is, whatever the ANSI code page holds:
    // the log is UTF-8 (marked so) when it must be, and each row says why it failed.
    const std::string unsent = world.Log("unsend");
    ASSERT_EQ(unsent.rfind("\xEF\xBB\xBF", 0), 0u) << unsent;
    EXPECT_NE(unsent.find("a@example.test\r\nb@example.test\r\n"), std::string::npos) << unsent;
    for (const char* address : {"a@example.test", "b@example.test"}) {
      const std::string reason = "Attachment file does not exist\r\n" + price.string() + "\r\nSystem error: ";
      const std::size_t at = unsent.find(reason);
      ASSERT_NE(at, std::string::npos) << unsent;
      EXPECT_NE(unsent.find(std::string("EMail: ") + address, at), std::string::npos) << unsent;
    }
    const auto lines = world.window.ReportLines();
    const auto failures = std::count_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
      return line.find(L"Attachment file does not exist; " + Utf8ToWide(price.string()) + L"; ") == 0;
    });
    EXPECT_EQ(failures, 2) << "every failed row on the report panel names the file as it is";
    for (const auto& line : lines) EXPECT_NE(line.rfind(L"Sent to ", 0), 0u) << WideToUtf8(line);
  }
}

// Each message has its own Message-ID on the sender's domain.
TEST(SendJobHeaders, EveryMessageHasItsOwnMessageIdOnTheSendersDomain) {
  SendJobWorld world;
  FakeSmtpServer server(world.home.Root(), "{}");
  world.UseServer(server.Port());
  world.AddRows({L"a@example.test", L"b@example.test", L"c@example.test"});

  EXPECT_EQ(world.Run(), 1);

  const auto messages = MessagesHeard(server);
  ASSERT_EQ(messages.size(), 3u);
  std::set<std::string> ids;
  for (const auto& message : messages) {
    const std::string id = HeaderValue(message, "Message-ID");
    EXPECT_TRUE(std::regex_match(id, std::regex("<[0-9a-f]+\\.[0-9a-f]{24}@example\\.test>"))) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), messages.size());
}

// A row's subject is filled once: the message's "$Subject" fields take the
// subject as it was sent. Counted by a web field in the subject whose page
// answers how often it was fetched.
TEST(SendJobHeaders, TheSubjectIsFilledOncePerRow) {
  SendJobWorld world;
  ScopedEnvironment noProxy{"http_proxy", ""};
  ScopedEnvironment noAllProxy{"all_proxy", ""};
  ScopedEnvironment noAllProxyUpper{"ALL_PROXY", ""};
  fs::create_directories(world.home.Root() / "site");
  HttpPeer peer(world.home.Root() / "site");
  FakeSmtpServer server(world.home.Root(), "{}");
  world.UseServer(server.Port());
  world.project.Subject = L"#{%$Load.Web \"" + peer.Url("/_/count") + L"\"%}";
  world.project.MessageText = L"{%$Subject%}|{%$Subject%}|{%$Subject%}";
  world.AddRows({L"a@example.test", L"b@example.test"});

  EXPECT_EQ(world.Run(), 1);

  const auto messages = MessagesHeard(server);
  ASSERT_EQ(messages.size(), 2u);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string count = std::to_string(i + 1);
    EXPECT_EQ(HeaderValue(messages[i], "Subject"), "#" + count);
    const std::string body = messages[i].substr(messages[i].find("\r\n\r\n") + 4);
    EXPECT_EQ(body.substr(0, body.find("\r\n")), "#" + count + "|#" + count + "|#" + count);
  }
}

}  // namespace
}  // namespace vellamora::test
