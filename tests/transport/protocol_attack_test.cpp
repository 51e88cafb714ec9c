// Hostile and broken mail servers: certificates that must not be trusted,
// a server that takes the upgrade to TLS away or slips bytes in front of it,
// and replies with NUL bytes, lines that never end and answers that go on
// for ever. Each ends in a clear error within its bound, and no credential
// reaches a server that has not been checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/SocketWait.h"
#include "platform/Utf8.h"
#include "support/EndsWithin.h"
#include "support/peers/HttpPeer.h"
#include "support/peers/MailServers.h"
#include "support/TestHome.h"
#include "transport/CPop3Connection.h"
#include "transport/CSmtp.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

constexpr auto kBound = std::chrono::seconds(60);

enum class Protocol { kSmtp, kPop3 };

struct Outcome {
  bool ok = false;
  int smtpCode = 0;   // the SMTP client's error, 0 when none
  int pop3Error = 0;  // the POP3 client's socket error after a failure
  std::string detail;
};

// One login (and for SMTP one message) against the server; how it ended.
// `pop3ReplyWait` is how long the POP3 client waits for the next byte of a reply.
Outcome Session(Protocol protocol, int port, int mode, const char* host = "localhost",
                int pop3ReplyWait = CPop3Connection::kDefaultReplyTimeoutMilliseconds) {
  Outcome outcome;
  if (protocol == Protocol::kSmtp) {
    CSmtp smtp;
    try {
      smtp.Connect(host, static_cast<std::uint16_t>(port), mode, 1, "user@example.test", "Pa55-Secret");
      smtp.SetSenderMail("sender@example.test");
      smtp.AddRecipient("first@example.test");
      smtp.SetSubject("Hello");
      smtp.SetMessageBody("Body");
      smtp.Send();
      smtp.Disconnect();
      outcome.ok = true;
    } catch (const ECSmtp& error) {
      outcome.smtpCode = error.GetErrorCode();
      outcome.detail = error.GetDetail();
    }
    EXPECT_EQ(smtp.CheckConnection(0), 0);
    return outcome;
  }
  CPop3Connection pop3;
  pop3.SetReplyTimeout(pop3ReplyWait);
  outcome.ok = pop3.ConnectAndLogin(Utf8ToWide(host), L"user", L"secret", port, mode) == 1;
  if (outcome.ok) {
    CPop3Mail mail;
    outcome.ok = pop3.RetrieveMessage(1, mail) == 1;
  }
  if (!outcome.ok) {
    outcome.pop3Error = pop3.LastError();
    outcome.detail = pop3.Socket().TlsErrorDetail();
  }
  pop3.Quit();
  EXPECT_FALSE(pop3.Socket().IsOpen());
  return outcome;
}

bool SentCredentials(const std::vector<std::string>& transcript) {
  return std::any_of(transcript.begin(), transcript.end(), [](const std::string& line) {
    for (const char* start : {"AUTH", "USER", "PASS", "MAIL FROM"})
      if (line.rfind(start, 0) == 0) return true;
    return false;
  });
}

const char* TlsMode(Protocol protocol, bool fromStart) {
  if (fromStart) return "wrapper";
  return protocol == Protocol::kSmtp ? "starttls" : "stls";
}

int SecurityMode(Protocol protocol, bool fromStart) {
  if (protocol == Protocol::kSmtp) return fromStart ? CSmtp::kTlsFromStart : CSmtp::kStartTls;
  return fromStart ? CPop3Connection::kTlsFromStart : CPop3Connection::kUpgrade;
}

std::unique_ptr<ScriptedServer> StartServer(Protocol protocol, const TestHome& home, const std::string& script,
                                            const std::string& tlsMode = "", const std::filesystem::path& cert = {},
                                            const std::filesystem::path& key = {}) {
  if (protocol == Protocol::kSmtp) return std::make_unique<FakeSmtpServer>(home.Root(), script, tlsMode, cert, key);
  return std::make_unique<FakePop3Server>(home.Root() / "pop3", script, tlsMode, cert, key);
}

// A session against a scripted server, and how it must end.
struct ScriptCase {
  const char* name;
  Protocol protocol;
  std::string script;
  bool ok;
  int smtpCode;
  int pop3Error;
};

const char kOneMessage[] = R"("messages": ["Subject: x\r\n\r\nbody"])";

class ProtocolAttack : public ::testing::Test {
 protected:
  ProtocolAttack()
      : certificates_(MakeHttpCertificates(home_.Root() / "ca")), roots_(certificates_.authority.string()) {}
  TestHome home_;
  HttpCertificates certificates_;
  TrustedRoots roots_;
};

