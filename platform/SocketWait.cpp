/*
 * Helpers for a client socket with bounded waiting: a host becomes an IPv4 address, a connection
 * attempt is started, and poll waits for its end against a deadline. ConnectWithin relies on
 * WaitForSocket and needs a descriptor already switched by MakeNonBlocking, or connect itself
 * could block beyond the limit. SigpipeGuard changes the signal mask of the calling thread, so it
 * must be created and destroyed on the same thread.
 */
#include "platform/SocketWait.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace vellamora {

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
  // Without this test, a move onto itself would close the descriptor it is meant to keep.
  if (this != &other) {
    Close();
    descriptor_ = other.Release();
  }
  return *this;
}

int SocketHandle::Release() {
  int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

void SocketHandle::Close() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

WaitResult WaitForSocket(int descriptor, bool forRead, bool forWrite, long long timeoutMilliseconds,
                         SocketReadiness* readiness) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so interruptions do not extend the wait: with 5000 ms asked and a signal after
  // 2000, the next poll gets about 3000.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    pollfd entry{descriptor, static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0)), 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative timeout would make poll wait without limit; zero makes it check once and return.
    if (left < 0) left = 0;
    int result = ::poll(&entry, 1, static_cast<int>(left));
    if (result < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Failed;
    }
    if (result == 0) return WaitResult::TimedOut;
    if (readiness) {
      // A hang-up counts as readable because a read then returns at once with the remaining data
      // or the end of the stream.
      readiness->readable = (entry.revents & (POLLIN | POLLHUP)) != 0;
      readiness->writable = (entry.revents & POLLOUT) != 0;
      readiness->error = (entry.revents & (POLLERR | POLLNVAL)) != 0;
    }
    return WaitResult::Ready;
  }
}

bool MakeNonBlocking(int descriptor) {
  int flags = ::fcntl(descriptor, F_GETFL, 0);
  return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool ResolveIpv4(const std::string& host, in_addr* address) {
  if (::inet_pton(AF_INET, host.c_str(), address) == 1) return true;
  addrinfo hints{};
  // Only IPv4 answers may come back, since the result is read as a sockaddr_in.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answer = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &answer) != 0 || !answer) return false;
  *address = reinterpret_cast<sockaddr_in*>(answer->ai_addr)->sin_addr;
  ::freeaddrinfo(answer);
  return true;
}

ConnectResult ConnectWithin(int descriptor, const sockaddr_in& address, long long timeoutMilliseconds, int* error) {
  *error = 0;
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return ConnectResult::Connected;
  }
  if (errno != EINPROGRESS) {
    *error = errno;
    return ConnectResult::FailedAtOnce;
  }
  // The socket turns writable when the attempt ends, whether it succeeded or not.
  WaitResult waited = WaitForSocket(descriptor, false, true, timeoutMilliseconds);
  if (waited == WaitResult::TimedOut) {
    *error = ETIMEDOUT;
    return ConnectResult::TimedOut;
  }
  if (waited == WaitResult::Failed) {
    *error = errno;
    return ConnectResult::Failed;
  }
  socklen_t length = sizeof *error;
  // SO_ERROR tells the two apart: 0 means connected, anything else is the reason for the failure.
  if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, error, &length) != 0) *error = errno;
  return *error == 0 ? ConnectResult::Connected : ConnectResult::Failed;
}

std::string SystemErrorText(int number) {
  char buffer[256] = {};
  // The GNU form returns a pointer that may or may not be the buffer.
  const char* text = ::strerror_r(number, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

SigpipeGuard::SigpipeGuard() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE already pending was not raised under this guard, so the destructor must leave it
  // alone.
  wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &block, &previous_);
}

SigpipeGuard::~SigpipeGuard() {
  if (!wasPending_) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, SIGPIPE);
      timespec zero{0, 0};
      // Takes the pending signal without waiting. This has to come before the old mask returns, or
      // the signal would be delivered at that moment.
      while (sigtimedwait(&only, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vellamora
