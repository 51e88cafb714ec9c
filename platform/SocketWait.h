#pragma once
// What the mail clients need of the system's sockets beyond the plain calls:
// an owned descriptor, a bounded wait for readiness, the text of a system
// error, and protection from SIGPIPE while writing to a peer that has gone.
#include <signal.h>

#include <string>

namespace vellamora {

// Owns a socket descriptor; closes it when it goes.
class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(int descriptor) : descriptor_(descriptor) {}
  ~SocketHandle() { Close(); }
  SocketHandle(SocketHandle&& other) noexcept : descriptor_(other.Release()) {}
  SocketHandle& operator=(SocketHandle&& other) noexcept;
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  int Get() const { return descriptor_; }
  bool IsOpen() const { return descriptor_ >= 0; }
  int Release();
  void Close();

 private:
  int descriptor_ = -1;
};

enum class WaitResult { Ready, TimedOut, Failed };

struct SocketReadiness {
  bool readable = false;
  bool writable = false;
  bool error = false;  // the peer reset the connection or the socket reports an error
};

// Waits at most timeoutMilliseconds for the socket to become readable and/or
// writable as asked. Failed leaves errno set.
WaitResult WaitForSocket(int descriptor, bool forRead, bool forWrite, long long timeoutMilliseconds,
                         SocketReadiness* readiness = nullptr);

// The system's message for an error number; empty when it has none.
std::string SystemErrorText(int number);

// Blocks SIGPIPE on this thread while alive and swallows one raised meanwhile,
// so that a write to a closed connection fails with EPIPE instead of ending
// the program (TLS writes go through write(), where MSG_NOSIGNAL cannot be given).
class SigpipeGuard {
 public:
  SigpipeGuard();
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t previous_{};
  bool wasPending_ = false;
};

}  // namespace vellamora