TEST_F(ProtocolAttack, AnUntrustworthyCertificateIsRefusedBeforeAnyLoginInEitherTlsMode) {
  struct Certificate {
    const char* name;
    std::filesystem::path HttpCertificates::*certificate;
    std::filesystem::path HttpCertificates::*key;
    const char* reason;  // what the TLS library says, as the error's detail carries it
  };
  const Certificate kinds[] = {
      {"another host's", &HttpCertificates::otherCertificate, &HttpCertificates::otherKey, "certificate verif"},
      {"expired", &HttpCertificates::expiredCertificate, &HttpCertificates::expiredKey, "certificate verif"},
      {"signed by itself", &HttpCertificates::selfSignedCertificate, &HttpCertificates::selfSignedKey,
       "certificate verif"},
  };
  // The good certificate passes in every mode: the refusals are the certificates' own.
  for (Protocol protocol : {Protocol::kSmtp, Protocol::kPop3}) {
    for (bool fromStart : {false, true}) {
      auto server = StartServer(protocol, home_, std::string("{") + kOneMessage + "}", TlsMode(protocol, fromStart),
                                certificates_.serverCertificate, certificates_.serverKey);
      const Outcome outcome = Session(protocol, server->Port(), SecurityMode(protocol, fromStart));
      EXPECT_TRUE(outcome.ok) << outcome.smtpCode << " " << outcome.pop3Error << " " << outcome.detail;
    }
  }
  for (const auto& kind : kinds) {
    for (Protocol protocol : {Protocol::kSmtp, Protocol::kPop3}) {
      for (bool fromStart : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + (protocol == Protocol::kSmtp ? ", SMTP" : ", POP3") +
                     (fromStart ? ", TLS from the start" : ", upgrade"));
        auto server = StartServer(protocol, home_, std::string("{") + kOneMessage + "}", TlsMode(protocol, fromStart),
                                  certificates_.*kind.certificate, certificates_.*kind.key);
        Outcome outcome;
        EndsWithin(kBound, [&] { outcome = Session(protocol, server->Port(), SecurityMode(protocol, fromStart)); });
        EXPECT_FALSE(outcome.ok);
        if (protocol == Protocol::kSmtp) {
          EXPECT_EQ(outcome.smtpCode, 414);
        }
        EXPECT_NE(outcome.detail.find(kind.reason), std::string::npos) << outcome.detail;
        EXPECT_FALSE(SentCredentials(server->Transcript()));
      }
    }
  }
}

