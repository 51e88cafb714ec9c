/*
 * Performs HTTP requests through one reusable curl handle and reports their progress as numbered
 * status events. Perform sets the options anew, then runs one transfer per address, following
 * redirects itself until an answer is final or a redirect is refused. During a transfer the static
 * callbacks get the session as their user pointer and reach the current request and response
 * through its State, which Perform fills beforehand and clears afterwards. One session therefore
 * serves one request at a time.
 */
#include "platform/InternetSession.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "platform/Utf8.h"

namespace vellamora {

namespace {

constexpr long kMaxRedirects = 20;

// Global initialisation has to precede the first easy handle, so the session constructor calls
// this before curl_easy_init; call_once makes that hold when several threads create sessions
// together.
void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// Scheme, host and port of an address, in lower case and with the scheme's default port filled
// in; empty parts when it does not parse.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

// A part that is absent or cannot be read comes back empty. The library allocates the text, so it
// is copied into the returned string before the owner frees it.
std::string UrlPart(CURLU* parsed, CURLUPart part, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(parsed, part, &text, flags) != CURLUE_OK || !text) return {};
  std::unique_ptr<char, CurlTextDeleter> owned(text);
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string HostOf(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  return UrlPart(parsed.get(), CURLUPART_HOST);
}

// Filling in the default port makes equal origins compare equal: an https address without a port
// and the same host written with :443 both give port 443. Path and query play no part.
Origin OriginOf(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  return {Lower(UrlPart(parsed.get(), CURLUPART_SCHEME)), Lower(UrlPart(parsed.get(), CURLUPART_HOST)),
          UrlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

// The code of a status line such as "HTTP/1.1 302 Found"; 0 when there is none.
long StatusCodeOf(const std::string& statusLine) {
  // In "HTTP/1.1 302 Found" the first blank is at index 8; strtol starts behind it and stops at
  // the next blank, giving 302.
  auto blank = statusLine.find(' ');
  if (blank == std::string::npos) return 0;
  return std::strtol(statusLine.c_str() + blank + 1, nullptr, 10);
}

std::string Trim(std::string text) {
  const char* blanks = " \t\r\n";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> HttpResponse::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (::strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return std::nullopt;
}

// The settings last as long as the session, but the request and response pointers refer to the
// caller's object and to a local of Perform, so they are valid only while a transfer runs.
struct InternetSession::State {
  std::unique_ptr<CURL, CurlHandleDeleter> handle;
  std::string agent;
  std::string proxy;
  std::uint32_t receiveTimeout = 0;
  bool notify = false;
  // Per request:
  const HttpRequest* request = nullptr;
  HttpResponse* response = nullptr;
  // Tells a stop by the body receiver from a genuine transfer error, as the library reports both
  // as a failed transfer.
  bool bodyStopped = false;
  bool redirecting = false;  // the current answer sends us elsewhere: its body is not the download
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

// The C callbacks of the client library; none lets an exception out.
struct SessionCallbacks {
  // Called by the library once per header line, the status line first. Returning anything but the
  // full length aborts the transfer, so an exception, including one from a status callback, ends
  // the request here.
  static size_t Header(char* buffer, size_t size, size_t count, void* user) {
    auto* session = static_cast<InternetSession*>(user);
    auto& state = *session->state_;
    const size_t length = size * count;
    try {
      std::string line(buffer, length);
      if (line.rfind("HTTP/", 0) == 0) {
        // A new response (each redirect gives one): forget the last one's headers.
        state.response->headers.clear();
        state.response->statusLine = Trim(line);
        state.redirecting = false;
        state.response->responseStarted = true;
        session->Notify(kInternetStatusRequestSent);
        session->Notify(kInternetStatusResponseReceived);
      } else if (auto colon = line.find(':'); colon != std::string::npos) {
        // Splitting at the first colon keeps later ones in the value, as in a Location holding a
        // full address; Trim drops the line ending. The blank line closing the headers has no
        // colon and is skipped.
        state.response->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        // The code is known by now because the status line comes before the headers. A 3xx answer
        // without Location, such as 304, is not a redirect.
        const long code = StatusCodeOf(state.response->statusLine);
        if (code >= 300 && code <= 399 && ::strcasecmp(state.response->headers.back().first.c_str(), "Location") == 0)
          state.redirecting = true;
      }
    } catch (...) {
      return 0;
    }
    return length;
  }

  // Passes each piece to the request's receiver. The body of a redirect, or one nobody wants, is
  // reported as consumed so that the transfer goes on; a false answer or an exception from the
  // receiver returns 0, which aborts it.
  static size_t Body(char* buffer, size_t size, size_t count, void* user) {
    auto* session = static_cast<InternetSession*>(user);
    auto& state = *session->state_;
    const size_t length = size * count;
    if (state.redirecting || !state.request->onBody) return length;
    try {
      if (state.request->onBody(buffer, length)) return length;
    } catch (...) {
    }
    state.bodyStopped = true;
    return 0;
  }

  // The library asks for a socket once it has an address to try, which makes this the place to
  // announce the resolved name. It can run several times for one request when an address fails and
  // another is tried.
  static curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* session = static_cast<InternetSession*>(user);
    try {
      char text[INET6_ADDRSTRLEN] = {};
      const void* raw = nullptr;
      if (address->family == AF_INET)
        raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
      else if (address->family == AF_INET6)
        raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
      if (raw && ::inet_ntop(address->family, raw, text, sizeof text)) {
        const std::wstring resolved = Utf8ToWide(text);
        session->Notify(kInternetStatusNameResolved, &resolved);
      }
      session->Notify(kInternetStatusConnectingToServer);
    } catch (...) {
    }
    // Reached even when a status callback threw, so reporting cannot prevent the connection.
    // Close-on-exec keeps the socket out of child programs; a failed call gives -1, which the
    // library takes as no socket.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  // Runs when the connection is ready and the request is not yet sent, also on a reused
  // connection, where OpenSocket is not called and its two events are absent.
  static int BeforeRequest(void* user, char*, char*, int, int) {
    auto* session = static_cast<InternetSession*>(user);
    try {
      session->Notify(kInternetStatusConnectedToServer);
      session->Notify(kInternetStatusSendingRequest);
    } catch (...) {
    }
    return CURL_PREREQFUNC_OK;
  }
};

// If the library gives no handle, the session still exists but IsOpen is false and Perform returns
// an error at once.
InternetSession::InternetSession(const std::string& agent) : state_(std::make_unique<State>()) {
  InitialiseCurlOnce();
  state_->handle.reset(curl_easy_init());
  state_->agent = agent.empty() ? "Vellamora" : agent;
}

InternetSession::~InternetSession() = default;

bool InternetSession::IsOpen() const { return state_->handle != nullptr; }
// Like the proxy, this is only stored; the next Perform applies it. Zero sets no limit.
void InternetSession::SetReceiveTimeout(std::uint32_t milliseconds) { state_->receiveTimeout = milliseconds; }
void InternetSession::SetProxy(const std::string& proxy) { state_->proxy = proxy; }
void InternetSession::EnableStatusCallback(bool enable) { state_->notify = enable; }

void InternetSession::OnStatusCallback(std::uintptr_t, std::uint32_t, const void*, std::uint32_t) {}

// The size passed on is in bytes and counts the terminator: ten characters give 11 * 4 = 44 with a
// four-byte wchar_t. The text belongs to the caller of Notify, so a receiver must copy what it
// wants to keep.
void InternetSession::Notify(std::uint32_t status, const std::wstring* text) {
  if (!state_->notify) return;
  if (text)
    OnStatusCallback(1, status, text->c_str(), static_cast<std::uint32_t>((text->size() + 1) * sizeof(wchar_t)));
  else
    OnStatusCallback(1, status, nullptr, 0);
}

HttpResponse InternetSession::Perform(const HttpRequest& request) {
  HttpResponse response;
  CURL* curl = state_->handle.get();
  if (!curl) {
    response.errorMessage = "no internet session";
    return response;
  }
  // Reset drops the options of the last request but keeps live connections and the DNS cache, so
  // every option needed must be set again below.
  curl_easy_reset(curl);
  state_->request = &request;
  state_->response = &response;
  state_->bodyStopped = false;
  state_->errorBuffer[0] = '\0';

  std::unique_ptr<curl_slist, CurlListDeleter> headers;
  for (const auto& line : request.headerLines) {
    if (line.empty()) continue;
    // On failure the old list stays valid and still owned, so returning frees it.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) {
      response.errorMessage = "out of memory";
      return response;
    }
    // The grown list usually has the same head as the old one; without the release, reset would
    // free the list it is about to own.
    headers.release();
    headers.reset(grown);
  }

  // Only web addresses (a redirect's target is checked again below): never a file or another scheme.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, not by the library, which would hand the extra header lines
  // (an API key among them) to whatever host a redirect names.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The same trust settings the mail connections take from OpenSSL's environment.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) curl_easy_setopt(curl, CURLOPT_CAINFO, file);
  if (const char* folder = std::getenv("SSL_CERT_DIR"); folder && *folder)
    curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
  // Keeps the library from using signals for its timeouts, which would disturb a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, state_->agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, state_->errorBuffer);
  if (!state_->proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, state_->proxy.c_str());
  // This limits a stall, not the whole download: the transfer fails when it stays below one byte
  // per second for that long. Milliseconds round up to whole seconds, so 1500 becomes 2 and 1
  // becomes 1 rather than 0, which would switch the limit off.
  if (state_->receiveTimeout != 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((state_->receiveTimeout + 999) / 1000));
  }
  if (request.headersOnly) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &SessionCallbacks::Header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &SessionCallbacks::Body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &SessionCallbacks::OpenSocket);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &SessionCallbacks::BeforeRequest);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);

