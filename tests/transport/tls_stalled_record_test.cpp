// Both mail clients against a TLS server that sends part of a record and
// then nothing, and one that sends only the session tickets a TLS 1.3 server
// sends after the handshake: every read ends within its wait, with the
// client's time-out error, and sleeps while it waits. A record that comes in
// pieces within the wait is still read whole. The stream's reads and waits
// keep one deadline however the bytes come: a record a piece at a time, or
// records without application data, each sooner than the wait.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/SocketWait.h"
#include "platform/TlsStream.h"
#include "support/EndsWithin.h"
#include "support/peers/HttpPeer.h"
#include "support/TestHome.h"
#include "transport/CPop3Connection.h"
#include "transport/CSmtp.h"
#include "transport/SmtpCommandEntry.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

constexpr auto kBound = std::chrono::seconds(60);

// A gate a server thread waits at until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void WaitOpen() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// A TLS 1.3 server on a free loopback port for one connection. The handshake
// ends, as with every TLS 1.3 server, with its session tickets. Then it sends
// the first part (heldBytes) of the record of its first reply, or, with
// heldBytes 0, nothing at all, and waits at its gate. Once the gate is open
// it sends the rest of that reply and answers each line of the client with
// its next reply, until the client has gone.
class StallingTlsServer {
 public:
  StallingTlsServer(const HttpCertificates& certificates, std::vector<std::string> replies, std::size_t heldBytes)
      : replies_(std::move(replies)),
        heldBytes_(heldBytes),
        listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    EXPECT_EQ(::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(::listen(listener_.Get(), 1), 0);
    port_ = ntohs(address.sin_port);
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(context_, TLS1_3_VERSION);
    SSL_CTX_set_num_tickets(context_, 2);
    EXPECT_EQ(SSL_CTX_use_certificate_chain_file(context_, certificates.serverCertificate.c_str()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(context_, certificates.serverKey.c_str(), SSL_FILETYPE_PEM), 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StallingTlsServer() {
    gate_.Open();
    if (thread_.joinable()) thread_.join();
    SSL_CTX_free(context_);
  }
  int Port() const { return port_; }
  void OpenGate() { gate_.Open(); }
  // Waits until the server has sent what it sends before its gate.
  void WaitHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }

 private:
  void Serve() {
    SigpipeGuard sigpipe;
    SocketHandle connection(::accept(listener_.Get(), nullptr, nullptr));
    SSL* session = connection.IsOpen() ? SSL_new(context_) : nullptr;
    std::string record;
    if (session) {
      SSL_set_fd(session, connection.Get());
      if (SSL_accept(session) == 1 && !replies_.empty()) {
        // The first reply's record, made into memory and sent by hand in two parts.
        BIO* socketSide = SSL_get_wbio(session);
        BIO_up_ref(socketSide);
        SSL_set0_wbio(session, BIO_new(BIO_s_mem()));
        SSL_write(session, replies_[0].data(), static_cast<int>(replies_[0].size()));
        char piece[4096];
        for (int got; (got = BIO_read(SSL_get_wbio(session), piece, sizeof piece)) > 0;) record.append(piece, got);
        SSL_set0_wbio(session, socketSide);
        const std::size_t first = std::min(heldBytes_, record.size());
        ::send(connection.Get(), record.data(), first, MSG_NOSIGNAL);
        record.erase(0, first);
      }
    }
    {
      std::lock_guard lock(mutex_);
      held_ = true;
      changed_.notify_all();
    }
    gate_.WaitOpen();
    if (session && !record.empty() && ::send(connection.Get(), record.data(), record.size(), MSG_NOSIGNAL) > 0) {
      for (std::size_t i = 1; i < replies_.size(); ++i) {
        char c = 0;
        while (SSL_read(session, &c, 1) == 1 && c != '\n') {
        }
        if (SSL_write(session, replies_[i].data(), static_cast<int>(replies_[i].size())) <= 0) break;
      }
    }
    if (session) SSL_free(session);
  }

  std::vector<std::string> replies_;
  std::size_t heldBytes_;
  SocketHandle listener_;
  int port_ = 0;
  SSL_CTX* context_ = nullptr;
  Gate gate_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::thread thread_;
};

double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

enum class Client { kPop3, kSmtp };

struct Outcome {
  bool ended = false;
  bool ok = false;
  int pop3Error = 0;
  int smtpCode = 0;
  double cpuSeconds = 0;
};

const std::vector<std::string> kPop3Replies = {"+OK ready\r\n", "+OK user\r\n", "+OK pass\r\n", "+OK bye\r\n"};
const std::vector<std::string> kSmtpReplies = {"220 ready ESMTP\r\n", "250 hello\r\n", "221 bye\r\n"};

// The client logs in (POP3) or says hello (SMTP) over TLS from the first
// byte and leaves; each of its reads may wait waitMilliseconds.
void Session(Client client, int port, long long waitMilliseconds, Outcome& outcome) {
  const double cpuBefore = ThreadCpuSeconds();
  if (client == Client::kPop3) {
    CPop3Connection pop3;
    pop3.SetReplyTimeout(static_cast<int>(waitMilliseconds));
    outcome.ok = pop3.ConnectAndLogin(L"localhost", L"user", L"secret", port, CPop3Connection::kTlsFromStart) == 1;
    if (!outcome.ok) outcome.pop3Error = pop3.LastError();
    pop3.Quit();
  } else {
    // The greeting's wait is 300 of the client's seconds.
    SetWaitSecondForTests(std::chrono::milliseconds(waitMilliseconds / 300));
    CSmtp smtp;
    try {
      smtp.Connect("localhost", static_cast<std::uint16_t>(port), CSmtp::kTlsFromStart, 0, nullptr, nullptr);
      smtp.Disconnect();
      outcome.ok = true;
    } catch (const ECSmtp& error) {
      outcome.smtpCode = error.GetErrorCode();
    }
    SetWaitSecondForTests(std::chrono::milliseconds(1000));
  }
  outcome.cpuSeconds = ThreadCpuSeconds() - cpuBefore;
  outcome.ended = true;
}

class TlsStalledRecord : public ::testing::Test {
 protected:
  TlsStalledRecord()
      : certificates_(MakeHttpCertificates(home_.Root() / "ca")), roots_(certificates_.authority.string()) {}
  TestHome home_;
  HttpCertificates certificates_;
  TrustedRoots roots_;
};

TEST_F(TlsStalledRecord, EveryReadEndsWithinItsWaitAndSleepsWhileItWaits) {
  struct Case {
    const char* name;
    std::size_t heldBytes;  // of the first reply's record; 0: the tickets alone
  };
  const Case cases[] = {
      {"the session tickets and nothing more", 0},
      {"three bytes of a record's header", 3},
      {"a record's header and part of its data", 9},
  };
  constexpr long long kWait = 1500;
  for (const Client client : {Client::kPop3, Client::kSmtp}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(client == Client::kPop3 ? "POP3: " : "SMTP: ") + c.name);
      auto server = std::make_shared<StallingTlsServer>(
          certificates_, client == Client::kPop3 ? kPop3Replies : kSmtpReplies, c.heldBytes);
      auto outcome = std::make_shared<Outcome>();
      // A body left behind keeps what it uses.
      EndsWithin(kBound, [server, outcome, client] { Session(client, server->Port(), kWait, *outcome); });
      // Only now does the server go on: a client still reading after the bound gets its reply late.
      server->OpenGate();
      if (!outcome->ended) continue;
      EXPECT_FALSE(outcome->ok);
      if (client == Client::kPop3) {
        EXPECT_EQ(outcome->pop3Error, ETIMEDOUT) << SystemErrorText(outcome->pop3Error);
      } else {
        EXPECT_EQ(outcome->smtpCode, 402);
      }
      // Two waits at most (the login's, then the QUIT's), spent asleep.
      EXPECT_LT(outcome->cpuSeconds, kWait / 1000.0 / 2) << "the client spun while it waited";
    }
  }
}

