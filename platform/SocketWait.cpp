#include "platform/SocketWait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace vellamora {

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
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
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    pollfd entry{descriptor, static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0)), 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    int result = ::poll(&entry, 1, static_cast<int>(left));
    if (result < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Failed;
    }
    if (result == 0) return WaitResult::TimedOut;
    if (readiness) {
      readiness->readable = (entry.revents & (POLLIN | POLLHUP)) != 0;
      readiness->writable = (entry.revents & POLLOUT) != 0;
      readiness->error = (entry.revents & (POLLERR | POLLNVAL)) != 0;
    }
    return WaitResult::Ready;
  }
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
      while (sigtimedwait(&only, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vellamora
