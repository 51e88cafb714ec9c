// The SMTP client against a scripted server: refusals of single commands,
// replies in pieces, dropped connections, silence, TLS names and DIGEST-MD5.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include "support/peers/HttpPeer.h"
#include "support/peers/MailServers.h"
#include "support/TestHome.h"
#include "transport/CSmtp.h"
#include "foundation/Base64.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

// The scripts carry the login checks: these two texts are what the client is given, and the
// server's answers, not these values, decide whether the login passes.
const char kUser[] = "user@example.test";
// The DIGEST-MD5 scripts below spell this same text out as digest_password, so a change here must
// be made there too, or the proof of those servers no longer matches.
const char kPassword[] = "Pa55-Secret";

// ClearAll comes first so that nothing set earlier on the client stays in the message. Tests that
// need another body or sender set it after this call, since a later call here would put these
// values back.
void FillMessage(CSmtp& smtp) {
  smtp.ClearAll();
  smtp.SetSenderMail("sender@example.test");
  smtp.AddRecipient("first@example.test");
  smtp.SetSubject("Hello");
  smtp.SetMessageBody("Body");
}

// Connects and sends one message; the error raised, or 0.
ECSmtp ConnectAndSend(CSmtp& smtp, int port, int mode = CSmtp::kPlain, const char* login = kUser,
                      const char* host = "localhost") {
  // Connect and Send share one try, so the result does not say which of them raised; callers tell
  // that from the code. The client belongs to the caller and outlives the call, which lets tests
  // look at its connection afterwards or disconnect it themselves.
  try {
    smtp.Connect(host, static_cast<std::uint16_t>(port), mode, 1, login, kPassword);
    FillMessage(smtp);
    smtp.Send();
  } catch (const ECSmtp& error) {
    return error;
  }
  // Code 0 stands for success here, so callers compare GetErrorCode with 0 and need no second
  // return value.
  return ECSmtp(0);
}

// The transcript once the server has seen the client close (bounded wait).
std::vector<std::string> ClosedTranscript(const FakeSmtpServer& server) {
  // The server notes the close on its own time, after the client's call has returned, so a
  // transcript read at once could lack its last lines. A steady clock keeps the limit of ten
  // seconds true when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto lines = server.Transcript();
  // The test for an empty transcript must stand before back(), which is undefined on an empty
  // vector. When the time runs out the lines so far are returned, and the caller's comparison then
  // fails and shows them.
  while ((lines.empty() || lines.back() != "<close>") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = server.Transcript();
  }
  return lines;
}

// Only a whole line counts: "AUTH LOGIN" is not found in "AUTH LOGIN PLAIN". LinesAfter is the one
// that matches by prefix.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Lines the client sent after the first one that starts with prefix.
std::vector<std::string> LinesAfter(const std::vector<std::string>& lines, const std::string& prefix) {
  // rfind with position 0 can match only at the start of the line, so a prefix that turns up later
  // in a line does not count.
  auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  // The matching line itself is left out: {"EHLO x", "QUIT", "<close>"} after "EHLO" gives
  // {"QUIT", "<close>"}. Without a match the result is empty, so a test that expects lines fails,
  // but a test that expects a line to be absent passes.
  return it == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, lines.end());
}

struct RefusalCase {
  const char* name;
  const char* script;  // JSON
  // The row for the dropped connection holds -1, which is never compared; its test branch accepts
  // several codes instead.
  int expectedCode;
  // Empty means that the detail is not checked for this row.
  const char* detailPattern;  // regular expression over the whole detail
};

