#include "platform/TlsStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>

namespace vellamora {
namespace {

bool IsIpAddress(const std::string& name) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, name.c_str(), &v4) == 1 || inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

// Why the last TLS call failed: a failed certificate check first, then the
// library's queued errors. Empties the library's error queue.
std::string TlsErrorText(SSL* session) {
  std::string text;
  if (session) {
    long verify = SSL_get_verify_result(session);
    if (verify != X509_V_OK) {
      text = "certificate verification failed: ";
      text += X509_verify_cert_error_string(verify);
    }
  }
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

// The certificate must be issued for this host (a name, or an IP address as
// written); a name also goes out as SNI so that a server with several names
// picks the right one.
bool ExpectTlsHost(SSL* session, const std::string& host) {
  X509_VERIFY_PARAM* parameters = SSL_get0_param(session);
  if (IsIpAddress(host)) return X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1;
  if (host.empty()) return false;
  SSL_set_tlsext_host_name(session, host.c_str());
  X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(session, host.c_str()) == 1;
}

int ClampToInt(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(long long waitMilliseconds) {
  return Clock::now() + std::chrono::milliseconds(std::max(waitMilliseconds, 0LL));
}

// What is left of the wait until the deadline; 0 once it has passed.
long long MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return std::max<long long>(left, 0);
}

}  // namespace

int StreamFailure::ErrorNumber() const {
  switch (fault) {
    case StreamFault::NoFailure: return 0;
    case StreamFault::NotOpen: return systemError != 0 ? systemError : ENOTCONN;
    case StreamFault::NameNotResolved: return EINVAL;
    case StreamFault::TimedOut: return ETIMEDOUT;
    case StreamFault::Tls: return systemError != 0 ? systemError : ECONNABORTED;
    default: return systemError;
  }
}

void TlsStream::ContextFree::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }
void TlsStream::SessionFree::operator()(ssl_st* session) const { SSL_free(session); }

TlsStream::TlsStream() = default;

TlsStream::~TlsStream() { Close(); }

bool TlsStream::Fail(StreamFault fault, int systemError, std::string detail) {
  failure_.fault = fault;
  failure_.systemError = systemError;
  failure_.detail = std::move(detail);
  return false;
}

bool TlsStream::FailTls(int tlsError) {
  const int systemError = tlsError == SSL_ERROR_SYSCALL ? errno : 0;
  return Fail(StreamFault::Tls, systemError, TlsErrorText(session_.get()));
}

bool TlsStream::Open() {
  Close();
  failure_ = {};
  int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return Fail(StreamFault::NoSocket, errno);
  socket_ = SocketHandle(descriptor);
  return true;
}

