#pragma once
// What the mail clients need of the system's sockets beyond the plain calls:
// an owned descriptor, a bounded wait for readiness, the text of a system
// error, and protection from SIGPIPE while writing to a peer that has gone.
#include <netinet/in.h>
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

// Switches the descriptor to non-blocking mode; false (errno set) on failure.
bool MakeNonBlocking(int descriptor);

// A dotted IPv4 address as it stands, else the first IPv4 address the name
// resolves to. False when it does not resolve.
bool ResolveIpv4(const std::string& host, in_addr* address);

enum class ConnectResult {
  Connected,
  FailedAtOnce,  // connect() refused the attempt before any waiting
  TimedOut,
  Failed,  // the wait failed or the attempt ended with an error
};
// Connects a non-blocking socket, waiting at most timeoutMilliseconds for the
// connection to stand. *error gets the system's reason when it fails
// (ETIMEDOUT when the time ran out).
ConnectResult ConnectWithin(int descriptor, const sockaddr_in& address, long long timeoutMilliseconds, int* error);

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