// The scripts are raw strings, so \r\n reaches the JSON reader as an escape, while the patterns
// are ordinary literals that hold a real CR and LF. Keys such as USER, PASS, RESPONSE and END
// under "replies" name steps of the conversation that have no command word of their own. A literal
// dot in a pattern needs its backslash where it must not match just any character, as in the row
// for 451 at the end of the data.
const RefusalCase kRefusals[] = {
    {"greeting 554", R"({"greeting": "554 No service"})", 419,
     "Transaction failed; the server replied: \"554 No service\""},
    {"EHLO 500", R"({"replies": {"EHLO": ["500 Syntax error"]}})", 301, "Data: EHLO .+\r\n500 Syntax error\r\n"},
    {"MAIL 452", R"({"replies": {"MAIL": ["452 Insufficient storage"]}})", 418,
     "Hdd place over; the server replied: \"452 Insufficient storage\""},
    {"MAIL 552", R"({"replies": {"MAIL": ["552 Too much mail"]}})", 418,
     "Hdd place over 2; the server replied: \"552 Too much mail\""},
    {"MAIL 451", R"({"replies": {"MAIL": ["451 Try later"]}})", 300,
     "Data: MAIL FROM: <sender@example.test>\r\n451 Try later\r\n"},
    {"RCPT 550", R"({"replies": {"RCPT": ["550 No such user"]}})", 421,
     "Recipient <first@example.test>: spam message discarded/rejected or Access from ip address blocked; "
     "the server replied: \"550 No such user\""},
    {"RCPT 452 of a reply of two lines", R"({"replies": {"RCPT": ["452-4.5.3 Too many\r\n452 4.5.3 recipients"]}})",
     418,
     "Recipient <first@example.test>: Hdd place over; the server replied: \"452-4.5.3 Too many 452 4.5.3 recipients\""},
    {"RCPT 553", R"({"replies": {"RCPT": ["553 Bad address"]}})", 309,
     "Data: RCPT TO: <first@example.test>\r\n553 Bad address\r\n"},
    {"DATA 502", R"({"replies": {"DATA": ["502 Not now"]}})", 420,
     "The server can not execute the command; the server replied: \"502 Not now\""},
    {"end of data 554", R"({"replies": {"END": ["554 Spam"]}})", 419,
     "Transaction failed; the server replied: \"554 Spam\""},
    {"end of data 451", R"({"replies": {"END": ["451 Local error"]}})", 310, "Data: \\.\r\n451 Local error\r\n"},
    {"AUTH LOGIN 504", R"({"ehlo": "250-x\r\n250 AUTH LOGIN", "replies": {"AUTH": ["504 No"]}})", 303,
     "Data: AUTH LOGIN\r\n504 No\r\n"},
    {"user name 500", R"({"ehlo": "250-x\r\n250 AUTH LOGIN", "replies": {"USER": ["500 Odd"]}})", 407,
     "Data: 500 Odd\r\n"},
    {"password 535", R"({"ehlo": "250-x\r\n250 AUTH LOGIN", "replies": {"PASS": ["535 5.7.8 Bad credentials"]}})", 406,
     "Data: 535 5.7.8 Bad credentials\r\n"},
    // Credentials refused give one code, whichever mechanism and step hears it.
    {"AUTH PLAIN 535", R"({"ehlo": "250-x\r\n250 AUTH=PLAIN", "replies": {"AUTH": ["535 Bad"]}})", 406,
     "Data: 535 Bad\r\n"},
    {"AUTH PLAIN 504", R"({"ehlo": "250-x\r\n250 AUTH=PLAIN", "replies": {"AUTH": ["504 No"]}})", 302,
     "Data: 504 No\r\n"},
    {"DIGEST-MD5 response 535", R"({"ehlo": "250-x\r\n250 AUTH DIGEST-MD5", "replies": {"RESPONSE": ["535 Bad"]}})",
     406, "Data: 535 Bad\r\n"},
    {"CRAM-MD5 refused", R"({"ehlo": "250-x\r\n250 AUTH CRAM-MD5", "replies": {"RESPONSE": ["535 Bad"]}})", 406,
     "Data: 535 Bad\r\n"},
    {"reply with percent signs", R"({"replies": {"MAIL": ["451 100%s %d %n"]}})", 300,
     "Data: MAIL FROM: <sender@example.test>\r\n451 100%s %d %n\r\n"},
    {"no mechanism offered", R"({"ehlo": "250-x\r\n250 AUTH GSSAPI"})", 417, ""},
    {"connection closed at EHLO", R"({"replies": {"EHLO": ["close"]}})", 400, ""},
    {"dropped in the middle of DATA", R"({"drop_in_data_after": 3000})", -1, ""},
};

