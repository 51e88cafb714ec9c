#pragma once
// One client connection of the mail clients: a TCP stream over IPv4, plain
// or wrapped in TLS, with every wait bounded. The server's certificate is
// verified (chain against the trusted roots, and the host name the stream
// was connected to). An operation that fails returns false and leaves what
// went wrong in Failure(), which stays until the next operation; nothing
// throws and nothing is kept per thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SocketWait.h"

struct ssl_ctx_st;
struct ssl_st;

namespace vellamora {

enum class StreamFault {
  NoFailure,        // ("None" is a macro of X11)
  NoSocket,         // the system gave no socket (systemError)
  NotOpen,          // no connection, or no TLS context for a handshake
  NameNotResolved,  // the host is neither a dotted address nor a name that resolves
  SetupFailed,      // the socket could not be made non-blocking (systemError)
  Refused,          // connect() refused the attempt before any waiting (systemError)
  ConnectFailed,    // the connection attempt ended with an error (systemError)
  TimedOut,         // a wait ran out
  WaitFailed,       // waiting for the socket failed (systemError)
  SystemCall,       // a send or receive failed (systemError)
  Tls,              // TLS refused: detail says why, systemError when a system call did
};

struct StreamFailure {
  StreamFault fault = StreamFault::NoFailure;
  int systemError = 0;
  std::string detail;

  // The failure as one error number: the system's own where there is one,
  // ETIMEDOUT, EINVAL for a name that does not resolve, ENOTCONN for no
  // connection, and
  // ECONNABORTED for a TLS refusal without one.
  int ErrorNumber() const;
};

enum class StreamWait { Ready, TimedOut, Failed };

class TlsStream {
 public:
  TlsStream();
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // A new IPv4 stream socket (a connection still open is closed first).
  bool Open();
  // Resolves the host (a dotted address as it stands, else by name) and
  // connects, waiting at most waitMilliseconds. The host is also the name the
  // server's certificate must carry.
  bool Connect(const std::string& host, std::uint16_t port, long long waitMilliseconds);

  // Makes the verifying TLS context; the handshake follows separately, at
  // once or after a protocol's upgrade command.
  bool PrepareTls();
  bool HasTlsContext() const { return context_ != nullptr; }
  // Runs the client handshake, waiting at most waitMilliseconds for the socket
  // before each step; a certificate that fails the check is refused.
  bool Handshake(long long waitMilliseconds);
  bool IsTlsActive() const { return session_ != nullptr; }
  // Sends a close notice, ends the session and frees the context.
  void EndTls();
  void Close();
  bool IsOpen() const { return socket_.IsOpen(); }

  // Writes all size bytes, waiting at most waitMilliseconds each time the
  // socket is not ready.
  bool WriteAll(const char* bytes, std::size_t size, long long waitMilliseconds);
  // Waits at most waitMilliseconds in all for bytes and reads at most space
  // of them (decrypted bytes that do not fit wait for the next call). The
  // count, 0 when the server has closed the connection, -1 on a failure.
  // Over TLS the wait holds whatever comes meanwhile: part of a record, or
  // records without application data; the wait sleeps on the socket.
  long long ReadSome(char* buffer, std::size_t space, long long waitMilliseconds);
  // Whether bytes to read arrive within waitMilliseconds (0: at once). Over
  // TLS these are application bytes, decrypted ones already held included:
  // a record in part or one without application data is taken in and waited
  // past; the end of the connection counts as arrived.
  StreamWait WaitReadable(long long waitMilliseconds);
  // Whether the socket becomes writable within waitMilliseconds.
  StreamWait WaitWritable(long long waitMilliseconds);
  // A socket whose peer has closed stays writable until the next write
  // fails: this looks for the hang-up itself, taking no bytes.
  bool PeerHasHungUp() const;

  const StreamFailure& Failure() const { return failure_; }

 private:
  struct ContextFree {
    void operator()(ssl_ctx_st* context) const;
  };
  struct SessionFree {
    void operator()(ssl_st* session) const;
  };

  bool Fail(StreamFault fault, int systemError = 0, std::string detail = {});
  bool FailTls(int tlsError);
  bool Wait(bool forRead, bool forWrite, long long waitMilliseconds);
  bool WritePlain(const char* bytes, std::size_t size, long long waitMilliseconds);
  bool WriteTls(const char* bytes, std::size_t size, long long waitMilliseconds);
  long long ReadPlain(char* buffer, std::size_t space, long long waitMilliseconds);
  long long ReadTls(char* buffer, std::size_t space, long long waitMilliseconds);

  SocketHandle socket_;
  std::string host_;
  std::unique_ptr<ssl_ctx_st, ContextFree> context_;
  std::unique_ptr<ssl_st, SessionFree> session_;
  StreamFailure failure_;
};

}  // namespace vellamora
