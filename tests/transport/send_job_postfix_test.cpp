// The send job on its worker thread against a real Postfix: an HTML message
// with a picture and an attached file, filled for each recipient row, one
// message per distinct address, and the send and unsend logs; the text as
// typed in every send charset; a server that ends its connections after a
// few messages. The servers take seconds to start: each test walks several
// cases with one start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "foundation/ProgramTexts.h"
#include "platform/Utf8.h"
#include "project/CProjectSettings.h"
#include "support/peers/MailServers.h"
#include "support/peers/PostfixLogin.h"
#include "transport/MailJobRunner.h"
#include "support/transport/PostfixSendJobWorld.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

namespace fs = std::filesystem;

struct Recipient {
  std::string nameUtf8;
  std::vector<std::string> to;  // the message's To addresses
  std::string cityUtf8;
};

TEST(SendJobWithPostfix, EachDistinctAddressGetsOneMessageFilledForItsRow) {
  PostfixSendJobWorld world;
  const MailServers& servers = world.servers;
  auto& settings = *world.project.SettingsRecord;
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

// The address a delivered message was for, from the line Postfix adds.
std::string DeliveredTo(const std::string& raw) {
  const auto at = raw.find("X-Original-To: ");
  if (at == std::string::npos) return {};
  return raw.substr(at + 15, raw.find_first_of("\r\n", at) - at - 15);
}

// The text as typed arrives whatever the project's send charset: a plain
// text in that charset, or in UTF-8 when the charset cannot hold it; an HTML
// page in that charset, with a character reference for each character it
// cannot hold, so the reader shows every one. One job per case.
TEST(SendJobWithPostfix, EveryCharacterTypedArrivesInTheSendCharsetOrAsItsReference) {
  SendJobWorld world;
  MailServers servers(world.home.Root());
  world.UseServer(servers.Port("SMTP_PORT"));
  const std::string mixed = "Привет, Γειά σου, 日本語, 😀";
  struct Case {
    const char* address;
    int messageType;  // 0 plain text, 1 HTML
    int sendEncode;
    std::string typed;    // UTF-8
    std::string charset;  // the body goes out in
    std::string sent;     // the body's text as it goes, when it differs from what was typed
  };
  const std::vector<Case> cases = {
      {"plain-utf8@example.test", 0, 3, mixed, "utf-8", ""},
      {"plain-1251@example.test", 0, 0, "Привет, мир", "windows-1251", ""},
      {"plain-koi8@example.test", 0, 1, "Привет, мир № «1»", "utf-8", ""},
      {"plain-koi8-cyrillic@example.test", 0, 1, "Привет, мир", "koi8-r", ""},
      {"plain-1251-mixed@example.test", 0, 0, mixed, "utf-8", ""},
      {"html-1251@example.test", 1, 0, "<p>" + mixed + "</p>", "windows-1251",
       "<p>Привет, &#915;&#949;&#953;&#940; &#963;&#959;&#965;, &#26085;&#26412;&#35486;, &#128512;</p>"},
      {"html-koi8@example.test", 1, 1, "<p>Счёт № 5 «за май»</p>", "koi8-r",
       "<p>Счёт &#8470; 5 &#171;за май&#187;</p>"},
      {"html-utf8@example.test", 1, 3, "<p>" + mixed + "</p>", "utf-8", ""},
  };
  const fs::path docs = world.home.Root() / "project" / "docs";
  world.project.MessageFile = Utf8ToWide((docs / "message.htm").string());
  for (const Case& c : cases) {
    world.project.Recipients.DeleteAllRows();
    world.AddRow(L"Name", Utf8ToWide(c.address));
    world.project.SettingsRecord->MessageType = c.messageType;
    world.project.SettingsRecord->SendEncode = c.sendEncode;
    world.project.MessageText = Utf8ToWide(c.typed);
    EXPECT_EQ(world.Run(), 1) << c.address;
  }
  const auto delivered = servers.WaitForMessages(cases.size() + 1, 1500);
  ASSERT_EQ(delivered.size(), cases.size());
  for (const auto& file : delivered) {
    const std::string raw = ReadFileBytes(file);
    const std::string address = DeliveredTo(raw);
    const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& one) { return address == one.address; });
    ASSERT_NE(c, cases.end()) << address;
    SCOPED_TRACE(address);
    std::string body = "{\"type\": " + JsonString(c->messageType ? "text/html" : "text/plain") +
                       ", \"charset\": " + JsonString(c->charset) +
                       ", \"text\": " + JsonString(c->sent.empty() ? c->typed : c->sent);
    if (c->messageType) body += ", \"shown_text\": " + JsonString(c->typed);
    const fs::path expectation = world.home.Root() / (address + ".json");
    WriteFileBytes(expectation, "{\"to\": [[\"Name\", " + JsonString(address) + "]], \"body\": " + body + "}}");
    const auto check = CheckMailMessage(file, expectation);
    EXPECT_TRUE(check.ok) << check.report;
  }
}

