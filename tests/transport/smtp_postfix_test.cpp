// The SMTP client against a real Postfix with SASL through Dovecot. Each test
// starts its own servers (a few seconds), so the cases here are few and each
// walks several paths in one go.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "support/EndsWithin.h"
#include "support/peers/MailServers.h"
#include "support/TestHome.h"
#include "transport/CSmtp.h"
#include "foundation/Base64.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ModeCase {
  const char* name;
  int mode;
  const char* portPrefix;
};
constexpr ModeCase kModes[] = {
    {"plain", CSmtp::kPlain, "SMTP_PORT"},
    {"starttls", CSmtp::kStartTls, "SMTP_PORT"},
    {"tls", CSmtp::kTlsFromStart, "SMTPS_PORT"},
};
struct MechanismCase {
  const char* name;
  const char* portSuffix;
};
constexpr MechanismCase kMechanisms[] = {
    {"LOGIN", "_LOGIN"}, {"PLAIN", "_PLAIN"}, {"CRAM-MD5", "_CRAM_MD5"}, {"DIGEST-MD5", "_DIGEST_MD5"}};

// The client's own waits for an answer last minutes (ten at the end of the
// data): a message built wrong, which the server waits on for more, would hold
// the test for an hour. The conversations of a test end well within this.
Deadline ConversationBound() { return Deadline(std::chrono::minutes(4), "the conversation with Postfix"); }

void FillSimpleMessage(CSmtp& smtp, const std::string& subject) {
  smtp.ClearAll();
  smtp.SetSenderName("Sender");
  smtp.SetSenderMail("sender@example.test");
  smtp.AddRecipient("first@example.test", "First");
  smtp.SetSubject(subject);
  smtp.SetHtml(false);
  smtp.SetMessageBody("Hello from " + subject + "\r\n");
}

// What Postfix logged of the logins, one "sasl_method=..." per message.
std::multiset<std::string> LoggedMechanisms(const std::filesystem::path& log) {
  std::multiset<std::string> found;
  std::string text = ReadText(log);
  std::regex pattern("sasl_method=([A-Z0-9-]+)");
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[1]);
  return found;
}