TEST_F(TlsStalledRecord, ARecordThatComesInPiecesWithinTheWaitIsReadWhole) {
  for (const Client client : {Client::kPop3, Client::kSmtp}) {
    for (const std::size_t heldBytes : {std::size_t{3}, std::size_t{9}}) {
      SCOPED_TRACE(std::string(client == Client::kPop3 ? "POP3, " : "SMTP, ") + std::to_string(heldBytes));
      auto server = std::make_shared<StallingTlsServer>(
          certificates_, client == Client::kPop3 ? kPop3Replies : kSmtpReplies, heldBytes);
      auto outcome = std::make_shared<Outcome>();
      std::thread session([&] { Session(client, server->Port(), 300000, *outcome); });
      server->WaitHeld();
      server->OpenGate();
      session.join();
      EXPECT_TRUE(outcome->ok) << outcome->pop3Error << " " << outcome->smtpCode;
    }
  }
}

// A TLS 1.3 server on a free loopback port for one connection that keeps
// the client waiting for its reply, sending something sooner than the
// client's wait each time: the reply's record a piece at a time, or a key
// update (a record without application data) before the reply. It goes on
// until the client has gone or the server is ended.
class TricklingTlsServer {
 public:
  enum class Sends { kRecordInPieces, kRecordsWithoutData };

