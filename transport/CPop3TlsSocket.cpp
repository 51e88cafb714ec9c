#include "transport/CPop3TlsSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/DebugOutput.h"
#include "platform/TlsClient.h"
#include "platform/Utf8.h"

using vellamora::SetLastSocketError;
using vellamora::WaitForSocket;
using vellamora::WaitResult;

namespace {

constexpr int kTlsPiece = 1024;

// The trace shows the commands, never the login name or the password.
void EchoCommand(std::string_view text) {
  auto startsWith = [&](const char* word) { return text.size() >= 4 && ::strncasecmp(text.data(), word, 4) == 0; };
  if (startsWith("PASS") || startsWith("USER")) return;
  vellamora::WriteDebugOutput(text);
}

// The reason of a failed TLS call, for the thread's last socket error.
int TlsFailure(int tlsError) {
  int error = tlsError == SSL_ERROR_SYSCALL && errno != 0 ? errno : ECONNABORTED;
  ERR_clear_error();
  return error;
}

}  // namespace

void CPop3TlsSocket::ContextFree::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }
void CPop3TlsSocket::ConnectionFree::operator()(ssl_st* connection) const { SSL_free(connection); }

CPop3TlsSocket::CPop3TlsSocket() = default;

CPop3TlsSocket::~CPop3TlsSocket() { Close(); }

int CPop3TlsSocket::Create() {
  Close();
  int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    SetLastSocketError(errno);
    return 0;
  }
  socket_ = vellamora::SocketHandle(descriptor);
  return 1;
}

int CPop3TlsSocket::Connect(const std::wstring& host, int port) {
  if (!socket_.IsOpen()) {
    SetLastSocketError(ENOTSOCK);
    return 0;
  }
  host_ = vellamora::WideToUtf8(host);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (!vellamora::ResolveIpv4(host_, &address.sin_addr)) {
    SetLastSocketError(EINVAL);
    return 0;
  }
  // Commands wait for their replies: small writes must go out at once.
  int noDelay = 1;
  ::setsockopt(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  if (!vellamora::MakeNonBlocking(socket_.Get())) {
    SetLastSocketError(errno);
    return 0;
  }
  // A server that never answers must not hold the job for the system's
  // own connect time-out of minutes.
  int error = 0;
  if (vellamora::ConnectWithin(socket_.Get(), address, kConnectWaitMilliseconds, &error) !=
      vellamora::ConnectResult::Connected) {
    SetLastSocketError(error);
    return 0;
  }
  return 1;
}

int CPop3TlsSocket::Wait(bool forRead, bool forWrite, long long milliseconds) {
  WaitResult waited = WaitForSocket(socket_.Get(), forRead, forWrite, milliseconds);
  if (waited == WaitResult::Ready) return 1;
  SetLastSocketError(waited == WaitResult::TimedOut ? ETIMEDOUT : errno);
  return 0;
}

int CPop3TlsSocket::Send(const char* text, int length) {
  if (connection_) return SendTls(text);
  return SendPlain(text, length);
}

int CPop3TlsSocket::SendPlain(const char* text, int length) {
  if (!socket_.IsOpen() || !text || length < 0) {
    SetLastSocketError(ENOTCONN);
    return 0;
  }
  int sent = 0;
  while (sent < length) {
    ssize_t count = ::send(socket_.Get(), text + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (count > 0) {
      sent += static_cast<int>(count);
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!Wait(false, true, kTransferWaitMilliseconds)) return 0;
      continue;
    }
    SetLastSocketError(count < 0 ? errno : ECONNRESET);
    return 0;
  }
  EchoCommand(std::string_view(text, static_cast<std::size_t>(length)));
  return 1;
}

int CPop3TlsSocket::Receive(char* buffer, int space) {
  if (connection_) return ReceiveTls(buffer, space);
  if (!socket_.IsOpen()) {
    SetLastSocketError(ENOTCONN);
    return -1;
  }
  for (;;) {
    ssize_t count = ::recv(socket_.Get(), buffer, static_cast<std::size_t>(std::max(space, 0)), 0);
    if (count >= 0) return static_cast<int>(count);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      SetLastSocketError(errno);
      return -1;
    }
    if (!Wait(true, false, kTransferWaitMilliseconds)) return -1;
  }
}

int CPop3TlsSocket::IsReadable(int* readable) { return WaitReadable(0, readable); }

int CPop3TlsSocket::WaitReadable(long long milliseconds, int* readable) {
  *readable = 0;
  if (!socket_.IsOpen()) {
    SetLastSocketError(ENOTCONN);
    return 0;
  }
  // Bytes that TLS has already decrypted are never stranded behind an idle socket.
  if (connection_ && SSL_has_pending(connection_.get())) {
    *readable = 1;
    return 1;
  }
  WaitResult waited = WaitForSocket(socket_.Get(), true, false, milliseconds);
  if (waited == WaitResult::Failed) {
    SetLastSocketError(errno);
    return 0;
  }
  *readable = waited == WaitResult::Ready ? 1 : 0;
  return 1;
}