bool TlsStream::Connect(const std::string& host, std::uint16_t port, long long waitMilliseconds) {
  failure_ = {};
  if (!socket_.IsOpen()) return Fail(StreamFault::NotOpen, ENOTSOCK);
  host_ = host;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (!ResolveIpv4(host_, &address.sin_addr)) return Fail(StreamFault::NameNotResolved);
  // Commands wait for their replies: small writes must go out at once, not
  // wait for the acknowledgement of the previous one.
  int noDelay = 1;
  ::setsockopt(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  if (!MakeNonBlocking(socket_.Get())) return Fail(StreamFault::SetupFailed, errno);
  // A server that never answers must not hold the job for the system's own
  // connect time-out of minutes.
  int error = 0;
  switch (ConnectWithin(socket_.Get(), address, waitMilliseconds, &error)) {
    case ConnectResult::Connected: return true;
    case ConnectResult::FailedAtOnce: return Fail(StreamFault::Refused, error);
    case ConnectResult::TimedOut: return Fail(StreamFault::TimedOut, error);
    case ConnectResult::Failed: break;
  }
  return Fail(StreamFault::ConnectFailed, error);
}

bool TlsStream::PrepareTls() {
  failure_ = {};
  session_.reset();
  context_.reset(SSL_CTX_new(TLS_client_method()));
  if (!context_) return Fail(StreamFault::Tls, 0, TlsErrorText(nullptr));
  // Verified against the system's trusted roots (SSL_CERT_FILE and
  // SSL_CERT_DIR may name others).
  SSL_CTX_set_default_verify_paths(context_.get());
  SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
  // A server that drops the connection without a TLS close is a closed connection.
  SSL_CTX_set_options(context_.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  return true;
}

bool TlsStream::Handshake(long long waitMilliseconds) {
  failure_ = {};
  if (!context_ || !socket_.IsOpen()) return Fail(StreamFault::NotOpen, ENOTCONN, "no TLS context");
  session_.reset(SSL_new(context_.get()));
  if (!session_ || SSL_set_fd(session_.get(), socket_.Get()) != 1) {
    session_.reset();
    return Fail(StreamFault::Tls, 0, TlsErrorText(nullptr));
  }
  SSL* session = session_.get();
  SSL_set_mode(session, SSL_MODE_AUTO_RETRY);
  // The certificate must be issued for the name the user gave.
  if (!ExpectTlsHost(session, host_)) {
    std::string detail = TlsErrorText(nullptr);
    session_.reset();
    return Fail(StreamFault::Tls, 0, "the server name cannot be checked against a certificate: " + detail);
  }

  bool watchRead = false;
  bool watchWrite = false;
  SigpipeGuard sigpipe;
  for (bool first = true;; first = false) {
    if (!first && !Wait(watchRead, watchWrite, waitMilliseconds)) return false;
    ERR_clear_error();
    int result = SSL_connect(session);
    if (result == 1) return true;
    int error = SSL_get_error(session, result);
    if (error == SSL_ERROR_WANT_READ) {
      watchRead = true;
      watchWrite = false;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      watchRead = false;
      watchWrite = true;
    } else {
      // A certificate that fails the check is refused like any other failure.
      FailTls(error);
      session_.reset();
      return false;
    }
  }
}

void TlsStream::EndTls() {
  if (session_) {
    // The close notice is a courtesy; the socket is non-blocking and closes next.
    SigpipeGuard sigpipe;
    SSL_shutdown(session_.get());
    ERR_clear_error();
    session_.reset();
  }
  // The library's own tables stay: they are shared with every other
  // connection of the process and released by the library at exit.
  context_.reset();
}

void TlsStream::Close() {
  EndTls();
  socket_.Close();
}

bool TlsStream::Wait(bool forRead, bool forWrite, long long waitMilliseconds) {
  WaitResult waited = WaitForSocket(socket_.Get(), forRead, forWrite, waitMilliseconds);
  if (waited == WaitResult::Ready) return true;
  if (waited == WaitResult::TimedOut) return Fail(StreamFault::TimedOut);
  return Fail(StreamFault::WaitFailed, errno);
}

bool TlsStream::WriteAll(const char* bytes, std::size_t size, long long waitMilliseconds) {
  failure_ = {};
  if (!socket_.IsOpen() || (!bytes && size > 0)) return Fail(StreamFault::NotOpen, ENOTCONN, "not connected");
  return session_ ? WriteTls(bytes, size, waitMilliseconds) : WritePlain(bytes, size, waitMilliseconds);
}

bool TlsStream::WritePlain(const char* bytes, std::size_t size, long long waitMilliseconds) {
  std::size_t sent = 0;
  while (sent < size) {
    ssize_t count = ::send(socket_.Get(), bytes + sent, size - sent, MSG_NOSIGNAL);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!Wait(false, true, waitMilliseconds)) return false;
      continue;
    }
    return Fail(StreamFault::SystemCall, count < 0 ? errno : ECONNRESET);
  }
  return true;
}

bool TlsStream::WriteTls(const char* bytes, std::size_t size, long long waitMilliseconds) {
  SSL* session = session_.get();
  std::size_t sent = 0;
  bool watchRead = false;
  SigpipeGuard sigpipe;
  while (sent < size) {
    if (!Wait(watchRead, true, waitMilliseconds)) return false;
    ERR_clear_error();
    int written = SSL_write(session, bytes + sent, ClampToInt(size - sent));
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      watchRead = false;
      continue;
    }
    int error = SSL_get_error(session, written);
    if (error == SSL_ERROR_WANT_READ) {
      watchRead = true;
    } else if (error != SSL_ERROR_WANT_WRITE) {
      return FailTls(error);
    }
  }
  return true;
}

long long TlsStream::ReadSome(char* buffer, std::size_t space, long long waitMilliseconds) {
  failure_ = {};
  if (!socket_.IsOpen() || !buffer) {
    Fail(StreamFault::NotOpen, ENOTCONN, "not connected");
    return -1;
  }
  return session_ ? ReadTls(buffer, space, waitMilliseconds) : ReadPlain(buffer, space, waitMilliseconds);
}

