#pragma once
// What every TLS client connection of the program sets up the same way: a
// context that verifies the server's certificate chain against the trusted
// roots, the host name the certificate must be issued for, and the text of
// a failure.
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace vellamora {

// A client context of the version-flexible method that verifies the peer
// against the system's trusted roots (SSL_CERT_FILE and SSL_CERT_DIR may name
// others). Null when the library cannot make one. The caller frees it.
ssl_ctx_st* NewVerifyingTlsContext();

// The certificate must be issued for this host (a name, or an IP address as
// written); a name also goes out as SNI so that a server with several names
// picks the right one. False when the library refuses the name.
bool ExpectTlsHost(ssl_st* session, const std::string& host);

enum class TlsHandshakeResult { Done, TimedOut, WaitFailed, Failed };
// Runs the client handshake of a session bound to a non-blocking socket,
// waiting at most waitMilliseconds for the socket before each repeat.
// WaitFailed leaves errno set; Failed gives the reason in *detail and, when
// the system refused a call, its error number in *systemError (else 0).
TlsHandshakeResult RunTlsHandshake(ssl_st* session, int descriptor, long long waitMilliseconds, std::string* detail,
                                   int* systemError);

// Why the last TLS call failed: a failed certificate check first, then the
// library's queued errors. Empties the library's error queue.
std::string TlsErrorText(ssl_st* session);

}  // namespace vellamora