TEST(SmtpWithPostfix, EverySecurityModeLogsInWithEveryMechanismAndDelivers) {
  TestHome home;
  MailServers servers(home.Root());
  const Deadline bound = ConversationBound();
  TrustedRoots roots(servers.Value("CA_FILE"));
  DebugCapture debug;

  std::vector<std::string> subjects;
  for (const auto& mode : kModes) {
    for (const auto& mechanism : kMechanisms) {
      SCOPED_TRACE(std::string(mode.name) + " " + mechanism.name);
      const std::string subject = std::string("Login ") + mode.name + " " + mechanism.name;
      CSmtp smtp;
      try {
        ASSERT_TRUE(smtp.Connect(
            "localhost", static_cast<std::uint16_t>(servers.Port(std::string(mode.portPrefix) + mechanism.portSuffix)),
            mode.mode, 1, servers.User().c_str(), servers.Password().c_str()));
        FillSimpleMessage(smtp, subject);
        ASSERT_TRUE(smtp.Send());
        smtp.Disconnect();
      } catch (const ECSmtp& error) {
        // The server's own account, for a failure that only shows under load.
        FAIL() << error.GetErrorCode() << " " << error.ErrorText() << "\nmail server log:\n"
               << ReadFileBytes(servers.PostfixLog());
      }
      subjects.push_back(subject);
    }
  }

  // Without a mechanism filter the server offers all four: in the clear the
  // client keeps the password off the wire, inside TLS it takes LOGIN first.
  for (const auto& mode : kModes) {
    CSmtp smtp;
    const std::string subject = std::string("Preferred ") + mode.name;
    ASSERT_NO_THROW(smtp.Connect("localhost", static_cast<std::uint16_t>(servers.Port(mode.portPrefix)), mode.mode, 1,
                                 servers.User().c_str(), servers.Password().c_str()));
    FillSimpleMessage(smtp, subject);
    ASSERT_TRUE(smtp.Send());
    subjects.push_back(subject);
  }

  auto delivered = servers.WaitForMessages(subjects.size());
  ASSERT_EQ(delivered.size(), subjects.size());
  std::set<std::string> deliveredSubjects;
  for (const auto& file : delivered) {
    std::smatch match;
    std::string text = ReadText(file);
    ASSERT_TRUE(std::regex_search(text, match, std::regex("\r?\nSubject: ([^\r\n]*)"))) << text;
    deliveredSubjects.insert(match[1]);
  }
  EXPECT_EQ(deliveredSubjects, std::set<std::string>(subjects.begin(), subjects.end()));

  std::multiset<std::string> expectedMechanisms;
  for (const auto& mode : kModes) {
    (void)mode;
    for (const auto& mechanism : kMechanisms) expectedMechanisms.insert(mechanism.name);
  }
  expectedMechanisms.insert("CRAM-MD5");  // plain
  expectedMechanisms.insert("LOGIN");     // STARTTLS
  expectedMechanisms.insert("LOGIN");     // TLS from the first byte
  EXPECT_EQ(LoggedMechanisms(servers.PostfixLog()), expectedMechanisms);

  // The trace shows the conversation but never the password, plain or in any form sent.
  const std::string trace = debug.Text();
  const std::string password = servers.Password();
  const std::string user = servers.User();
  EXPECT_NE(trace.find("MAIL FROM: <sender@example.test>"), std::string::npos);
  EXPECT_EQ(trace.find(password), std::string::npos);
  EXPECT_EQ(trace.find(Base64EncodeBytes(password.data(), password.size())), std::string::npos);
  const std::string plainMessage = user + '\0' + user + '\0' + password;
  EXPECT_EQ(trace.find(Base64EncodeBytes(plainMessage.data(), plainMessage.size())), std::string::npos);
  EXPECT_FALSE(std::regex_search(trace, std::regex("(^|\n)AUTH PLAIN ")));
}

