// Reading from a TLS server that has gone: the library may have to answer
// the server (a key update asks for one) while reading, and that write goes
// to a closed connection. It must fail the read, not end the program with SIGPIPE.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/SocketWait.h"
#include "support/peers/HttpPeer.h"
#include "support/TestHome.h"
#include "transport/CPop3TlsSocket.h"
#include "transport/CSmtp.h"
#include "support/transport/SmtpTestHelpers.h"

namespace vellamora::test {
namespace {

// A TLS 1.3 server on a free loopback port for one connection: after the
// handshake it sends the first reply and each further one after a line from
// the client, then sends key updates that ask for an answer, closes its
// sending side and resets the connection. Finish() returns when all of that is done.
class VanishingTlsServer {
 public:
  VanishingTlsServer(const HttpCertificates& certificates, std::vector<std::string> replies)
      : replies_(std::move(replies)), listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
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
    EXPECT_EQ(SSL_CTX_use_certificate_chain_file(context_, certificates.serverCertificate.c_str()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(context_, certificates.serverKey.c_str(), SSL_FILETYPE_PEM), 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~VanishingTlsServer() {
    Finish();
    SSL_CTX_free(context_);
  }
  int Port() const { return port_; }
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Serve() {
    SocketHandle connection(::accept(listener_.Get(), nullptr, nullptr));
    if (!connection.IsOpen()) return;
    SSL* session = SSL_new(context_);
    SSL_set_fd(session, connection.Get());
    if (SSL_accept(session) == 1) {
      for (std::size_t i = 0; i < replies_.size(); ++i) {
        char c = 0;
        while (i > 0 && SSL_read(session, &c, 1) == 1 && c != '\n') {
        }
        SSL_write(session, replies_[i].data(), static_cast<int>(replies_[i].size()));
      }
      for (int i = 0; i < 3; ++i) {
        SSL_key_update(session, SSL_KEY_UPDATE_REQUESTED);
        SSL_do_handshake(session);
      }
    }
    ::shutdown(connection.Get(), SHUT_WR);
    linger reset{1, 0};
    ::setsockopt(connection.Get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    SSL_free(session);
    connection.Close();
  }

  std::vector<std::string> replies_;
  SocketHandle listener_;
  int port_ = 0;
  SSL_CTX* context_ = nullptr;
  std::thread thread_;
};

class TlsPeerGone : public ::testing::Test {
 protected:
  TlsPeerGone() : certificates_(MakeHttpCertificates(home_.Root() / "ca")), roots_(certificates_.authority.string()) {
    // The program's own disposition: a SIGPIPE that got through would end it.
    previous_ = ::signal(SIGPIPE, SIG_DFL);
  }
  ~TlsPeerGone() override { ::signal(SIGPIPE, previous_); }
  TestHome home_;
  HttpCertificates certificates_;
  TrustedRoots roots_;
  sighandler_t previous_ = SIG_DFL;
};

TEST_F(TlsPeerGone, Pop3ReadFailsInsteadOfEndingTheProgram) {
  VanishingTlsServer server(certificates_, {});
  CPop3TlsSocket socket;
  ASSERT_EQ(socket.Create(), 1);
  ASSERT_EQ(socket.Connect(L"localhost", server.Port()), 1);
  ASSERT_EQ(socket.SetupTls(CPop3TlsSocket::kTlsFromStart), 1) << socket.TlsErrorDetail();
  server.Finish();
  char buffer[64];
  EXPECT_EQ(socket.ReceiveTls(buffer, sizeof buffer - 1), 0);
  socket.Close();
}

TEST_F(TlsPeerGone, SmtpReadFailsInsteadOfEndingTheProgram) {
  // Greeting, then the reply to EHLO; the key updates follow.
  VanishingTlsServer server(certificates_, {"220 vanishing\r\n", "250 vanishing\r\n"});
  CSmtp smtp;
  ASSERT_NO_THROW(
      smtp.Connect("localhost", static_cast<std::uint16_t>(server.Port()), CSmtp::kTlsFromStart, 0, nullptr, nullptr));
  server.Finish();
  EXPECT_THROW(smtp.ReceiveData(CSmtp::FindCommandEntry(kSmtpRset)), ECSmtp);
}

}  // namespace
}  // namespace vellamora::test
