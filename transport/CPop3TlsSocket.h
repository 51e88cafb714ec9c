#pragma once
// The transport under the POP3 client: one TCP connection over IPv4, plain
// or wrapped in TLS, reused for every connection of the client. Every
// operation reports success as 1 and failure as 0 (the receive operations
// return a byte count instead) and leaves the reason, an errno value, in the
// socket's last error (LastError); nothing throws.
#include <string>

#include "platform/TlsStream.h"

class CPop3TlsSocket {
 public:
  // Security modes as the POP3 client numbers them.
  static constexpr int kPlain = 0;
  static constexpr int kUpgrade = 1;
  static constexpr int kTlsFromStart = 2;

  CPop3TlsSocket();
  ~CPop3TlsSocket();
  CPop3TlsSocket(const CPop3TlsSocket&) = delete;
  CPop3TlsSocket& operator=(const CPop3TlsSocket&) = delete;

  // A new IPv4 stream socket (a connection still open is closed first).
  int Create();
  // Resolves the host (a dotted address as it stands, else by name: EINVAL
  // when it does not resolve) and connects, waiting at most the connect
  // time-out. The host is also the name the server's certificate must carry.
  int Connect(const std::wstring& host, int port);
  // Writes all length bytes; inside TLS through SendTls.
  int Send(const char* text, int length);
  // Plain: at most space bytes, the count (0 when the server closed, negative
  // on an error); TLS: ReceiveTls. Waits at most waitMilliseconds in all.
  int Receive(char* buffer, int space, long long waitMilliseconds = kTransferWaitMilliseconds);
  // Without waiting: *readable 1 when bytes can be received at once.
  int IsReadable(int* readable);
  // The same, waiting at most the given time for bytes to arrive.
  int WaitReadable(long long milliseconds, int* readable);

  // Mode 2 makes the context and runs the handshake at once; mode 1 only
  // makes the context, its handshake follows the client's upgrade command.
  int SetupTls(int mode);
  int InitTlsContext();
  // Verifies the certificate chain against the trusted roots and that the
  // certificate was issued for the host given to Connect.
  int Handshake();
  // Writes the zero-terminated text through TLS.
  int SendTls(const char* text);
  // Places at most space bytes and a zero after them (the caller's buffer
  // holds space + 1); decrypted bytes that do not fit wait for the next call.
  // Waits at most waitMilliseconds in all, whatever records come meanwhile.
  int ReceiveTls(char* buffer, int space, long long waitMilliseconds = kTransferWaitMilliseconds);
  void ShutdownTls();
  void Close();

  bool IsOpen() const { return stream_.IsOpen(); }
  bool HasTlsContext() const { return stream_.HasTlsContext(); }
  bool IsTlsActive() const { return stream_.IsTlsActive(); }
  // Why the last operation of the socket or its client failed: an errno
  // value (ETIMEDOUT, EINVAL for a name that does not resolve, ECONNABORTED
  // for a TLS refusal, or the system's own code). It stays until the next
  // failure; Receive clears it first, so that 0 with no error is a close.
  int LastError() const { return lastError_; }
  void SetLastError(int error) { lastError_ = error; }
  // Why the last handshake failed (a refused certificate names the reason).
  const std::string& TlsErrorDetail() const { return tlsError_; }

  // How long a connect, a handshake step and a TLS read or write may wait.
  static constexpr long long kConnectWaitMilliseconds = 60000;
  static constexpr long long kHandshakeWaitMilliseconds = 60000;
  static constexpr long long kTransferWaitMilliseconds = 180000;

 private:
  // 0, with the stream's failure as the last error.
  int Failed();

  vellamora::TlsStream stream_;
  std::string tlsError_;
  int lastError_ = 0;
};