TEST(SmtpWithPostfix, ConnectionFailuresReconnectAndSeveralMessagesPerConnection) {
  TestHome home;
  MailServers servers(home.Root());
  const Deadline bound = ConversationBound();

  {
    // A server whose certificate chain the client cannot verify.
    TrustedRoots roots(servers.Value("STRANGER_CA_FILE"));
    for (const auto& mode : {CSmtp::kStartTls, CSmtp::kTlsFromStart}) {
      CSmtp smtp;
      const char* port = mode == CSmtp::kStartTls ? "SMTP_PORT" : "SMTPS_PORT";
      try {
        smtp.Connect("localhost", static_cast<std::uint16_t>(servers.Port(port)), mode, 1, servers.User().c_str(),
                     servers.Password().c_str());
        ADD_FAILURE() << "an unknown authority was accepted";
      } catch (const ECSmtp& error) {
        EXPECT_EQ(error.GetErrorCode(), 414);
        EXPECT_NE(error.GetDetail().find("certificate"), std::string::npos) << error.GetDetail();
      }
      EXPECT_EQ(smtp.CheckConnection(0), 0);
    }
  }

  TrustedRoots roots(servers.Value("CA_FILE"));
  // Two wrong passwords (more would make the SASL server hold back its
  // answers past Postfix's wait): the refusal has one code whatever the
  // mechanism, and nothing of the password in the error.
  for (const auto& mechanism : {kMechanisms[0], kMechanisms[1]}) {
    SCOPED_TRACE(mechanism.name);
    CSmtp smtp;
    const std::string wrong = "Wrong-Secret-77";
    try {
      smtp.Connect("localhost",
                   static_cast<std::uint16_t>(servers.Port(std::string("SMTPS_PORT") + mechanism.portSuffix)),
                   CSmtp::kTlsFromStart, 1, servers.User().c_str(), wrong.c_str());
      ADD_FAILURE() << "a wrong password was accepted";
    } catch (const ECSmtp& error) {
      EXPECT_EQ(error.GetErrorCode(), 406) << error.ErrorText();
      EXPECT_EQ(error.ErrorText().find(wrong), std::string::npos);
      EXPECT_EQ(error.ErrorText().find(Base64EncodeBytes(wrong.data(), wrong.size())), std::string::npos);
      EXPECT_EQ(error.GetDetail().rfind("Data: ", 0), 0u) << error.GetDetail();
    }
  }

  // The certificate names 127.0.0.1 too: the address verifies as a name would.
  CSmtp smtp;
  try {
    smtp.Connect("127.0.0.1", static_cast<std::uint16_t>(servers.Port("SMTP_PORT")), CSmtp::kStartTls, 1,
                 servers.User().c_str(), servers.Password().c_str());
  } catch (const ECSmtp& error) {
    FAIL() << error.GetErrorCode() << " " << error.ErrorText() << "\nmail server log:\n"
           << ReadText(servers.PostfixLog());
  }
  FillSimpleMessage(smtp, "First on one connection");
  ASSERT_TRUE(smtp.Send());
  smtp.SendRset();
  FillSimpleMessage(smtp, "Second on one connection");
  ASSERT_TRUE(smtp.Send());
  EXPECT_EQ(smtp.CheckConnection(1), 1);

  // After a disconnect, mode 3 brings back the same kind of connection with
  // the stored login, and Send connects on demand as well.
  smtp.Disconnect();
  EXPECT_EQ(smtp.CheckConnection(0), 0);
  ASSERT_NO_THROW(smtp.Connect("127.0.0.1", static_cast<std::uint16_t>(servers.Port("SMTP_PORT")), CSmtp::kKeepSecurity,
                               1, nullptr, nullptr));
  EXPECT_EQ(smtp.GetSecurityType(), CSmtp::kStartTls);
  FillSimpleMessage(smtp, "After reconnecting");
  ASSERT_TRUE(smtp.Send());
  smtp.Disconnect();
  FillSimpleMessage(smtp, "Connected by Send");
  ASSERT_TRUE(smtp.Send());
  smtp.Disconnect();

  EXPECT_EQ(servers.WaitForMessages(4).size(), 4u);
  // Two STARTTLS logins on the address, one more by Send itself: LOGIN inside TLS each time.
  auto mechanisms = LoggedMechanisms(servers.PostfixLog());
  EXPECT_EQ(mechanisms.count("LOGIN"), 4u);
}

// The text of a one-part message, as delivered to the Maildir: the bytes
// after the blank line that ends the header.
std::string DeliveredBody(const std::string& message) {
  const std::size_t end = message.find("\n\n");
  return end == std::string::npos ? "(no header end)" : message.substr(end + 2);
}

// The text arrives as it was sent: the end of data adds no empty line, and a
// text that ends with a line break ends with that one only.
TEST(SmtpWithPostfix, TheDeliveredTextIsTheSentText) {
  TestHome home;
  MailServers servers(home.Root());
  const Deadline bound = ConversationBound();
  TrustedRoots roots(servers.Value("CA_FILE"));
  struct Case {
    const char* body;
    const char* delivered;  // in the Maildir, with LF line breaks
  } const cases[] = {
      {"One line", "One line\n"},
      {"Two\r\nlines\r\n", "Two\nlines\n"},
      {"Ends with an empty line\r\n\r\n", "Ends with an empty line\n\n"},
      {".\r\n.dot first\r\n..two\r\nlast", ".\n.dot first\n..two\nlast\n"},
      {"", ""},
  };
  CSmtp smtp;
  ASSERT_NO_THROW(smtp.Connect("localhost", static_cast<std::uint16_t>(servers.Port("SMTP_PORT")), CSmtp::kStartTls, 1,
                               servers.User().c_str(), servers.Password().c_str()));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    FillSimpleMessage(smtp, "Text " + std::to_string(i));
    smtp.SetMessageBody(cases[i].body);
    ASSERT_TRUE(smtp.Send());
    smtp.SendRset();
  }
  smtp.Disconnect();
  std::map<std::string, std::string> bodies;
  for (const auto& file : servers.WaitForMessages(std::size(cases))) {
    std::string message = ReadText(file);
    std::erase(message, '\r');
    std::smatch subject;
    if (std::regex_search(message, subject, std::regex("\nSubject: (Text [0-9]+)\n")))
      bodies[subject[1]] = DeliveredBody(message);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].body);
    EXPECT_EQ(bodies["Text " + std::to_string(i)], cases[i].delivered);
  }
}

}  // namespace
}  // namespace vellamora::test