// Each row gets a server and a client of its own, so a connection broken by one refusal can't
// affect the next. The home folder is shared and declared first, so it outlives the servers that
// work in it.
TEST(SmtpScriptedServer, EveryRefusalRaisesItsErrorWithItsDetail) {
  TestHome home;
  for (const auto& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    FakeSmtpServer server(home.Root(), refusal.script);
    CSmtp smtp;
    ECSmtp error(0);
    // The row is picked by its name, so renaming it in the table alone would send it down the
    // other branch, where -1 would be compared with the real code.
    if (std::string(refusal.name) == "dropped in the middle of DATA") {
      // A body long enough that the server hangs up while it is still coming.
      try {
        // ConnectAndSend can't be used here, because it fills in its own short body straight
        // before sending.
        smtp.Connect("localhost", static_cast<std::uint16_t>(server.Port()), CSmtp::kPlain, 1, kUser, kPassword);
        FillMessage(smtp);
        smtp.SetMessageBody(std::string(200000, 'a'));
        // These lines add 36000 bytes to the 200000 of the body, far past the 3000 after which the
        // script drops the connection.
        for (int i = 0; i < 40; ++i) smtp.AddMessageLine(std::string(900, 'b'));
        smtp.Send();
      } catch (const ECSmtp& raised) {
        error = raised;
      }
      // The test does not fix the moment at which the client notices the hang-up, so three codes
      // are accepted.
      const int code = error.GetErrorCode();
      EXPECT_TRUE(code == 102 || code == 103 || code == 400) << error.ErrorText();
    } else {
      error = ConnectAndSend(smtp, server.Port());
      EXPECT_EQ(error.GetErrorCode(), refusal.expectedCode) << error.ErrorText();
      if (*refusal.detailPattern) {
        // regex_match must cover the whole detail, so any text before or after the expected one
        // fails the row too.
        EXPECT_TRUE(std::regex_match(error.GetDetail(), std::regex(refusal.detailPattern)))
            << "detail: [" << error.GetDetail() << "]";
      }
    }
    // Any failure leaves the client without a connection; no password in any text.
    EXPECT_EQ(smtp.CheckConnection(0), 0);
    EXPECT_EQ(error.ErrorText().find(kPassword), std::string::npos);
    // sizeof counts the terminating NUL. Without the "- 1" the encoded text would be that of 12
    // bytes instead of 11, would differ from the form a login sends, and the check would pass
    // whatever the error held.
    EXPECT_EQ(error.ErrorText().find(Base64EncodeBytes(kPassword, sizeof kPassword - 1)), std::string::npos);
  }
}