// A field as Help (F1) shows it, with what it gives in Help's example mailing.
struct HelpField {
  std::string field;    // "{%!Name%}"
  std::string example;  // what it gives
};

std::string HtmlText(std::string text) {
  for (const auto& [entity, character] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""},
                                          std::pair{"&#39;", "'"}, std::pair{"&amp;", "&"}}) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
      text.replace(at, std::strlen(entity), character);
  }
  return text;
}

// Help shows each form of field in the subject or the message in a table,
// with what it gives for the first row of an example mailing, whose subject
// it writes too. That mailing, set up from Help's own examples (the row's
// values, the variable, the sender, the moment of sending) and sent through
// Postfix with every field of the table in its message, delivers each of
// Help's examples, in both languages; every field Help writes anywhere is
// one its table shows.
TEST(SendJobWithPostfix, EveryFieldHelpShowsIsFilledAsHelpSays) {
  SendJobWorld world;
  MailServers servers(world.home.Root());
  world.UseServer(servers.Port("SMTP_PORT"));
  CProjectSettings& settings = *world.project.SettingsRecord;
  settings.SendEncode = 3;  // utf-8
  int sent = 0;
  for (const char* language : {"english.html", "russian.html"}) {
    SCOPED_TRACE(language);
    const std::string help = ReadFileBytes(fs::path(VELLAMORA_SOURCE_DIR) / "Settings" / "Help" / language);
    std::vector<HelpField> fields;
    const std::regex row("<tr><td><code>(\\{%[^<]*%\\})</code></td><td>[^<]*</td><td>([^<]*)</td></tr>");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), row); it != std::sregex_iterator(); ++it)
      fields.push_back({HtmlText((*it)[1]), HtmlText((*it)[2])});
    const std::regex anyField("\\{%[^<]*?%\\}");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), anyField); it != std::sregex_iterator(); ++it) {
      const std::string field = HtmlText(it->str());
      EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](const HelpField& f) { return f.field == field; }))
          << "Help writes " << field << " but does not show what it gives";
    }
    ASSERT_GE(fields.size(), 5u) << "Help shows no table of fields";
    std::smatch subject;
    ASSERT_TRUE(std::regex_search(help, subject, std::regex("<code class=\"subject\">([^<]*)</code>")));

    // The example mailing as Help describes it; the row's address is the test's own.
    const std::wstring address = L"help-" + Utf8ToWide(language) + L"@example.test";
    world.project.Recipients.DeleteAllRows();
    world.AddRow(L"", address, L"");
    settings.VariableNames.clear();
    settings.VariableValues.clear();
    std::wstring message;
    std::string expected;
    std::tm moment{};
    moment.tm_isdst = -1;
    for (const HelpField& f : fields) {
      const std::wstring field = Utf8ToWide(f.field.substr(2, f.field.size() - 4));
      const std::wstring example = Utf8ToWide(f.example);
      if (field.rfind(L"!", 0) == 0) {
        const auto column = std::find(world.columns.begin(), world.columns.end(), field.substr(1));
        ASSERT_NE(column, world.columns.end()) << f.field;
        world.project.Recipients.CopyCellText(0, static_cast<int>(column - world.columns.begin()), example);
      } else if (field.rfind(L"$Var.", 0) == 0) {
        settings.VariableNames.push_back(field.substr(5));
        settings.VariableValues.push_back(example);
      } else if (field == L"$MyName") {
        settings.Name = example;
      } else if (field == L"$MyEMail") {
        settings.EMail = example;
      } else if (field == L"$Date") {
        ASSERT_EQ(std::sscanf(f.example.c_str(), "%d.%d.%d", &moment.tm_mday, &moment.tm_mon, &moment.tm_year), 3);
        moment.tm_mon -= 1;
        moment.tm_year -= 1900;
      } else if (field == L"$Time") {
        ASSERT_EQ(std::sscanf(f.example.c_str(), "%d:%d:%d", &moment.tm_hour, &moment.tm_min, &moment.tm_sec), 3);
      }
      message += Utf8ToWide(f.field) + L"\r\n";
      expected += f.example + "\r\n";
    }
    world.project.Subject = Utf8ToWide(HtmlText(subject[1]));
    world.project.MessageText = message;
    world.home.TestClock().SetNow(std::chrono::system_clock::from_time_t(std::mktime(&moment)));
    ASSERT_EQ(world.Run(), 1);

    const auto delivered = servers.WaitForMessages(++sent);
    ASSERT_EQ(delivered.size(), static_cast<std::size_t>(sent));
    const fs::path expectation = world.home.Root() / (std::string(language) + ".json");
    const auto example = [&](const std::string& field) {
      const auto f =
          std::find_if(fields.begin(), fields.end(), [&](const HelpField& one) { return one.field == field; });
      return f == fields.end() ? std::string() : f->example;
    };
    WriteFileBytes(expectation, "{\"from\": [" + JsonString(example("{%$MyName%}")) + ", " +
                                    JsonString(example("{%$MyEMail%}")) + "], \"to\": [[" +
                                    JsonString(example("{%!Name%}")) + ", " + JsonString(WideToUtf8(address)) +
                                    "]], \"subject\": " + JsonString(example("{%$Subject%}")) +
                                    ", \"body\": {\"type\": \"text/plain\", \"text\": " + JsonString(expected) + "}}");
    const auto check = CheckMailMessage(delivered.back(), expectation);
    EXPECT_TRUE(check.ok) << check.report;
  }
}