namespace vellamora::test {
namespace {

struct ExpectedAttachment {
  std::string filename;  // UTF-8
  std::string contentType;
  std::string contentId;  // UTF-8
  std::filesystem::path file;
};

std::string ExpectationJson(const std::string& fromName, const std::string& subject, const std::string& bodyType,
                            const std::string& bodyText, const std::string& charset, const std::string& structure,
                            const std::vector<ExpectedAttachment>& attachments) {
  std::string json = "{\"from\": [" + JsonString(fromName) + ", \"sender@example.test\"],";
  json +=
      "\"to\": [[" + JsonString("Первый Получатель") + ", \"first@example.test\"], [\"\", \"second@example.test\"]],";
  json += "\"subject\": " + JsonString(subject) + ", \"reply_to\": \"sender@example.test\",";
  json += "\"x_mailer\": \"Vellamora 1.2.3.4\",";
  json += "\"body\": {\"type\": " + JsonString(bodyType) + ", \"text\": " + JsonString(bodyText) +
          ", \"charset\": " + JsonString(charset) + "},";
  json += "\"structure\": " + JsonString(structure) + ", \"attachments\": [";
  for (size_t i = 0; i < attachments.size(); ++i) {
    if (i) json += ",";
    json += "{\"filename\": " + JsonString(attachments[i].filename) +
            ", \"content_type\": " + JsonString(attachments[i].contentType) +
            ", \"content_id\": " + JsonString(attachments[i].contentId) +
            ", \"file\": " + JsonString(attachments[i].file.string()) + "}";
  }
  return json + "]}";
}

std::string BinaryBytes(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 3)) & 0xFF);
  return bytes;
}