// The parts of a reply are read back from the error: the three-digit code, the status of three
// numbers after it, and the kind of refusal. "554 5.7 blocked" has only two numbers, so its status
// stays empty while the code is still 554.
TEST(SmtpScriptedServer, ARefusalCarriesTheServersReplyCodeAndEnhancedStatus) {
  TestHome home;
  struct Case {
    const char* name;
    const char* script;
    // 0 when the server closed without a reply.
    int replyCode;
    const char* enhancedStatus;
    // The 4xx rows are temporary and the 5xx rows permanent; without a reply both are false, so
    // neither may be taken as the opposite of the other.
    bool temporary, permanent;
  } cases[] = {
      {"mailbox full for now", R"({"replies": {"RCPT": ["452 4.2.2 Mailbox full"]}})", 452, "4.2.2", true, false},
      {"no such user", R"({"replies": {"RCPT": ["550 5.1.1 <first@example.test>: no such user"]}})", 550, "5.1.1",
       false, true},
      {"a reply of two lines", R"({"replies": {"RCPT": ["452-4.5.3 Too many\r\n452 4.5.3 recipients"]}})", 452, "4.5.3",
       true, false},
      {"no enhanced status", R"({"replies": {"MAIL": ["451 Try later"]}})", 451, "", true, false},
      {"a status that only looks like one", R"({"replies": {"MAIL": ["554 5.7 blocked"]}})", 554, "", false, true},
      {"refused credentials", R"({"ehlo": "250-x\r\n250 AUTH LOGIN", "replies": {"PASS": ["535 5.7.8 Bad"]}})", 535,
       "5.7.8", false, true},
      {"no reply at all", R"({"replies": {"EHLO": ["close"]}})", 0, "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSmtpServer server(home.Root(), c.script);
    CSmtp smtp;
    const ECSmtp error = ConnectAndSend(smtp, server.Port());
    EXPECT_EQ(error.GetReplyCode(), c.replyCode) << error.ErrorText();
    EXPECT_EQ(error.GetEnhancedStatus(), c.enhancedStatus);
    EXPECT_EQ(error.IsTemporaryRefusal(), c.temporary);
    EXPECT_EQ(error.IsPermanentRefusal(), c.permanent);
    // Caught as a standard error, it says what ErrorText says.
    const std::runtime_error& standard = error;
    EXPECT_EQ(std::string(standard.what()), error.ErrorText());
  }
}

TEST(SmtpScriptedServer, RepliesInPiecesAndOddLinesAreReadWhole) {
  TestHome home;
  // The EHLO reply split inside the word AUTH and between CR and LF; a
  // two-digit line and a final line of three digits alone.
  FakeSmtpServer server(home.Root(), R"({
      "ehlo": ["250-fake.example.test\r\n250-AU", "TH LOGIN PLAIN\r", "\n250 8BITMIME\r\n"],
      "replies": {"MAIL": ["25\r\n250\r\n"], "RSET": ["500 unknown"]}})");
  CSmtp smtp;
  // Put together, the pieces make three lines, with "250-AUTH LOGIN PLAIN" in the middle. A client
  // that handled each piece by itself would miss the offer, and the check for AUTH LOGIN below
  // would fail.
  ASSERT_NO_THROW(
      smtp.Connect("localhost", static_cast<std::uint16_t>(server.Port()), CSmtp::kPlain, 1, kUser, kPassword));
  FillMessage(smtp);
  // MAIL is answered with "25" on a line of its own and then "250": the first must not end the
  // reply, and the second must, though no space or text follows its digits.
  ASSERT_NO_THROW(smtp.Send());
  try {
    smtp.SendRset();
    ADD_FAILURE() << "RSET refusal not raised";
  } catch (const ECSmtp& error) {
    // The refused RSET has a code of its own, and it is raised after a message that went out
    // without error.
    EXPECT_EQ(error.GetErrorCode(), 422);
  }
  const auto lines = server.Transcript();
  // Over a plain connection LOGIN is used only because nothing safer is offered.
  EXPECT_TRUE(Contains(lines, "AUTH LOGIN"));
  EXPECT_TRUE(Contains(lines, "MAIL FROM: <sender@example.test>"));
}

// A body line that begins with "." goes with one more, so that no line of
// the text can end the data early; the server takes the extra one off. The
// last line of the text is followed straight by the end mark.
TEST(SmtpScriptedServer, BodyLinesThatBeginWithADotAreStuffed) {
  TestHome home;
  FakeSmtpServer server(home.Root(), "{}");
  CSmtp smtp;
  ASSERT_NO_THROW(
      smtp.Connect("localhost", static_cast<std::uint16_t>(server.Port()), CSmtp::kPlain, 1, kUser, kPassword));
  FillMessage(smtp);
  // The five lines cover a dot alone, two dots, a dot before text, no dot, and a dot alone at the
  // very end without a line break, right where the end mark follows.
  smtp.SetMessageBody(".\r\n..two dots\r\n.one dot\r\nno dot\r\n.");
  ASSERT_NO_THROW(smtp.Send());
  smtp.Disconnect();
  // The transcript keeps the lines as they came over the wire, with the added dots still in place,
  // so the stuffing itself can be compared.
  const auto data = LinesAfter(ClosedTranscript(server), "DATA");
  // The first empty line ends the header.
  const auto bodyStart = std::find(data.begin(), data.end(), "");
  ASSERT_NE(bodyStart, data.end());
  // The search stops at the first lone dot. The body's own lone dots went out as "..", so this one
  // is the end mark; an unstuffed dot would cut the range short and fail the comparison.
  const auto bodyEnd = std::find(bodyStart, data.end(), ".");
  EXPECT_EQ(std::vector<std::string>(bodyStart + 1, bodyEnd),
            (std::vector<std::string>{"..", "...two dots", "..one dot", "no dot", ".."}));
  // Counted over all that follows DATA, so a second end mark after the first would show as well.
  EXPECT_EQ(std::count(data.begin(), data.end(), "."), 1);
}