// A server that ends the connection with 421 after a number of messages
// (Postfix here with its limit set low; stock exim allows 1000) takes every
// row all the same: the row it refused goes again on a new connection, once,
// and nothing lands on the failed list.
TEST(SendJobWithPostfix, AServerThatEndsItsConnectionAfterSomeMessagesStillGetsEveryRow) {
  SendJobWorld world;
  world.ReportOnThePage();
  MailServers servers(world.home.Root());
  world.UseServer(servers.Port("SMTP_PORT_LIMITED"));
  const int perConnection = std::stoi(servers.Value("SMTP_LIMITED_MESSAGES"));
  std::vector<std::wstring> addresses;
  for (int i = 1; i <= 3 * perConnection + 1; ++i) addresses.push_back(L"row" + std::to_wstring(i) + L"@example.test");
  world.AddRows(addresses);

  EXPECT_EQ(world.Run(), 1);

  const auto delivered = servers.WaitForMessages(addresses.size() + 1, 1500);
  std::set<std::string> to;
  for (const auto& file : delivered) to.insert(DeliveredTo(ReadFileBytes(file)));
  EXPECT_EQ(to.size(), addresses.size());
  EXPECT_EQ(delivered.size(), addresses.size()) << "no row went twice";
  EXPECT_EQ(world.SentCountShown(), static_cast<int>(addresses.size()));
  EXPECT_EQ(world.Log("unsend"), "");
  // The server's refusals were no failures: no line says one, and every row says it went.
  for (const auto& line : world.window.ReportLines())
    EXPECT_EQ(line.find(L"EMail: "), std::wstring::npos) << WideToUtf8(line);
  for (const auto& address : addresses) {
    const auto lines = world.window.ReportLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"Sent to " + address), 1) << WideToUtf8(address);
  }
  // The server's own log: it ended connections with its 421, and the job came back each time.
  const std::string log = ReadFileBytes(servers.PostfixLog());
  EXPECT_NE(log.find("too many messages in this connection"), std::string::npos);
  world.ExpectEndSteps();
}

// A formula that fails the same way in every row shows one box for the job,
// not one per row (the box waits for the user); the report panel and the
// error log tell each row's failure, and every row is still sent.
TEST(SendJobWithPostfix, AFormulaFailingInEveryRowShowsOneBoxAndTellsEachRow) {
  PostfixSendJobWorld world;
  world.ReportOnThePage();
  const MailServers& servers = world.servers;
  world.project.MessageText = L"Dear {%!Name%}, your code {%\"ab\" * 2000000000%}";
  const std::vector<std::wstring> addresses = {L"ann@example.test", L"bob@example.test", L"cid@example.test"};
  world.AddRows(addresses);

  EXPECT_EQ(world.Run(), 1);

  const auto delivered = servers.WaitForMessages(addresses.size() + 1, 1500);
  EXPECT_EQ(delivered.size(), addresses.size());
  EXPECT_EQ(world.SentCountShown(), static_cast<int>(addresses.size()));
  int formulaBoxes = 0;
  for (const auto& message : world.home.Notifications().Messages())
    if (message.caption == GetProgramText(ProgramText::kFormulaErrorCaption)) {
      ++formulaBoxes;
      EXPECT_NE(message.text.find(L"longer"), std::wstring::npos) << WideToUtf8(message.text);
    }
  EXPECT_EQ(formulaBoxes, 1);
  const auto lines = world.window.ReportLines();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const std::wstring start = L"Row " + std::to_wstring(i + 1) + L" (" + addresses[i] + L"): ";
    EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                            [&](const std::wstring& line) {
                              return line.rfind(start, 0) == 0 && line.find(L"longer") != std::wstring::npos;
                            }),
              1)
        << WideToUtf8(start);
  }
}

}  // namespace
}  // namespace vellamora::test