TEST(SmtpWithPostfix, MessagesArriveWithTheirHeadersTextAndParts) {
  TestHome home;
  MailServers servers(home.Root());
  const Deadline bound = ConversationBound();
  TrustedRoots roots(servers.Value("CA_FILE"));

  // Files as the project would attach them: full local paths, and pictures of
  // an HTML page under names relative to its folder.
  const auto docs = home.Root() / "docs";
  const auto picture = docs / "img" / "logo.png";
  const auto report = docs / "Отчёт за март.pdf";
  const auto sheet = docs / "table.docx";
  const auto exact = docs / "exact.bin";
  WriteFileBytes(picture, "\x89PNG\r\n\x1a\n" + BinaryBytes(3000, 1));
  WriteFileBytes(report, BinaryBytes(100000, 2));
  WriteFileBytes(sheet, BinaryBytes(55, 3));
  WriteFileBytes(exact, BinaryBytes(54 * 3, 4));

  CSmtp smtp;
  ASSERT_NO_THROW(smtp.Connect("localhost", static_cast<std::uint16_t>(servers.Port("SMTP_PORT")), CSmtp::kStartTls, 1,
                               servers.User().c_str(), servers.Password().c_str()));
  smtp.SetXMailer("Vellamora 1.2.3.4");
  smtp.SetMailerFlag(true);

  auto fill = [&](bool html) {
    smtp.ClearAll();
    smtp.SetSenderName(Cp1251("Отправитель \"Компания\""));
    smtp.SetSenderMail("sender@example.test");
    smtp.SetReplyTo("sender@example.test");
    smtp.AddRecipient("first@example.test", Cp1251("Первый Получатель").c_str());
    smtp.AddRecipient("second@example.test");
    smtp.SetXPriority(2);
    smtp.SetHtml(html);
  };

  // Plain text in the ANSI code page, with a long line, a lone dot and a line
  // that starts with one; the charset left as the client's default.
  const std::string longLine(3000, 'x');
  const std::string plainText = "Здравствуйте!\r\n.\r\n..точка в начале\r\n" + longLine + "\r\nКонец";
  fill(false);
  smtp.SetSubject(Cp1251("Тема письма: отчёт за март, очень длинная тема, которая не помещается в одно слово"));
  smtp.SetMessageBody(Cp1251(plainText));
  smtp.ClearAttachments();
  smtp.AttachmentPaths().clear();
  for (const auto& file : {report, sheet, exact}) {
    smtp.AddAttachment(Cp1251(file.string()));
    smtp.AttachmentPaths().push_back(file.string());
  }
  ASSERT_TRUE(smtp.Send());
  smtp.SendRset();

  // HTML with a picture it refers to by cid, and an attached document beside it.
  const std::string htmlText = "<html><body><p>Привет, <b>мир</b></p><img src=\"cid:img/logo.png\"></body></html>";
  fill(true);
  smtp.SetSubject("Plain ASCII subject");
  smtp.SetCharSet("windows-1251");
  smtp.SetMessageBody(Cp1251(htmlText));
  smtp.ClearAttachments();
  smtp.AttachmentPaths().clear();
  smtp.AddAttachment("img/logo.png");
  smtp.AttachmentPaths().push_back(picture.string());
  smtp.AddAttachment(sheet.string());
  smtp.AttachmentPaths().push_back(sheet.string());
  ASSERT_TRUE(smtp.Send());
  smtp.Disconnect();

  // Each message arrives once per recipient; the first recipient's copies are checked.
  std::vector<std::filesystem::path> delivered;
  for (const auto& file : servers.WaitForMessages(4)) {
    if (ReadText(file).find("X-Original-To: first@example.test") != std::string::npos) delivered.push_back(file);
  }
  ASSERT_EQ(delivered.size(), 2u);
  if (ReadText(delivered[0]).find("Plain ASCII subject") != std::string::npos) std::swap(delivered[0], delivered[1]);

  const auto plainExpected = home.Root() / "plain.json";
  WriteFileBytes(plainExpected,
                 ExpectationJson("Отправитель \"Компания\"",
                                 "Тема письма: отчёт за март, очень длинная тема, которая не помещается в одно слово",
                                 "text/plain", plainText, "windows-1251",
                                 "multipart/mixed(text/plain,application/octet-stream,application/octet-stream,"
                                 "application/octet-stream)",
                                 {{"Отчёт за март.pdf", "application/octet-stream", "", report},
                                  {"table.docx", "application/octet-stream", "table.docx", sheet},
                                  {"exact.bin", "application/octet-stream", "exact.bin", exact}}));
  auto plainCheck = CheckMailMessage(delivered[0], plainExpected);
  EXPECT_TRUE(plainCheck.ok) << plainCheck.report;

  const auto htmlExpected = home.Root() / "html.json";
  WriteFileBytes(
      htmlExpected,
      ExpectationJson("Отправитель \"Компания\"", "Plain ASCII subject", "text/html", htmlText, "windows-1251",
                      "multipart/mixed(multipart/alternative(text/html),image/png,application/octet-stream)",
                      {{"logo.png", "image/png", "img/logo.png", picture},
                       {"table.docx", "application/octet-stream", "table.docx", sheet}}));
  auto htmlCheck = CheckMailMessage(delivered[1], htmlExpected);
  EXPECT_TRUE(htmlCheck.ok) << htmlCheck.report;

  // The sender's folders never reach the recipient.
  for (const auto& file : delivered) {
    EXPECT_EQ(ReadText(file).find(docs.string()), std::string::npos);
    EXPECT_NE(ReadText(file).find("X-Priority: 2 (High)"), std::string::npos);
  }
}

}  // namespace
}  // namespace vellamora::test