  Notify(kInternetStatusHandleCreated);
  // Taken once from the caller's address, so every hop is compared with the original server and
  // not with the previous hop; a chain that returns there gets the extra header lines again.
  const Origin asked = OriginOf(request.url);
  std::string url = request.url;
  CURLcode result = CURLE_OK;
  bool refused = false;  // a redirect was not followed; errorMessage says why
  // The counter holds the redirects already followed: the first request runs at 0, and at 20 a
  // further redirect is refused, so at most 21 requests are made.
  for (long redirects = 0;; ++redirects) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The extra header lines are meant for the server the caller named, and for no other.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, OriginOf(url) == asked ? headers.get() : nullptr);
    const std::wstring host = Utf8ToWide(HostOf(url));
    Notify(kInternetStatusResolvingName, &host);
    state_->redirecting = false;
    result = curl_easy_perform(curl);
    if (result != CURLE_OK) break;
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) break;
    // The library gives the target as an absolute address in memory of its own that the next
    // transfer may free, hence the copy.
    const std::string next = location;
    const std::string fromScheme = OriginOf(url).scheme;
    const std::string toScheme = OriginOf(next).scheme;
    if (redirects >= kMaxRedirects) {
      response.errorMessage = "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
    } else if (toScheme != "http" && toScheme != "https") {
      response.errorMessage = "Redirect to an address that is not http or https refused";
    } else if (fromScheme == "https" && toScheme == "http") {
      // Over plain http anyone on the way could answer in the secure server's name.
      response.errorMessage = "Redirect from a secure (https) address to an insecure (http) one refused";
    } else {
      url = next;
      continue;
    }
    refused = true;
    break;
  }
  // Stays 0 when no answer arrived; after a refused redirect it is that redirect's 3xx code.
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  response.statusCode = code;
  if (result == CURLE_OK) {
    // Completed speaks of the transfer, not of the status: a 404 whose body arrived counts as
    // completed.
    response.completed = !refused;
  } else {
    // The buffer holds the more detailed text when the library wrote one; otherwise the general
    // text for the code is used. A stop by the receiver replaces either, since the library would
    // call it a write error.
    response.errorMessage = state_->errorBuffer[0] ? state_->errorBuffer : curl_easy_strerror(result);
    if (state_->bodyStopped) response.errorMessage = "the download was stopped";
  }
  Notify(kInternetStatusHandleClosing);
  state_->request = nullptr;
  state_->response = nullptr;
  // Nothing of this request may outlive it in the reused handle.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  return response;
}

}  // namespace vellamora