TEST(SmtpScriptedServer, LoginChoicesFollowTheOfferAndTheConnection) {
  TestHome home;
  struct Case {
    const char* ehlo;
    // Compared as a prefix. The space that ends "AUTH PLAIN " requires something after the
    // mechanism, as the credentials go on the same line.
    const char* expectedCommand;  // first AUTH line sent, or "" for none
  };
  // All of these run over a plain connection. There CRAM-MD5 goes before DIGEST-MD5, both go
  // before LOGIN, and LOGIN goes before PLAIN. The old spelling "AUTH=" counts as an offer, and a
  // server that offers no login at all still gets the message without one.
  const Case cases[] = {
      {"250-x\r\n250 AUTH PLAIN LOGIN", "AUTH LOGIN"},
      {"250-x\r\n250 AUTH=PLAIN", "AUTH PLAIN "},
      {"250-x\r\n250 AUTH LOGIN PLAIN CRAM-MD5 DIGEST-MD5", "AUTH CRAM-MD5"},
      {"250-x\r\n250 AUTH LOGIN DIGEST-MD5", "AUTH DIGEST-MD5"},
      {"250-x\r\n250 8BITMIME", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ehlo);
    FakeSmtpServer server(home.Root(),
                          std::string(R"({"digest_password": "Pa55-Secret", "ehlo": )") + JsonString(c.ehlo) + "}");
    CSmtp smtp;
    ECSmtp error = ConnectAndSend(smtp, server.Port());
    EXPECT_EQ(error.GetErrorCode(), 0) << error.ErrorText();
    smtp.Disconnect();
    const auto lines = server.Transcript();
    auto auth = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("AUTH", 0) == 0; });
    if (*c.expectedCommand) {
      // ASSERT rather than EXPECT, because the next line dereferences the iterator.
      ASSERT_NE(auth, lines.end());
      EXPECT_EQ(auth->rfind(c.expectedCommand, 0), 0u) << *auth;
    } else {
      EXPECT_EQ(auth, lines.end());
    }
  }

  // An empty login stops before anything but QUIT is sent after EHLO.
  FakeSmtpServer server(home.Root(), "{}");
  CSmtp smtp;
  ECSmtp error = ConnectAndSend(smtp, server.Port(), CSmtp::kPlain, "");
  EXPECT_EQ(error.GetErrorCode(), 204);
  // The whole rest of the transcript is compared, so any extra command would fail. Waiting for the
  // close matters, since QUIT goes out while the error is being raised.
  EXPECT_EQ(LinesAfter(ClosedTranscript(server), "EHLO"), (std::vector<std::string>{"QUIT", "<close>"}));

  // A 530 to AUTH closes the connection without QUIT.
  FakeSmtpServer refusing(home.Root(),
                          R"({"ehlo": "250-x\r\n250 AUTH LOGIN", "replies": {"AUTH": ["530 Must issue STARTTLS"]}})");
  CSmtp second;
  error = ConnectAndSend(second, refusing.Port());
  EXPECT_EQ(error.GetErrorCode(), 303);
  // "<close>" directly after AUTH LOGIN shows that no QUIT was sent, unlike the case above.
  EXPECT_EQ(LinesAfter(ClosedTranscript(refusing), "AUTH LOGIN"), (std::vector<std::string>{"<close>"}));
}