long long TlsStream::ReadPlain(char* buffer, std::size_t space, long long waitMilliseconds) {
  const auto deadline = DeadlineAfter(waitMilliseconds);
  for (;;) {
    if (!Wait(true, false, MillisecondsUntil(deadline))) return -1;
    ssize_t count = ::recv(socket_.Get(), buffer, space, 0);
    if (count >= 0) return count;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      Fail(StreamFault::SystemCall, errno);
      return -1;
    }
  }
}

long long TlsStream::ReadTls(char* buffer, std::size_t space, long long waitMilliseconds) {
  SSL* session = session_.get();
  // One wait for the whole call: a record that comes in part, or records
  // that carry no application data (session tickets, key updates), never
  // make the read outlast it.
  const auto deadline = DeadlineAfter(waitMilliseconds);
  std::size_t placed = 0;
  // Reading may write too: the server can ask for an answer (a key update).
  SigpipeGuard sigpipe;
  for (;;) {
    if (placed == space) return static_cast<long long>(placed);
    // The socket is non-blocking: the library takes what has come, and says
    // when it needs more. Only then is there anything to wait for.
    ERR_clear_error();
    int count = SSL_read(session, buffer + placed, ClampToInt(space - placed));
    if (count > 0) {
      placed += static_cast<std::size_t>(count);
      if (SSL_pending(session) > 0) continue;
      return static_cast<long long>(placed);
    }
    int error = SSL_get_error(session, count);
    if (error == SSL_ERROR_ZERO_RETURN) return static_cast<long long>(placed);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      FailTls(error);
      return -1;
    }
    if (placed > 0) return static_cast<long long>(placed);
    // Nothing whole yet: sleep on the socket until more comes, within what
    // is left of the wait. Bytes of a record in part are no reason to go
    // round again without waiting.
    if (!Wait(true, error == SSL_ERROR_WANT_WRITE, MillisecondsUntil(deadline))) return -1;
  }
}

StreamWait TlsStream::WaitReadable(long long waitMilliseconds) {
  failure_ = {};
  if (!socket_.IsOpen()) {
    Fail(StreamFault::NotOpen, ENOTCONN);
    return StreamWait::Failed;
  }
  const auto deadline = DeadlineAfter(waitMilliseconds);
  bool watchWrite = false;
  // Taking records in may write too (the answer to a key update).
  std::optional<SigpipeGuard> sigpipe;
  if (session_) sigpipe.emplace();
  for (;;) {
    if (session_) {
      // Ready means application bytes to read (or the end of the
      // connection): records without any, and a record still in part, are
      // taken in here and waited past, within the same wait.
      SSL* session = session_.get();
      if (SSL_pending(session) > 0) return StreamWait::Ready;
      ERR_clear_error();
      char probe = 0;
      const int count = SSL_peek(session, &probe, 1);
      if (count > 0) return StreamWait::Ready;
      const int error = SSL_get_error(session, count);
      // A close or a failure is for the read that follows to tell.
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        ERR_clear_error();
        return StreamWait::Ready;
      }
      watchWrite = error == SSL_ERROR_WANT_WRITE;
    }
    WaitResult waited = WaitForSocket(socket_.Get(), true, watchWrite, MillisecondsUntil(deadline));
    if (waited == WaitResult::TimedOut) return StreamWait::TimedOut;
    if (waited == WaitResult::Failed) {
      Fail(StreamFault::WaitFailed, errno);
      return StreamWait::Failed;
    }
    if (!session_) return StreamWait::Ready;
  }
}

StreamWait TlsStream::WaitWritable(long long waitMilliseconds) {
  failure_ = {};
  if (!socket_.IsOpen()) {
    Fail(StreamFault::NotOpen, ENOTCONN);
    return StreamWait::Failed;
  }
  WaitResult waited = WaitForSocket(socket_.Get(), false, true, waitMilliseconds);
  if (waited == WaitResult::Ready) return StreamWait::Ready;
  if (waited == WaitResult::TimedOut) return StreamWait::TimedOut;
  Fail(StreamFault::WaitFailed, errno);
  return StreamWait::Failed;
}

bool TlsStream::PeerHasHungUp() const {
  if (!socket_.IsOpen()) return true;
  pollfd entry{socket_.Get(), static_cast<short>(POLLIN | POLLRDHUP), 0};
  if (::poll(&entry, 1, 0) <= 0) return false;
  if (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
  if (entry.revents & POLLIN) {
    char byte;
    const ssize_t n = ::recv(socket_.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0;
  }
  return false;
}

}  // namespace vellamora
