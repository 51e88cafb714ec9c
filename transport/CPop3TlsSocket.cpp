/*
 * Carries the POP3 client's bytes over one stream, in plain or over TLS. Send and Receive check at
 * each call whether TLS is active, so the same calls work before and after an upgrade. Create and
 * Connect come first, then SetupTls, and for an upgrade a separate Handshake. Stream failures end
 * up as an errno value in lastError_.
 */
#include "transport/CPop3TlsSocket.h"

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/DebugOutput.h"
#include "platform/Utf8.h"

namespace {

// The trace shows the commands, never the login name or the password.
void EchoCommand(std::string_view text) {
  // The length is tested first because the view need not be zero-terminated; the comparison
  // ignores case.
  auto startsWith = [&](const char* word) { return text.size() >= 4 && ::strncasecmp(text.data(), word, 4) == 0; };
  if (startsWith("PASS") || startsWith("USER")) return;
  vellamora::WriteDebugOutput(text);
}

}  // namespace

CPop3TlsSocket::CPop3TlsSocket() = default;

CPop3TlsSocket::~CPop3TlsSocket() { Close(); }

int CPop3TlsSocket::Failed() {
  lastError_ = stream_.Failure().ErrorNumber();
  return 0;
}

int CPop3TlsSocket::Create() { return stream_.Open() ? 1 : Failed(); }

int CPop3TlsSocket::Connect(const std::wstring& host, int port) {
  if (!stream_.Connect(vellamora::WideToUtf8(host), static_cast<std::uint16_t>(port), kConnectWaitMilliseconds)) {
    return Failed();
  }
  return 1;
}

int CPop3TlsSocket::Send(const char* text, int length) {
  // The length is not passed on: over TLS the text must be zero-terminated and is sent up to its
  // first zero byte.
  if (stream_.IsTlsActive()) return SendTls(text);
  if (!stream_.IsOpen() || !text || length < 0) {
    lastError_ = ENOTCONN;
    return 0;
  }
  if (!stream_.WriteAll(text, static_cast<std::size_t>(length), kTransferWaitMilliseconds)) return Failed();
  EchoCommand(std::string_view(text, static_cast<std::size_t>(length)));
  return 1;
}

int CPop3TlsSocket::Receive(char* buffer, int space, long long waitMilliseconds) {
  // A failure is 0 over TLS but -1 in plain, so a 0 means the peer closed only while lastError_ is
  // still 0.
  if (stream_.IsTlsActive()) return ReceiveTls(buffer, space, waitMilliseconds);
  lastError_ = 0;
  if (!buffer || space < 0) {
    lastError_ = ENOTCONN;
    return -1;
  }
  long long count = stream_.ReadSome(buffer, static_cast<std::size_t>(space), waitMilliseconds);
  if (count < 0) {
    Failed();
    return -1;
  }
  return static_cast<int>(count);
}

int CPop3TlsSocket::IsReadable(int* readable) { return WaitReadable(0, readable); }

int CPop3TlsSocket::WaitReadable(long long milliseconds, int* readable) {
  *readable = 0;
  vellamora::StreamWait waited = stream_.WaitReadable(milliseconds);
  // Running out of time is no failure: the result is 1 with readable left at 0.
  if (waited == vellamora::StreamWait::Failed) return Failed();
  *readable = waited == vellamora::StreamWait::Ready ? 1 : 0;
  return 1;
}

int CPop3TlsSocket::SetupTls(int mode) {
  if (mode != kUpgrade && mode != kTlsFromStart) {
    lastError_ = EINVAL;
    return 0;
  }
  if (!InitTlsContext()) return 0;
  // An upgrade only prepares the context here, since the handshake must wait until the server has
  // accepted STLS.
  return mode == kTlsFromStart ? Handshake() : 1;
}

int CPop3TlsSocket::InitTlsContext() { return stream_.PrepareTls() ? 1 : Failed(); }

int CPop3TlsSocket::Handshake() {
  tlsError_.clear();
  if (stream_.Handshake(kHandshakeWaitMilliseconds)) return 1;
  if (stream_.Failure().fault == vellamora::StreamFault::Tls) tlsError_ = stream_.Failure().detail;
  return Failed();
}

int CPop3TlsSocket::SendTls(const char* text) {
  if (!stream_.IsTlsActive() || !text) {
    lastError_ = ENOTCONN;
    return 0;
  }
  const std::size_t length = std::strlen(text);
  if (!stream_.WriteAll(text, length, kTransferWaitMilliseconds)) return Failed();
  EchoCommand(std::string_view(text, length));
  return 1;
}

int CPop3TlsSocket::ReceiveTls(char* buffer, int space, long long waitMilliseconds) {
  lastError_ = 0;
  if (!stream_.IsTlsActive() || !buffer || space < 0) {
    lastError_ = ENOTCONN;
    return 0;
  }
  long long count = stream_.ReadSome(buffer, static_cast<std::size_t>(space), waitMilliseconds);
  if (count < 0) {
    buffer[0] = 0;
    return Failed();
  }
  // The zero goes after the bytes read, so the buffer needs one byte beyond space: ReadReply
  // offers 999 of its 1000.
  buffer[count] = 0;
  return static_cast<int>(count);
}

void CPop3TlsSocket::ShutdownTls() { stream_.EndTls(); }

void CPop3TlsSocket::Close() {
  if (stream_.IsOpen()) stream_.Close();
}