// Two logins to the same server are compared, so a client nonce that is fixed or reused shows up
// as two equal values.
TEST(SmtpScriptedServer, DigestMd5NamesTheHostUsesAFreshClientNonceAndChecksTheServersProof) {
  TestHome home;
  FakeSmtpServer server(home.Root(), R"({"digest_password": "Pa55-Secret", "ehlo": "250-x\r\n250 AUTH DIGEST-MD5"})");
  std::vector<std::string> responses;
  for (int i = 0; i < 2; ++i) {
    CSmtp smtp;
    ECSmtp error = ConnectAndSend(smtp, server.Port());
    EXPECT_EQ(error.GetErrorCode(), 0) << error.ErrorText();
    smtp.Disconnect();
  }
  const auto lines = server.Transcript();
  // Written as i + 1 < size() so that an empty transcript ends the loop at once; size() - 1 would
  // wrap round to a huge number.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    // The transcript has the client's lines only, so the line after the command is its encoded
    // response and not the server's challenge.
    if (lines[i] == "AUTH DIGEST-MD5") responses.push_back(Base64DecodeText(lines[i + 1]));
  }
  ASSERT_EQ(responses.size(), 2u);
  // The matches point into the strings in responses, so that vector must not change while they are
  // in use.
  std::smatch first, second;
  const std::regex cnonce("cnonce=\"([0-9a-f]+)\"");
  ASSERT_TRUE(std::regex_search(responses[0], first, cnonce)) << responses[0];
  ASSERT_TRUE(std::regex_search(responses[1], second, cnonce)) << responses[1];
  EXPECT_NE(first[1].str(), second[1].str());
  // 32 hexadecimal digits stand for 16 bytes.
  EXPECT_GE(first[1].str().size(), 32u);
  // The host is the name given to Connect, while the realm checked next is the one the server
  // sent.
  EXPECT_NE(responses[0].find("digest-uri=\"smtp/localhost\""), std::string::npos) << responses[0];
  EXPECT_NE(responses[0].find("realm=\"fake.example.test\""), std::string::npos) << responses[0];

  // A server that cannot prove it knows the password is not trusted.
  FakeSmtpServer impostor(home.Root(), R"({"ehlo": "250-x\r\n250 AUTH DIGEST-MD5"})");
  CSmtp smtp;
  // This script has no digest_password, so the server has nothing to build a right proof from. The
  // client must stop there, before MAIL FROM, even though the server accepted the login.
  ECSmtp error = ConnectAndSend(smtp, impostor.Port());
  EXPECT_EQ(error.GetErrorCode(), 306);
  EXPECT_FALSE(Contains(LinesAfter(impostor.Transcript(), "AUTH DIGEST-MD5"), "MAIL FROM: <sender@example.test>"));
}