TEST_F(ProtocolAttack, AServerThatTakesTheUpgradeAwayOrSlipsInBytesBeforeItGetsNoLogin) {
  const std::string messages = std::string(", ") + kOneMessage;
  const std::vector<ScriptCase> cases = {
      {"SMTP, STARTTLS no longer offered", Protocol::kSmtp, R"({"ehlo": "250-fake\r\n250 AUTH PLAIN LOGIN"})", false,
       416, 0},
      {"SMTP, STARTTLS offered then refused", Protocol::kSmtp,
       R"({"replies": {"STARTTLS": ["454 4.7.0 TLS not available"]}})", false, 413, 0},
      // Read as the answer to the first command inside TLS, these would end
      // the session or skip the login; dropped, the session goes on as it should.
      {"SMTP, a refusal slipped in with the answer to STARTTLS", Protocol::kSmtp,
       R"({"starttls_extra": "554 5.7.0 slipped in\r\n"})", true, 0, 0},
      {"SMTP, an offer without login slipped in with the answer to STARTTLS", Protocol::kSmtp,
       R"({"starttls_extra": "250-fake\r\n250 8BITMIME\r\n"})", true, 0, 0},
      {"POP3, STLS refused", Protocol::kPop3, "{\"replies\": {\"STLS\": [\"-ERR not now\"]}" + messages + "}", false, 0,
       EPROTONOSUPPORT},
      {"POP3, a refusal slipped in with the answer to STLS", Protocol::kPop3,
       "{\"stls_extra\": \"-ERR slipped in\\r\\n\"" + messages + "}", true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = StartServer(c.protocol, home_, c.script, TlsMode(c.protocol, false), certificates_.serverCertificate,
                              certificates_.serverKey);
    Outcome outcome;
    EndsWithin(kBound, [&] { outcome = Session(c.protocol, server->Port(), SecurityMode(c.protocol, false)); });
    EXPECT_EQ(outcome.ok, c.ok) << outcome.smtpCode << " " << outcome.pop3Error << " " << outcome.detail;
    EXPECT_EQ(outcome.smtpCode, c.smtpCode);
    EXPECT_EQ(outcome.pop3Error, c.pop3Error);
    const auto transcript = server->Transcript();
    if (!c.ok) {
      EXPECT_FALSE(SentCredentials(transcript));
    }
    if (c.ok && c.protocol == Protocol::kSmtp) {
      // The whole session went inside TLS: a fresh EHLO, a login, the message.
      const auto tls = std::find(transcript.begin(), transcript.end(), "STARTTLS");
      ASSERT_NE(tls, transcript.end());
      EXPECT_EQ(std::count_if(tls, transcript.end(), [](const std::string& l) { return l.rfind("EHLO", 0) == 0; }), 1);
      EXPECT_EQ(std::count_if(tls, transcript.end(), [](const std::string& l) { return l.rfind("AUTH", 0) == 0; }), 1);
      EXPECT_EQ(std::count(tls, transcript.end(), "<queued>"), 1);
    }
    if (c.ok && c.protocol == Protocol::kPop3) {
      const auto tls = std::find(transcript.begin(), transcript.end(), "<tls>");
      ASSERT_NE(tls, transcript.end());
      EXPECT_NE(std::find(tls, transcript.end(), "RETR 1"), transcript.end());
    }
  }
}

TEST_F(ProtocolAttack, BrokenRepliesEndInAClearErrorWithinTheirBound) {
  const std::string messages = std::string(", ") + kOneMessage;
  const std::string huge(2u << 20, 'x');
  const std::vector<ScriptCase> cases = {
      // A NUL inside the text of a reply is only text.
      {"SMTP, NUL in the greeting's text", Protocol::kSmtp, R"({"greeting": "220 fake\u0000 ESMTP"})", true, 0, 0},
      {"SMTP, NUL in the offer", Protocol::kSmtp, R"({"ehlo": "250-fake\u0000\r\n250 AUTH PLAIN\u0000LOGIN"})", true, 0,
       0},
      // A NUL where the blank after the code belongs makes no last line: the client waits, then gives up.
      {"SMTP, NUL after the code", Protocol::kSmtp, R"({"replies": {"MAIL": ["250\u0000Ok"]}})", false, 402, 0},
      {"SMTP, a reply without its line end", Protocol::kSmtp, R"({"replies": {"MAIL": [["250 Ok"]]}})", false, 402, 0},
      {"SMTP, a line longer than any reply", Protocol::kSmtp, "{\"greeting\": \"220 " + huge + "\"}", false, 408, 0},
      {"SMTP, an offer that never ends", Protocol::kSmtp,
       R"({"replies": {"EHLO": [{"first": "250-fake\r\n", "endless": "250-PIPELINING\r\n"}]}})", false, 408, 0},
      {"SMTP, an answer to the end of data that never ends", Protocol::kSmtp,
       R"({"replies": {"END": [{"endless": "250-queued\r\n"}]}})", false, 408, 0},
      {"POP3, NUL in the greeting's text", Protocol::kPop3, "{\"greeting\": \"+OK ready\\u0000 now\"" + messages + "}",
       true, 0, 0},
      {"POP3, NUL inside the count", Protocol::kPop3,
       "{\"replies\": {\"STAT\": [\"+OK \\u0000 300\"]}" + messages + "}", false, 0, EPROTONOSUPPORT},
      {"POP3, a greeting without its line end", Protocol::kPop3, "{\"greeting\": [\"+OK ready\"]" + messages + "}",
       false, 0, ETIMEDOUT},
      {"POP3, a status line longer than any reply", Protocol::kPop3,
       "{\"replies\": {\"PASS\": [\"+OK " + huge + "\"]}" + messages + "}", false, 0, EMSGSIZE},
      {"POP3, a size list that never ends", Protocol::kPop3,
       "{\"replies\": {\"LIST\": [{\"first\": \"+OK\\r\\n\", \"endless\": \"1 100\\r\\n\"}]}" + messages + "}", false,
       0, EMSGSIZE},
      {"POP3, a message that never ends", Protocol::kPop3,
       "{\"replies\": {\"RETR\": [{\"first\": \"+OK\\r\\n\", \"endless\": \"more of the same line\\r\\n\"}]}" +
           messages + "}",
       false, 0, EMSGSIZE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A silent server is given up on at the table's limit (SMTP) or the
    // reply's wait (POP3), shortened here for the cases that wait for it. The
    // others keep the whole wait: a loaded machine may pause a server's endless
    // reply for longer than a shortened one.
    const bool waitsOut = c.smtpCode == 402 || c.pop3Error == ETIMEDOUT;
    SetWaitSecondForTests(std::chrono::milliseconds(waitsOut ? 2 : 1000));
    auto server = StartServer(c.protocol, home_, c.script);
    Outcome outcome;
    EndsWithin(kBound, [&] {
      if (c.protocol == Protocol::kPop3) CPop3Connection::SetLongestReplyForTests(8u << 20);
      outcome = Session(c.protocol, server->Port(), 0, "localhost",
                        waitsOut ? 500 : CPop3Connection::kDefaultReplyTimeoutMilliseconds);
    });
    EXPECT_EQ(outcome.ok, c.ok) << outcome.smtpCode << " " << outcome.pop3Error << " " << outcome.detail;
    EXPECT_EQ(outcome.smtpCode, c.smtpCode) << outcome.detail;
    EXPECT_EQ(outcome.pop3Error, c.pop3Error) << SystemErrorText(outcome.pop3Error);
  }
  CPop3Connection::SetLongestReplyForTests(0);
  SetWaitSecondForTests(std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace vellamora::test
