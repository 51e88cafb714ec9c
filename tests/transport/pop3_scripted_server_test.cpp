// The POP3 client against a scripted server: the exact commands on the wire,
// and the faults no real server gives on demand (a refused command, silence,
// a connection dropped in the middle of a message, a refused upgrade).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/SocketWait.h"
#include "platform/Utf8.h"
#include "support/peers/HttpPeer.h"
#include "support/peers/MailServers.h"
#include "support/TestHome.h"
#include "transport/CPop3Connection.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

// What the client sent, without the connection marks.
std::vector<std::string> Sent(const ScriptedServer& server) {
  std::vector<std::string> lines;
  for (const auto& line : server.Transcript()) {
    if (line != "<connect>" && line != "<close>") lines.push_back(line);
  }
  return lines;
}

const std::string kDots = "Subject: dots\r\n\r\n.\r\n.more\r\nno dot\r\n..two";
const std::string kHeaderOnly = "Subject: third\r\nFrom: c@example.test\r\n\r\nthird body";

std::string BigMessage() {
  std::string text = "Subject: big\r\n\r\n";
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of a long message body\r\n";
  return text + "end";
}

TEST(Pop3Scripted, CommandsOnTheWireAndTheirReplies) {
  TestHome home;
  const std::string big = BigMessage();
  // The list gives the big message far less than its size: it is read whole all the same.
  const std::string list =
      "+OK\r\n1 " + std::to_string(kDots.size()) + "\r\n2 10\r\n3 " + std::to_string(kHeaderOnly.size()) + "\r\n.";
  FakePop3Server server(home.Root() / "pop3", "{\"messages\": " + MessagesJson({kDots, big, kHeaderOnly}) +
                                                  ", \"replies\": {\"LIST\": [" + JsonString(list) + "]}}");
  CPop3Connection pop3;
  ASSERT_EQ(pop3.ConnectAndLogin(L"127.0.0.1", L"user", L"secret", server.Port(), CPop3Connection::kPlain), 1);
  EXPECT_TRUE(pop3.IsConnected());
  int count = 0;
  int total = 0;
  ASSERT_EQ(pop3.GetStat(count, total), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(total, static_cast<int>(kDots.size() + big.size() + kHeaderOnly.size()));

  CPop3Mail mail;
  ASSERT_EQ(pop3.RetrieveMessage(1, mail), 1);
  // Un-stuffed: ".." is ".", "..more" is ".more", the rest as served, its last line break included.
  EXPECT_EQ(mail.Text(), kDots + "\r\n");
  EXPECT_EQ(mail.Size(), static_cast<std::int32_t>(kDots.size()));
  ASSERT_EQ(pop3.RetrieveMessage(2, mail), 1);
  EXPECT_TRUE(mail.Text() == big + "\r\n");
  EXPECT_EQ(mail.Size(), 10);
  EXPECT_EQ(pop3.RetrieveMessage(0, mail), 0);
  EXPECT_EQ(pop3.RetrieveMessage(4, mail), 0);
  EXPECT_EQ(pop3.LastError(), EINVAL);
  ASSERT_EQ(pop3.RetrieveHeader(3, mail), 1);
  EXPECT_EQ(mail.GetFrom(), L"c@example.test");
  EXPECT_EQ(mail.GetBody(), L"");
  std::wstring id;
  ASSERT_EQ(pop3.GetMessageUid(2, id), 1);
  EXPECT_EQ(id, L"uid-2");
  std::uint32_t size = 0;
  ASSERT_EQ(pop3.GetMessageSize(3, size), 1);
  EXPECT_EQ(size, kHeaderOnly.size());
  EXPECT_EQ(pop3.DeleteMessage(1), 1);
  EXPECT_EQ(pop3.ResetSession(), 1);
  EXPECT_EQ(pop3.SendNoop(), 1);
  EXPECT_EQ(pop3.Quit(), 1);
  EXPECT_FALSE(pop3.IsConnected());
  EXPECT_EQ(pop3.Quit(), 0);  // no connection: nothing sent

  // The first retrieval sends STAT and LIST although the caller sent its own STAT.
  // clang-format off
  const std::vector<std::string> expected = {"USER user", "PASS secret", "STAT", "STAT",  "LIST",   "RETR 1",
                                             "RETR 2",    "TOP 3 0",     "UIDL", "DELE 1", "RSET",   "NOOP",
                                             "QUIT"};
  EXPECT_EQ(Sent(server), expected);
  // clang-format on
}

TEST(Pop3Scripted, ListedSizesAndIdsBelongToTheNumbersTheServerGives) {
  TestHome home;
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::pair<int, std::wstring>> ids;     // an empty id: none listed
    std::vector<std::pair<int, std::uint32_t>> sizes;  // size 0: none listed
  };
  const std::vector<Case> cases = {
      // A list that leaves one out shifts nothing.
      {"gaps and order",
       "{\"messages\": " + MessagesJson({"a", "b", "c"}) +
           ", \"replies\": {\"LIST\": [\"+OK\\r\\n1 100\\r\\n3 300\\r\\n.\"],"
           " \"UIDL\": [\"+OK\\r\\n3 id-three\\r\\n1 id-one\\r\\n.\"]}}",
       {{1, L"id-one"}, {3, L"id-three"}, {2, L""}},
       {{3, 300}, {2, 0}}},
      // Only the listed lines take room, whatever count the server claims.
      {"claimed count far above the listed lines",
       "{\"replies\": {\"STAT\": [\"+OK 2147483647 0\"],"
       " \"UIDL\": [\"+OK\\r\\n1 id-one\\r\\n2000000000 id-far\\r\\n.\"],"
       " \"LIST\": [\"+OK\\r\\n2000000000 7\\r\\n1 5\\r\\n.\"]}}",
       {{1, L"id-one"}, {2000000000, L"id-far"}, {2, L""}},
       {{1, 5}, {2000000000, 7}, {3, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePop3Server server(home.Root() / "pop3", c.script);
    CPop3Connection pop3;
    ASSERT_EQ(pop3.ConnectAndLogin(L"localhost", L"user", L"secret", server.Port(), CPop3Connection::kPlain), 1);
    for (const auto& [number, expected] : c.ids) {
      std::wstring id;
      EXPECT_EQ(pop3.GetMessageUid(number, id), expected.empty() ? 0 : 1) << number;
      EXPECT_EQ(id, expected) << number;
    }
    for (const auto& [number, expected] : c.sizes) {
      std::uint32_t size = 0;
      EXPECT_EQ(pop3.GetMessageSize(number, size), expected == 0 ? 0 : 1) << number;
      EXPECT_EQ(size, expected) << number;
    }
    pop3.Quit();
  }
}

struct FaultCase {
  const char* name;
  std::string script;
  // Runs what the case exercises after (or instead of) a good login; its result.
  std::function<int(CPop3Connection&, int port)> run;
  int expectedError;
  const char* lastReplyStart;              // null: not looked at
  std::vector<std::string> sentAfterPass;  // what the client sent after the login (or all, when it failed)
};

int Login(CPop3Connection& pop3, int port, int mode = CPop3Connection::kPlain) {
  return pop3.ConnectAndLogin(L"127.0.0.1", L"user", L"secret", port, mode);
}

TEST(Pop3Scripted, RefusalsSilenceAndDroppedConnectionsFailWithTheirReason) {
  TestHome home;
  const std::string messages = MessagesJson({"Subject: x\r\n\r\nbody text that is long enough"});
  auto afterLogin = [](std::function<int(CPop3Connection&)> step) {
    return [step](CPop3Connection& pop3, int port) { return Login(pop3, port) ? step(pop3) : -1; };
  };
  auto retrieve = [](CPop3Connection& pop3) {
    CPop3Mail mail;
    return pop3.RetrieveMessage(1, mail);
  };
  auto stat = [](CPop3Connection& pop3) {
    int count = -1;
    int total = -1;
    int result = pop3.GetStat(count, total);
    return result == 0 && count != 0 ? -2 : result;  // a failed STAT never leaves a count behind
  };
  auto loginOnly = [](CPop3Connection& pop3, int port) { return Login(pop3, port); };
  const std::string endless(200000, 'x');
  const std::vector<FaultCase> cases = {
      // clang-format off
      {"RETR refused", "{\"messages\": " + messages + ", \"replies\": {\"RETR\": [\"-ERR message locked\"]}}",
       afterLogin(retrieve), EPROTONOSUPPORT, "-ERR message locked", {"STAT", "LIST", "RETR 1", "QUIT"}},
      {"RETR silent", "{\"messages\": " + messages + ", \"replies\": {\"RETR\": [null]}}", afterLogin(retrieve),
       ETIMEDOUT, "", {"STAT", "LIST", "RETR 1", "QUIT"}},
      {"dropped in RETR", "{\"messages\": " + messages + ", \"drop_in_retr_after\": 30}", afterLogin(retrieve),
       ECONNRESET, "+OK", {"STAT", "LIST", "RETR 1", "<dropped in RETR>"}},
      {"STAT refused", "{\"replies\": {\"STAT\": [\"-ERR mailbox unavailable\"]}}", afterLogin(stat),
       EPROTONOSUPPORT, "-ERR", {"STAT", "QUIT"}},
      {"STAT without numbers", "{\"replies\": {\"STAT\": [\"+OK\"]}}", afterLogin(stat), EPROTONOSUPPORT, "+OK",
       // clang-format on
       {"STAT", "QUIT"}},
      // clang-format off
      {"STAT in lower case", "{\"replies\": {\"STAT\": [\"+ok 2 320\"]}}", afterLogin(stat), EPROTONOSUPPORT,
       "+ok 2 320", {"STAT", "QUIT"}},
      {"password refused", "{\"replies\": {\"PASS\": [\"-ERR [AUTH] Authentication failed.\"]}}", loginOnly,
       EPROTONOSUPPORT, "-ERR [AUTH]", {"QUIT"}},
      {"greeting refused", "{\"greeting\": \"-ERR too busy\"}", loginOnly, EPROTONOSUPPORT, "-ERR too busy",
       // clang-format on
       {"QUIT"}},
      // A login that met silence is given up without a QUIT, whose answer
      // would keep the caller waiting a second time.
      {"greeting silent", "{\"greeting\": null}", loginOnly, ETIMEDOUT, "", {}},
      {"USER silent", "{\"replies\": {\"USER\": [null]}}", loginOnly, ETIMEDOUT, "", {"USER user"}},
      {"PASS silent", "{\"replies\": {\"PASS\": [null]}}", loginOnly, ETIMEDOUT, "", {}},
      {"STLS silent",
       "{\"replies\": {\"STLS\": [null]}}",
       [](CPop3Connection& pop3, int port) { return Login(pop3, port, CPop3Connection::kUpgrade); },
       ETIMEDOUT,
       "",
       {"STLS"}},
      {"closed before the password",
       "{\"replies\": {\"USER\": [\"close\"]}}",
       loginOnly,
       ECONNRESET,
       "",
       {"USER user"}},
      // A status line that does not end is not read on without bound.
      {"greeting that never ends", "{\"greeting\": \"+OK " + endless + "\"}", loginOnly, EMSGSIZE, nullptr, {}},
      {"list status line that never ends",
       "{\"messages\": " + messages + ", \"replies\": {\"LIST\": [\"+OK " + endless + "\\r\\n1 5\\r\\n.\"]}}",
       afterLogin(retrieve),
       EMSGSIZE,
       nullptr,
       {"STAT", "LIST", "QUIT"}},
      // No certificate is needed: the upgrade is refused before any handshake,
      // and nothing of the login follows.
      {"STLS refused",
       "{}",
       [](CPop3Connection& pop3, int port) { return Login(pop3, port, CPop3Connection::kUpgrade); },
       EPROTONOSUPPORT,
       "-ERR STLS not available",
       {"STLS", "QUIT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePop3Server server(home.Root() / "pop3", c.script);
    CPop3Connection pop3;
    pop3.SetReplyTimeout(500);
    EXPECT_EQ(c.run(pop3, server.Port()), 0);
    EXPECT_EQ(pop3.LastError(), c.expectedError) << SystemErrorText(pop3.LastError());
    if (c.lastReplyStart) {
      EXPECT_EQ(pop3.LastReply().rfind(Utf8ToWide(c.lastReplyStart), 0), 0u) << WideToUtf8(pop3.LastReply());
    }
    pop3.Quit();
    EXPECT_FALSE(pop3.IsConnected());
    EXPECT_FALSE(pop3.Socket().IsOpen());
    // A client that gives up on an unfinished reply does not wait for the
    // server to note its QUIT: the transcript is read once the server has
    // seen the connection close (bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const auto transcript = server.Transcript();
      if (std::find(transcript.begin(), transcript.end(), "<close>") != transcript.end()) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the server never saw the connection close";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> sent = Sent(server);
    auto pass = std::find(sent.begin(), sent.end(), "PASS secret");
    if (pass != sent.end()) sent.erase(sent.begin(), pass + 1);
    EXPECT_EQ(sent, c.sentAfterPass);
  }
}

TEST(Pop3Scripted, CredentialsThatWouldBreakTheCommandLineAreRefusedBeforeConnecting) {
  TestHome home;
  FakePop3Server server(home.Root() / "pop3", "{}");
  CPop3Connection pop3;
  const std::wstring tooLong(CPop3Connection::kMaxCredentialBytes + 1, L'p');
  const std::wstring longest(CPop3Connection::kMaxCredentialBytes, L'p');
  EXPECT_EQ(pop3.ConnectAndLogin(L"127.0.0.1", L"user", tooLong, server.Port(), 0), 0);
  EXPECT_EQ(pop3.LastError(), EINVAL);
  EXPECT_EQ(pop3.ConnectAndLogin(L"127.0.0.1", L"user\r\nDELE 1", L"secret", server.Port(), 0), 0);
  EXPECT_EQ(pop3.ConnectAndLogin(L"127.0.0.1", L"user", longest, server.Port(), 0), 1);
  pop3.Quit();
  const std::vector<std::string> expected = {"USER user", "PASS " + std::string(longest.size(), 'p'), "QUIT"};
  EXPECT_EQ(Sent(server), expected);
}

class Pop3Tls : public ::testing::Test {
 protected:
  Pop3Tls() : certificates_(MakeHttpCertificates(home_.Root() / "ca")), roots_(certificates_.authority.string()) {}
  TestHome home_;
  HttpCertificates certificates_;
  TrustedRoots roots_;
};

TEST_F(Pop3Tls, UpgradeWithStlsThenLoginInsideTlsAndNoSecretInTheTrace) {
  DebugCapture debug;
  const std::string big = BigMessage();
  FakePop3Server server(home_.Root() / "pop3", "{\"messages\": " + MessagesJson({big}) + "}", "stls",
                        certificates_.serverCertificate, certificates_.serverKey);
  CPop3Connection pop3;
  ASSERT_EQ(pop3.ConnectAndLogin(L"localhost", L"user", L"secret", server.Port(), CPop3Connection::kUpgrade), 1)
      << pop3.Socket().TlsErrorDetail();
  EXPECT_TRUE(pop3.Socket().IsTlsActive());
  CPop3Mail mail;
  ASSERT_EQ(pop3.RetrieveMessage(1, mail), 1);
  EXPECT_TRUE(mail.Text() == big + "\r\n");
  EXPECT_EQ(pop3.Quit(), 1);
  const std::vector<std::string> expected = {"STLS", "<tls>", "USER user", "PASS secret",
                                             "STAT", "LIST",  "RETR 1",    "QUIT"};
  EXPECT_EQ(Sent(server), expected);
  const std::string trace = debug.Text();
  EXPECT_NE(trace.find("STLS\r\n"), std::string::npos);
  EXPECT_NE(trace.find("RETR 1\r\n"), std::string::npos);
  EXPECT_EQ(trace.find("secret"), std::string::npos);
  EXPECT_EQ(trace.find("USER"), std::string::npos);
  // Replies carry mail and are not traced.
  EXPECT_EQ(trace.find("long message body"), std::string::npos);
}

TEST_F(Pop3Tls, ServerWithoutAValidCertificateForTheHostGetsNoLogin) {
  struct Case {
    const char* name;
    const char* tlsMode;
    int securityMode;
    bool otherHostCertificate;
    bool unknownAuthority;
    const wchar_t* host = L"localhost";
  };
  const Case cases[] = {
      {"upgrade, certificate of another host", "stls", CPop3Connection::kUpgrade, true, false},
      {"TLS, certificate of another host", "wrapper", CPop3Connection::kTlsFromStart, true, false},
      {"upgrade, unknown authority", "stls", CPop3Connection::kUpgrade, false, true},
      {"TLS, unknown authority", "wrapper", CPop3Connection::kTlsFromStart, false, true},
      // By address: a certificate that names no address at all does not do.
      {"upgrade by address, certificate of another host", "stls", CPop3Connection::kUpgrade, true, false, L"127.0.0.1"},
      {"TLS by address, certificate of another host", "wrapper", CPop3Connection::kTlsFromStart, true, false,
       L"127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server's own certificate is no authority: its issuer stays unknown.
    std::optional<TrustedRoots> stranger;
    if (c.unknownAuthority) stranger.emplace(certificates_.serverCertificate.string());
    FakePop3Server server(home_.Root() / "pop3", "{}", c.tlsMode,
                          c.otherHostCertificate ? certificates_.otherCertificate : certificates_.serverCertificate,
                          c.otherHostCertificate ? certificates_.otherKey : certificates_.serverKey);
    CPop3Connection pop3;
    EXPECT_EQ(pop3.ConnectAndLogin(c.host, L"user", L"secret", server.Port(), c.securityMode), 0);
    EXPECT_NE(pop3.Socket().TlsErrorDetail().find("certificate verif"), std::string::npos)
        << pop3.Socket().TlsErrorDetail();
    EXPECT_FALSE(pop3.IsConnected());
    EXPECT_FALSE(pop3.Socket().IsOpen());
    for (const auto& line : Sent(server)) {
      EXPECT_EQ(line.find("USER"), std::string::npos);
      EXPECT_EQ(line.find("PASS"), std::string::npos);
    }
  }
}

TEST_F(Pop3Tls, SocketKeepsDecryptedBytesThatDoNotFitForTheNextReceive) {
  FakePop3Server server(home_.Root() / "pop3", "{\"replies\": {\"NOOP\": [\"close\"]}}", "wrapper",
                        certificates_.serverCertificate, certificates_.serverKey);
  CPop3TlsSocket socket;
  ASSERT_EQ(socket.Create(), 1);
  ASSERT_EQ(socket.Connect(L"127.0.0.1", server.Port()), 1);
  ASSERT_EQ(socket.SetupTls(CPop3TlsSocket::kTlsFromStart), 1) << socket.TlsErrorDetail();
  int readable = 0;
  ASSERT_EQ(socket.WaitReadable(10000, &readable), 1);
  ASSERT_EQ(readable, 1);
  char buffer[64] = {};
  // The greeting comes in one record; only 10 bytes fit.
  ASSERT_EQ(socket.ReceiveTls(buffer, 10), 10);
  EXPECT_STREQ(buffer, "+OK fake P");
  ASSERT_EQ(socket.IsReadable(&readable), 1);
  EXPECT_EQ(readable, 1);
  ASSERT_EQ(socket.ReceiveTls(buffer, sizeof buffer - 1), 11);
  EXPECT_STREQ(buffer, "OP3 ready\r\n");
  // A server that ends the connection: no bytes, and no failure to wait for.
  ASSERT_EQ(socket.Send("NOOP\r\n", 6), 1);
  EXPECT_EQ(socket.ReceiveTls(buffer, sizeof buffer - 1), 0);
  socket.Close();
  socket.Close();
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_FALSE(socket.HasTlsContext());
  // The record starts a fresh connection without TLS state.
  ASSERT_EQ(socket.Create(), 1);
  EXPECT_FALSE(socket.IsTlsActive());
  EXPECT_FALSE(socket.HasTlsContext());
}

TEST(Pop3Socket, NamesThatDoNotResolveRefusedPortsAndModesWithoutTls) {
  TestHome home;
  CPop3TlsSocket socket;
  ASSERT_EQ(socket.Create(), 1);
  EXPECT_EQ(socket.Connect(L"no-such-host.invalid", 110), 0);
  EXPECT_EQ(socket.LastError(), EINVAL);

  RefusingPort refusing;
  ASSERT_EQ(socket.Create(), 1);
  EXPECT_EQ(socket.Connect(L"127.0.0.1", refusing.Port()), 0);
  EXPECT_EQ(socket.LastError(), ECONNREFUSED);

  for (int mode : {CPop3TlsSocket::kPlain, 3}) {
    EXPECT_EQ(socket.SetupTls(mode), 0);
    EXPECT_FALSE(socket.HasTlsContext());
  }
  socket.Close();

  CPop3Connection pop3;
  EXPECT_EQ(pop3.ConnectAndLogin(L"no-such-host.invalid", L"u", L"p", 110, 0), 0);
  EXPECT_EQ(pop3.LastError(), EINVAL);
  EXPECT_FALSE(pop3.IsConnected());
}

TEST(Pop3Socket, EachClientKeepsTheReasonOfItsOwnFailure) {
  // Two clients on one thread: the later failure of one does not overwrite
  // why the other failed.
  TestHome home;
  RefusingPort refusing;
  CPop3Connection unresolved;
  CPop3Connection refused;
  EXPECT_EQ(unresolved.ConnectAndLogin(L"no-such-host.invalid", L"u", L"p", 110, 0), 0);
  EXPECT_EQ(refused.ConnectAndLogin(L"127.0.0.1", L"u", L"p", refusing.Port(), 0), 0);
  EXPECT_EQ(unresolved.LastError(), EINVAL);
  EXPECT_EQ(refused.LastError(), ECONNREFUSED);
}

TEST(Pop3Socket, ConnectGivesUpWhenTheServerNeverAccepts) {
  // A listener whose queue is full leaves the next connection pending for ever.
  SocketHandle listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(::listen(listener.Get(), 0), 0);
  std::vector<SocketHandle> clients;
  ConnectResult result = ConnectResult::Connected;
  int error = 0;
  for (int attempt = 0; attempt < 8 && result == ConnectResult::Connected; ++attempt) {
    clients.emplace_back(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(MakeNonBlocking(clients.back().Get()));
    result = ConnectWithin(clients.back().Get(), address, 300, &error);
  }
  EXPECT_EQ(result, ConnectResult::TimedOut);
  EXPECT_EQ(error, ETIMEDOUT);
}

}  // namespace
}  // namespace vellamora::test