TEST(SmtpScriptedServer, TlsAsksForTheHostByNameAndRefusesACertificateForAnotherHostOrAddress) {
  TestHome home;
  auto certificates = MakeHttpCertificates(home.Root() / "ca");
  // The authority stays in force until the end of the test, so the refusals further down are
  // judged with the same roots as the two connections that succeed.
  TrustedRoots roots(certificates.authority.string());
  {
    FakeSmtpServer server(home.Root(), "{}", "wrapper", certificates.serverCertificate, certificates.serverKey);
    CSmtp smtp;
    ECSmtp error = ConnectAndSend(smtp, server.Port(), CSmtp::kTlsFromStart);
    EXPECT_EQ(error.GetErrorCode(), 0) << error.ErrorText();
    smtp.Disconnect();
    // The server notes the name asked for in the TLS handshake as a line of its transcript.
    EXPECT_TRUE(Contains(server.Transcript(), "<sni localhost>"));
  }
  {
    // By its address the server is checked against the addresses its certificate names.
    FakeSmtpServer server(home.Root(), "{}", "wrapper", certificates.serverCertificate, certificates.serverKey);
    CSmtp smtp;
    ECSmtp error = ConnectAndSend(smtp, server.Port(), CSmtp::kTlsFromStart, kUser, "127.0.0.1");
    EXPECT_EQ(error.GetErrorCode(), 0) << error.ErrorText();
    smtp.Disconnect();
  }
  for (const char* host : {"localhost", "127.0.0.1"}) {
    // The check must hold both for TLS from the first byte and for TLS started later, by name and
    // by address: four connections in all.
    for (const char* mode : {"wrapper", "starttls"}) {
      SCOPED_TRACE(std::string(mode) + " to " + host);
      FakeSmtpServer server(home.Root(), "{}", mode, certificates.otherCertificate, certificates.otherKey);
      CSmtp smtp;
      ECSmtp error = ConnectAndSend(
          smtp, server.Port(), std::string(mode) == "wrapper" ? CSmtp::kTlsFromStart : CSmtp::kStartTls, kUser, host);
      EXPECT_EQ(error.GetErrorCode(), 414) << error.ErrorText();
      EXPECT_NE(error.GetDetail().find("certificate"), std::string::npos) << error.GetDetail();
      // The refusal has to come before any part of the message is sent.
      EXPECT_FALSE(Contains(server.Transcript(), "MAIL FROM: <sender@example.test>"));
    }
  }
  // STARTTLS wanted but not offered: 416, then QUIT.
  FakeSmtpServer plainOnly(home.Root(), "{}");
  CSmtp smtp;
  ECSmtp error = ConnectAndSend(smtp, plainOnly.Port(), CSmtp::kStartTls);
  EXPECT_EQ(error.GetErrorCode(), 416);
  EXPECT_EQ(LinesAfter(ClosedTranscript(plainOnly), "EHLO"), (std::vector<std::string>{"QUIT", "<close>"}));
}

TEST(SmtpScriptedServer, UnreachableAndSilentServers) {
  TestHome home;
  {
    CSmtp smtp;
    try {
      // The top-level domain .invalid is reserved and never resolves, so the lookup fails whatever
      // the network.
      smtp.Connect("no-such-host.invalid", 25, CSmtp::kPlain, 1, kUser, kPassword);
      // Reached only when Connect did not throw. ADD_FAILURE records the failure and throws
      // nothing, so the catch below can't hide it.
      ADD_FAILURE();
    } catch (const ECSmtp& error) {
      EXPECT_EQ(error.GetErrorCode(), 105);
    }
  }
  {
    // Lives as long as the block, so the port keeps refusing while the client tries it.
    RefusingPort refusing;
    CSmtp smtp;
    try {
      smtp.Connect("127.0.0.1", static_cast<std::uint16_t>(refusing.Port()), CSmtp::kPlain, 1, kUser, kPassword);
      ADD_FAILURE();
    } catch (const ECSmtp& error) {
      EXPECT_EQ(error.GetErrorCode(), 109);
      EXPECT_NE(error.ErrorText().find("System error: "), std::string::npos);
    }
  }
  // A server that never greets: the wait ends at the table's limit (shortened here).
  SetWaitSecondForTests(std::chrono::milliseconds(2));
  FakeSmtpServer silent(home.Root(), R"({"greeting": null})");
  CSmtp smtp;
  ECSmtp error = ConnectAndSend(smtp, silent.Port());
  // The shortened second is not tied to this client and would carry over into later tests, so it
  // is put back before anything is checked. At 2 ms a limit of 300 seconds would pass in 0.6
  // second.
  SetWaitSecondForTests(std::chrono::milliseconds(1000));
  EXPECT_EQ(error.GetErrorCode(), 402);
  EXPECT_EQ(smtp.CheckConnection(0), 0);
}

