// The POP3 client against a real Dovecot over the Maildir that Postfix
// delivers into: mail sent with the SMTP client is received in every
// security mode and read back into the text that was sent. The servers take
// seconds to start, so the cases are few and each walks many paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "message/CMailMessage.h"
#include "platform/Utf8.h"
#include "support/peers/MailServers.h"
#include "support/TestHome.h"
#include "transport/CPop3Connection.h"
#include "transport/CSmtp.h"
#include "support/transport/PostfixMail.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

std::wstring WithoutTrailingLineEnds(std::wstring text) {
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  return text;
}

TEST(Pop3WithDovecot, MailSentThroughPostfixIsReceivedInEveryModeAndReadsAsSent) {
  TestHome home;
  MailServers servers(home.Root());
  TrustedRoots roots(servers.Value("CA_FILE"));
  DebugCapture debug;
  const std::wstring user = Utf8ToWide(servers.User());
  const std::wstring password = Utf8ToWide(servers.Password());

  const auto attachment = home.Root() / "report.bin";
  std::ofstream(attachment, std::ios::binary) << std::string(5000, '\x7f');
  const std::vector<MailToSend> messages = {
      // Lines with dots at their start are stuffed twice on the way: by SMTP and by POP3.
      {"Receive one", L"First line\r\n.\r\n..two dots\r\n.one dot\r\nlast line", false, false},
      {"Receive two", L"Здравствуйте!\r\nТекст письма в windows-1251.\r\nКонец", false, false},
      {"Receive three", L"<html><body><p>Привет, <b>мир</b></p></body></html>", true, true},
  };
  ASSERT_NO_FATAL_FAILURE(SendThroughPostfix(servers, messages, attachment));
  ASSERT_EQ(servers.WaitForMessages(messages.size()).size(), messages.size());

  struct Mode {
    const char* name;
    int mode;
    const char* port;
  };
  const Mode modes[] = {{"plain", CPop3Connection::kPlain, "POP3_PORT"},
                        {"STLS", CPop3Connection::kUpgrade, "POP3_PORT"},
                        {"TLS", CPop3Connection::kTlsFromStart, "POP3S_PORT"}};
  CPop3Connection pop3;  // one client for every login, as the program keeps it
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    ASSERT_EQ(pop3.ConnectAndLogin(L"localhost", user, password, servers.Port(mode.port), mode.mode), 1)
        << SystemErrorText(pop3.LastError()) << " " << pop3.Socket().TlsErrorDetail();
    EXPECT_EQ(pop3.Socket().IsTlsActive(), mode.mode != CPop3Connection::kPlain);
    int count = 0;
    int total = 0;
    ASSERT_EQ(pop3.GetStat(count, total), 1);
    ASSERT_EQ(count, static_cast<int>(messages.size()));
    std::map<std::string, int> numberOfSubject;
    int sizes = 0;
    for (int number = 1; number <= count; ++number) {
      CPop3Mail mail;
      ASSERT_EQ(pop3.RetrieveMessage(number, mail), 1);
      std::uint32_t listed = 0;
      ASSERT_EQ(pop3.GetMessageSize(number, listed), 1);
      EXPECT_EQ(mail.Size(), static_cast<std::int32_t>(listed));
      sizes += mail.Size();
      const std::string subject = WideToUtf8(mail.GetSubject());
      numberOfSubject[subject] = number;
      const MailToSend* sent = nullptr;
      for (const auto& message : messages) {
        if (message.subject == subject) sent = &message;
      }
      ASSERT_NE(sent, nullptr) << subject;
      EXPECT_EQ(WideToUtf8(mail.GetTo()), "<" + servers.User() + ">");
      auto text = ReadMailText(mail.Text());
      ASSERT_TRUE(text) << mail.Text();
      EXPECT_EQ(WithoutTrailingLineEnds(*text), sent->text) << mail.Text();

      CPop3Mail header;
      ASSERT_EQ(pop3.RetrieveHeader(number, header), 1);
      EXPECT_EQ(header.GetSubject(), mail.GetSubject());
      EXPECT_EQ(header.GetBody(), L"");
      std::wstring id;
      EXPECT_EQ(pop3.GetMessageUid(number, id), 1);
      EXPECT_FALSE(id.empty());
    }
    EXPECT_EQ(sizes, total);
    EXPECT_EQ(numberOfSubject.size(), messages.size());
    EXPECT_EQ(pop3.SendNoop(), 1);
    EXPECT_EQ(pop3.ResetSession(), 1);
    EXPECT_EQ(pop3.Quit(), 1);
  }

  {
    // A server whose certificate no trusted authority signed gets no login.
    TrustedRoots stranger(servers.Value("STRANGER_CA_FILE"));
    for (const auto& mode : {modes[1], modes[2]}) {
      SCOPED_TRACE(mode.name);
      EXPECT_EQ(pop3.ConnectAndLogin(L"localhost", user, password, servers.Port(mode.port), mode.mode), 0);
      EXPECT_NE(pop3.Socket().TlsErrorDetail().find("certificate verif"), std::string::npos);
    }
  }

  // Deleted messages are gone once the session ends with QUIT.
  ASSERT_EQ(pop3.ConnectAndLogin(L"127.0.0.1", user, password, servers.Port("POP3S_PORT"), 2), 1);
  for (int number = 1; number <= static_cast<int>(messages.size()); ++number) {
    EXPECT_EQ(pop3.DeleteMessage(number), 1);
  }
  EXPECT_EQ(pop3.Quit(), 1);
  ASSERT_EQ(pop3.ConnectAndLogin(L"localhost", user, password, servers.Port("POP3_PORT"), 1), 1);
  int count = -1;
  int total = -1;
  ASSERT_EQ(pop3.GetStat(count, total), 1);
  EXPECT_EQ(count, 0);
  CPop3Mail none;
  EXPECT_EQ(pop3.RetrieveMessage(1, none), 0);
  EXPECT_EQ(pop3.Quit(), 1);

  // A refused password: the server's own refusal (which it delays), not a
  // time-out, and no connection left. Last, as the server slows later
  // logins from an address that failed one.
  EXPECT_EQ(pop3.ConnectAndLogin(L"localhost", user, L"wrong password", servers.Port("POP3_PORT"), 0), 0);
  EXPECT_EQ(pop3.LastError(), EPROTONOSUPPORT);
  EXPECT_EQ(pop3.LastReply().rfind(L"-ERR", 0), 0u) << WideToUtf8(pop3.LastReply());
  EXPECT_FALSE(pop3.IsConnected());

  // The trace shows the commands but never the login.
  const std::string trace = debug.Text();
  EXPECT_NE(trace.find("STLS\r\n"), std::string::npos);
  EXPECT_NE(trace.find("RETR 3\r\n"), std::string::npos);
  EXPECT_EQ(trace.find(servers.Password()), std::string::npos);
  EXPECT_EQ(trace.find("wrong password"), std::string::npos);
  EXPECT_EQ(trace.find("USER"), std::string::npos);
  EXPECT_EQ(trace.find("PASS"), std::string::npos);
}

}  // namespace
}  // namespace vellamora::test
