// The send job on its worker thread against a real Postfix: an HTML message
// with a picture and an attached file, filled for each recipient row, one
// message per distinct address, and the send and unsend logs. One test: the
// servers take seconds to start.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "support/MailServers.h"
#include "transport/MailJobRunner.h"
#include "transport/send_job_world.h"
#include "transport/smtp_test_helpers.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

struct Recipient {
  std::string nameUtf8;
  std::vector<std::string> to;  // the message's To addresses
  std::string cityUtf8;
};

TEST(SendJobWithPostfix, EachDistinctAddressGetsOneMessageFilledForItsRow) {
  SendJobWorld world;
  MailServers servers(world.home.Root());
  TrustedRoots roots(servers.Value("CA_FILE"));
  world.UseServer(servers.Port("SMTP_PORT"));
  auto& settings = *world.project.SettingsRecord;
  settings.SecurityType = 2;  // STARTTLS
  settings.UseLogin = 1;
  settings.Login = Utf8ToWide(servers.User());
  settings.SmtpPassword = Utf8ToWide(servers.Password());
  settings.MessageType = 1;
  settings.SendEncode = 3;  // utf-8: the page goes out in it, not in the ANSI code page

  const fs::path docs = world.home.Root() / "project" / "docs";
  WriteFileBytes(docs / "pic.gif", "GIF89a" + std::string(600, '\x7f'));
  WriteFileBytes(world.home.Root() / "price.txt", "Prices\r\n");
  world.project.MessageFile = Utf8ToWide((docs / "message.htm").string());
  world.project.MessageText = L"<html><body><p>Dear {%!Name%} from {%!City%}</p><img src=\"pic.gif\"></body></html>";
  world.project.Files.push_back(Utf8ToWide((world.home.Root() / "price.txt").string()));

  // "ann" stands inside "joann" and comes after it; "ANN" repeats "ann".
  world.AddRow(L"Джо", L"joann@example.test", L"Тверь");
  world.AddRow(L"Боб", L"", L"Омск");
  world.AddRow(L"Анна", L"  ann@example.test ", L"Псков");
  world.AddRow(L"Кот", L"cat@example.test, dan@example.test", L"Курск");
  world.AddRow(L"Анна снова", L"ANN@example.test", L"Псков");
  world.AddRow(L"Ева", L"eve@example.test, not an address", L"Орёл");

  MailJobRunner runner;
  ASSERT_TRUE(
      runner.Start(MakeMailJob(MailJob::kSendMode, world.project, &world.options, world.columns, world.window)));
  runner.Wait();

  const std::map<std::string, Recipient> expected = {
      {"joann@example.test", {"Джо", {"joann@example.test"}, "Тверь"}},
      {"ann@example.test", {"Анна", {"ann@example.test"}, "Псков"}},
      {"cat@example.test", {"Кот", {"cat@example.test", "dan@example.test"}, "Курск"}},
      {"dan@example.test", {"Кот", {"cat@example.test", "dan@example.test"}, "Курск"}},
      {"eve@example.test", {"Ева", {"eve@example.test"}, "Орёл"}},
  };
  const auto delivered = servers.WaitForMessages(expected.size() + 1, 1500);
  ASSERT_EQ(delivered.size(), expected.size());
  std::map<std::string, int> seen;
  for (const auto& file : delivered) {
    const std::string raw = ReadFileBytes(file);
    const auto at = raw.find("X-Original-To: ");
    ASSERT_NE(at, std::string::npos);
    const std::string address = raw.substr(at + 15, raw.find_first_of("\r\n", at) - at - 15);
    ++seen[address];
    ASSERT_EQ(expected.count(address), 1u) << address;
    const Recipient& recipient = expected.at(address);
    std::string to;
    for (const auto& each : recipient.to) {
      to += std::string(to.empty() ? "" : ",") + "[" + JsonString(recipient.nameUtf8) + ", " + JsonString(each) + "]";
    }
    const std::string body = "<html><body><p>Dear " + recipient.nameUtf8 + " from " + recipient.cityUtf8 +
                             "</p><img src=\"cid:pic.gif\"></body></html>";
    const auto part = [](const std::string& name, const std::string& type, const fs::path& file) {
      return "{\"filename\": " + JsonString(name) + ", \"content_type\": " + JsonString(type) +
             ", \"content_id\": " + JsonString(name) + ", \"file\": " + JsonString(file.string()) + "}";
    };
    const std::string json =
        "{\"from\": [\"Sender\", \"sender@example.test\"], \"to\": [" + to + "]," +
        "\"subject\": " + JsonString("Hello " + recipient.nameUtf8) + "," +
        "\"reply_to\": \"sender@example.test\", \"x_mailer\": \"Vellamora 1.2.3.4\"," +
        "\"body\": {\"type\": \"text/html\", \"text\": " + JsonString(body) + ", \"charset\": \"utf-8\"}," +
        "\"cids_resolve\": true," +
        "\"structure\": \"multipart/mixed(multipart/alternative(text/html),text/plain,image/gif)\"," +
        "\"attachments\": [" + part("price.txt", "text/plain", world.home.Root() / "price.txt") + "," +
        part("pic.gif", "image/gif", docs / "pic.gif") + "]}";
    const fs::path expectation = world.home.Root() / ("expected-" + address + ".json");
    WriteFileBytes(expectation, json);
    const auto check = CheckMailMessage(file, expectation);
    EXPECT_TRUE(check.ok) << address << ": " << check.report;
  }
  for (const auto& [address, count] : seen) EXPECT_EQ(count, 1) << address;

  // Four messages; the cells as they were sent, and the piece that is no address.
  EXPECT_EQ(world.SentCountShown(), 4);
  EXPECT_EQ(world.Log("send"),
            "send list: \r\njoann@example.test\r\nann@example.test\r\ncat@example.test, dan@example.test\r\n"
            "eve@example.test, not an address\r\n");
  const std::string unsent = world.Log("unsend");
  EXPECT_NE(unsent.find("error send list: \r\nnot an address\r\n"), std::string::npos) << unsent;
  world.ExpectEndSteps();
  const auto lines = world.window.ReportLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), L"Connect to server localhost to port " + std::to_wstring(servers.Port("SMTP_PORT")));
  EXPECT_EQ(lines.back(), L"Disconnect server localhost");
}

}  // namespace
}  // namespace vellamora::test