TEST(SmtpScriptedServer, TheTraceShowsCommandsButNeverCredentials) {
  TestHome home;
  for (const char* ehlo : {"250-x\r\n250 AUTH LOGIN", "250-x\r\n250 AUTH PLAIN", "250-x\r\n250 AUTH CRAM-MD5",
                           "250-x\r\n250 AUTH DIGEST-MD5"}) {
    SCOPED_TRACE(ehlo);
    FakeSmtpServer server(home.Root(),
                          std::string(R"({"digest_password": "Pa55-Secret", "ehlo": )") + JsonString(ehlo) + "}");
    // Set up before the client connects, so that the login is in the captured text, and new for
    // each mechanism, so that one trace can't answer for another.
    DebugCapture debug;
    CSmtp smtp;
    ECSmtp error = ConnectAndSend(smtp, server.Port());
    EXPECT_EQ(error.GetErrorCode(), 0) << error.ErrorText();
    const std::string trace = debug.Text();
    EXPECT_NE(trace.find("EHLO "), std::string::npos);
    EXPECT_NE(trace.find("RCPT TO: <first@example.test>"), std::string::npos);
    EXPECT_NE(trace.find("Subject: Hello"), std::string::npos);
    // Every line the client sent after its AUTH command and before MAIL FROM stays out of the trace.
    const auto lines = server.Transcript();
    // Turns on at the AUTH command and off at MAIL FROM, so the lines in between are the ones that
    // answer the server's challenges.
    bool inLogin = false;
    for (const auto& line : lines) {
      if (line.rfind("AUTH ", 0) == 0) inLogin = true;
      if (line.rfind("MAIL FROM", 0) == 0) inLogin = false;
      // Short lines are passed over: find of an empty line gives 0, which would count as a leak,
      // and a few characters could occur in the trace by chance. The encoded user name has 24
      // characters and the password 16, so both are checked. AUTH commands are left out because
      // the command itself may be shown, and "AUTH DIGEST-MD5" is 15 long.
      if (inLogin && line.size() > 14 && line.rfind("AUTH ", 0) != 0) {
        EXPECT_EQ(trace.find(line), std::string::npos) << line;
      }
      // PLAIN is the exception: its credentials stand on the command line itself, so that line is
      // checked whole.
      if (inLogin && line.rfind("AUTH PLAIN ", 0) == 0) {
        EXPECT_EQ(trace.find(line), std::string::npos);
      }
    }
    EXPECT_EQ(trace.find(kPassword), std::string::npos);
  }
}

// Addresses come from the recipient table and the project: one that could end
// the path early must not add anything of its own to MAIL FROM or RCPT TO.
TEST(SmtpScriptedServer, AnAddressThatWouldEndItsPathEarlyIsRefused) {
  struct Case {
    const char* address;
    bool usable;
  };
  // What makes an address unusable here is an angle bracket, a space, a tab or the DEL character;
  // a plus sign is fine.
  const Case cases[] = {
      {"ann@example.test", true},          {"ann+tag@example.test", true},  {"ann@example.test> NOTIFY=NEVER", false},
      {"ann@example.test>", false},        {"<ann@example.test", false},    {"ann @example.test", false},
      {"ann@example.test\tSIZE=1", false}, {"ann@example.test\x7f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    CSmtp smtp;
    try {
      // No server is involved: the address is refused as it is added, before it can reach any
      // command.
      smtp.AddRecipient(c.address);
      EXPECT_TRUE(c.usable);
    } catch (const ECSmtp& error) {
      EXPECT_FALSE(c.usable);
      EXPECT_EQ(error.GetErrorCode(), 209);
    }
  }

  TestHome home;
  FakeSmtpServer server(home.Root(), "{}");
  CSmtp smtp;
  ECSmtp error(0);
  try {
    smtp.Connect("localhost", static_cast<std::uint16_t>(server.Port()), CSmtp::kPlain, 1, kUser, kPassword);
    FillMessage(smtp);
    // Set after FillMessage so that it replaces the good sender. The setter and Send are in the
    // same try, so the refusal may come from either.
    smtp.SetSenderMail("me@example.test> RET=HDRS");
    smtp.Send();
  } catch (const ECSmtp& raised) {
    error = raised;
  }
  EXPECT_EQ(error.GetErrorCode(), 201);
  // The code alone would not show that the address stayed off the wire, so the lines the server
  // received are searched too.
  for (const auto& line : server.Transcript()) EXPECT_EQ(line.find("RET=HDRS"), std::string::npos) << line;
}

}  // namespace
}  // namespace vellamora::test
