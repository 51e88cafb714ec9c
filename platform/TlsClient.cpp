/*
 * Sets up and runs the client side of TLS over a socket the caller has connected. The context from
 * NewVerifyingTlsContext demands a valid certificate chain, ExpectTlsHost ties a session to the
 * expected name and must run before the handshake, and RunTlsHandshake alternates SSL_connect with
 * bounded waits on a non-blocking descriptor.
 */
#include "platform/TlsClient.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>

#include "platform/SocketWait.h"

namespace vellamora {
namespace {

bool IsIpAddress(const std::string& name) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, name.c_str(), &v4) == 1 || inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

}  // namespace

// The caller owns the context and releases it with SSL_CTX_free; null means it could not be
// created.
ssl_ctx_st* NewVerifyingTlsContext() {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (!context) return nullptr;
  SSL_CTX_set_default_verify_paths(context);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // A server that drops the connection without a TLS close is a closed connection.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  return context;
}

bool ExpectTlsHost(ssl_st* session, const std::string& host) {
  X509_VERIFY_PARAM* parameters = SSL_get0_param(session);
  // An address is matched against the certificate's IP entries and is not sent as a server name,
  // which TLS reserves for DNS names.
  if (IsIpAddress(host)) return X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1;
  // OpenSSL takes an empty name as a request for no name check, so it is refused here.
  if (host.empty()) return false;
  SSL_set_tlsext_host_name(session, host.c_str());
  X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(session, host.c_str()) == 1;
}

TlsHandshakeResult RunTlsHandshake(ssl_st* session, int descriptor, long long waitMilliseconds, std::string* detail,
                                   int* systemError) {
  *systemError = 0;
  bool watchRead = false;
  bool watchWrite = false;
  SigpipeGuard sigpipe;
  // The first round skips the wait because the client speaks first. The limit applies to each
  // wait, not to the whole handshake.
  for (bool first = true;; first = false) {
    if (!first) {
      WaitResult waited = WaitForSocket(descriptor, watchRead, watchWrite, waitMilliseconds);
      if (waited == WaitResult::Failed) return TlsHandshakeResult::WaitFailed;
      if (waited == WaitResult::TimedOut) return TlsHandshakeResult::TimedOut;
    }
    // SSL_get_error also looks at this thread's error queue, where an older entry would distort
    // its answer.
    ERR_clear_error();
    int result = SSL_connect(session);
    if (result == 1) return TlsHandshakeResult::Done;
    int error = SSL_get_error(session, result);
    if (error == SSL_ERROR_WANT_READ) {
      watchRead = true;
      watchWrite = false;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      watchRead = false;
      watchWrite = true;
    } else {
      if (error == SSL_ERROR_SYSCALL) *systemError = errno;
      *detail = TlsErrorText(session);
      return TlsHandshakeResult::Failed;
    }
  }
}

std::string TlsErrorText(ssl_st* session) {
  std::string text;
  if (session) {
    long verify = SSL_get_verify_result(session);
    if (verify != X509_V_OK) {
      text = "certificate verification failed: ";
      text += X509_verify_cert_error_string(verify);
    }
  }
  // Reading the codes also empties the queue, oldest first.
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

}  // namespace vellamora