  TricklingTlsServer(const HttpCertificates& certificates, Sends sends, std::chrono::milliseconds every, int rounds)
      : sends_(sends), every_(every), rounds_(rounds), listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    EXPECT_EQ(::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(::listen(listener_.Get(), 1), 0);
    port_ = ntohs(address.sin_port);
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(context_, TLS1_3_VERSION);
    SSL_CTX_set_num_tickets(context_, 0);
    EXPECT_EQ(SSL_CTX_use_certificate_chain_file(context_, certificates.serverCertificate.c_str()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(context_, certificates.serverKey.c_str(), SSL_FILETYPE_PEM), 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TricklingTlsServer() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    }
    ::shutdown(listener_.Get(), SHUT_RDWR);
    thread_.join();
    SSL_CTX_free(context_);
  }
  int Port() const { return port_; }

  static constexpr char kReply[] = "+OK the reply that comes too late\r\n";

 private:
  // False once the server is ended.
  bool Pause() {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, every_, [this] { return ended_; });
  }

  void Serve() {
    SigpipeGuard sigpipe;
    SocketHandle connection(::accept(listener_.Get(), nullptr, nullptr));
    if (!connection.IsOpen()) return;
    SSL* session = SSL_new(context_);
    SSL_set_fd(session, connection.Get());
    if (SSL_accept(session) == 1) {
      if (sends_ == Sends::kRecordInPieces) {
        // The reply's record, made into memory and sent by hand a piece at a time.
        BIO* socketSide = SSL_get_wbio(session);
        BIO_up_ref(socketSide);
        SSL_set0_wbio(session, BIO_new(BIO_s_mem()));
        SSL_write(session, kReply, static_cast<int>(sizeof kReply - 1));
        std::string record;
        char piece[4096];
        for (int got; (got = BIO_read(SSL_get_wbio(session), piece, sizeof piece)) > 0;) record.append(piece, got);
        SSL_set0_wbio(session, socketSide);
        const std::size_t size = (record.size() + rounds_ - 1) / rounds_;
        for (std::size_t at = 0; at < record.size() && Pause(); at += size) {
          const std::size_t count = std::min(size, record.size() - at);
          if (::send(connection.Get(), record.data() + at, count, MSG_NOSIGNAL) <= 0) break;
        }
      } else {
        bool going = true;
        for (int round = 0; round < rounds_ && (going = Pause()); ++round) {
          if (SSL_key_update(session, SSL_KEY_UPDATE_NOT_REQUESTED) != 1 || SSL_do_handshake(session) != 1) {
            going = false;
            break;
          }
        }
        if (going) SSL_write(session, kReply, static_cast<int>(sizeof kReply - 1));
      }
      // Until the client has gone, or the server is ended.
      char byte = 0;
      while (Pause() && ::recv(connection.Get(), &byte, 1, MSG_DONTWAIT) != 0) {
      }
    }
    SSL_free(session);
  }

  Sends sends_;
  std::chrono::milliseconds every_;
  int rounds_;
  SocketHandle listener_;
  int port_ = 0;
  SSL_CTX* context_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  std::thread thread_;
};

// Something comes every 1.5 s, but the reply itself only after twenty such
// pieces: a read or a wait of 2 s runs out before it, whatever came meanwhile.
TEST_F(TlsStalledRecord, AReadAndAWaitKeepOneDeadlineWhateverComesMeanwhile) {
  using Sends = TricklingTlsServer::Sends;
  constexpr long long kWait = 2000;
  for (const Sends sends : {Sends::kRecordInPieces, Sends::kRecordsWithoutData}) {
    for (const bool reading : {true, false}) {
      SCOPED_TRACE(std::string(sends == Sends::kRecordInPieces ? "a record in pieces, " : "key updates, ") +
                   (reading ? "read" : "wait"));
      auto server = std::make_shared<TricklingTlsServer>(certificates_, sends, std::chrono::milliseconds(1500), 20);
      struct Outcome {
        bool connected = false;
        bool ended = false;
        long long count = 0;
        std::optional<StreamWait> waited;
        StreamFault fault = StreamFault::NoFailure;
      };
      auto outcome = std::make_shared<Outcome>();
      // A body left behind keeps what it uses.
      EndsWithin(std::chrono::seconds(60), [server, outcome, reading] {
        TlsStream stream;
        outcome->connected = stream.Open() &&
                             stream.Connect("localhost", static_cast<std::uint16_t>(server->Port()), 30000) &&
                             stream.PrepareTls() && stream.Handshake(30000);
        if (outcome->connected) {
          char buffer[256];
          if (reading)
            outcome->count = stream.ReadSome(buffer, sizeof buffer, kWait);
          else
            outcome->waited = stream.WaitReadable(kWait);
          outcome->fault = stream.Failure().fault;
        }
        outcome->ended = true;
      });
      if (!outcome->ended) continue;
      ASSERT_TRUE(outcome->connected);
      if (reading) {
        EXPECT_EQ(outcome->count, -1) << "the reply was waited for past the deadline";
        EXPECT_EQ(outcome->fault, StreamFault::TimedOut);
      } else {
        EXPECT_EQ(outcome->waited, StreamWait::TimedOut) << "the reply was waited for past the deadline";
      }
    }
  }
}

}  // namespace
}  // namespace vellamora::test