int CPop3TlsSocket::SetupTls(int mode) {
  if (mode != kUpgrade && mode != kTlsFromStart) {
    SetLastSocketError(EINVAL);
    return 0;
  }
  if (!InitTlsContext()) return 0;
  return mode == kTlsFromStart ? Handshake() : 1;
}

int CPop3TlsSocket::InitTlsContext() {
  connection_.reset();
  context_.reset(vellamora::NewVerifyingTlsContext());
  if (!context_) {
    SetLastSocketError(TlsFailure(SSL_ERROR_SSL));
    return 0;
  }
  return 1;
}

int CPop3TlsSocket::Handshake() {
  if (!context_ || !socket_.IsOpen()) {
    SetLastSocketError(ENOTCONN);
    return 0;
  }
  tlsError_.clear();
  connection_.reset(SSL_new(context_.get()));
  if (!connection_ || SSL_set_fd(connection_.get(), socket_.Get()) != 1 ||
      !vellamora::ExpectTlsHost(connection_.get(), host_)) {
    connection_.reset();
    SetLastSocketError(TlsFailure(SSL_ERROR_SSL));
    return 0;
  }
  SSL* connection = connection_.get();
  SSL_set_mode(connection, SSL_MODE_AUTO_RETRY);

  int systemError = 0;
  switch (vellamora::RunTlsHandshake(connection, socket_.Get(), kHandshakeWaitMilliseconds, &tlsError_,
                                     &systemError)) {
    case vellamora::TlsHandshakeResult::Done:
      return 1;
    case vellamora::TlsHandshakeResult::WaitFailed:
      SetLastSocketError(errno);
      return 0;
    case vellamora::TlsHandshakeResult::TimedOut:
      SetLastSocketError(ETIMEDOUT);
      return 0;
    case vellamora::TlsHandshakeResult::Failed:
      // A certificate that fails the check is refused like any other failure.
      SetLastSocketError(systemError != 0 ? systemError : ECONNABORTED);
      return 0;
  }
  return 0;
}

int CPop3TlsSocket::SendTls(const char* text) {
  if (!connection_ || !text) {
    SetLastSocketError(ENOTCONN);
    return 0;
  }
  SSL* connection = connection_.get();
  const std::size_t length = std::strlen(text);
  std::size_t sent = 0;
  bool watchRead = false;
  vellamora::SigpipeGuard sigpipe;
  while (sent < length) {
    if (!Wait(watchRead, true, kTransferWaitMilliseconds)) return 0;
    ERR_clear_error();
    int written = SSL_write(connection, text + sent, static_cast<int>(length - sent));
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      watchRead = false;
      continue;
    }
    int error = SSL_get_error(connection, written);
    if (error == SSL_ERROR_WANT_READ) {
      watchRead = true;
    } else if (error != SSL_ERROR_WANT_WRITE) {
      SetLastSocketError(TlsFailure(error));
      return 0;
    }
  }
  EchoCommand(std::string_view(text, length));
  return 1;
}

int CPop3TlsSocket::ReceiveTls(char* buffer, int space) {
  if (!connection_ || !buffer || space < 0) {
    SetLastSocketError(ENOTCONN);
    return 0;
  }
  SSL* connection = connection_.get();
  int placed = 0;
  bool watchWrite = false;
  // Reading may write too: the server can ask for an answer (a key update).
  vellamora::SigpipeGuard sigpipe;
  for (;;) {
    if (!SSL_has_pending(connection) && !Wait(true, watchWrite, kTransferWaitMilliseconds)) {
      buffer[placed] = 0;
      return 0;
    }
    bool again = false;
    while (placed < space) {
      ERR_clear_error();
      int count = SSL_read(connection, buffer + placed, std::min(kTlsPiece, space - placed));
      if (count > 0) {
        placed += count;
        if (SSL_pending(connection) > 0) continue;
        break;
      }
      int error = SSL_get_error(connection, count);
      if (error == SSL_ERROR_ZERO_RETURN) break;
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        // Nothing whole yet: wait again, unless some bytes are already here.
        watchWrite = error == SSL_ERROR_WANT_WRITE;
        again = placed == 0;
        break;
      }
      SetLastSocketError(TlsFailure(error));
      buffer[placed] = 0;
      return 0;
    }
    if (!again) break;
  }
  buffer[placed] = 0;
  return placed;
}

void CPop3TlsSocket::ShutdownTls() {
  if (connection_) {
    // The close notice is a courtesy; the socket is non-blocking and closes next.
    vellamora::SigpipeGuard sigpipe;
    SSL_shutdown(connection_.get());
    ERR_clear_error();
    connection_.reset();
  }
  // The library's own tables stay: the SMTP client may have a connection
  // open at this moment, and the library releases them at exit.
  context_.reset();
}

void CPop3TlsSocket::Close() {
  if (!socket_.IsOpen()) return;
  ShutdownTls();
  socket_.Close();
}
