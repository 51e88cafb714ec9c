#include "platform/InternetSession.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "platform/Utf8.h"

namespace vellamora {

namespace {

constexpr long kMaxRedirects = 20;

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

std::string HostOf(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, CurlTextDeleter> owned(host);
  return host;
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

struct InternetSession::State {
  std::unique_ptr<CURL, CurlHandleDeleter> handle;
  std::string agent;
  std::string proxy;
  std::uint32_t receiveTimeout = 0;
  bool notify = false;
  // Per request:
  const HttpRequest* request = nullptr;
  HttpResponse* response = nullptr;
  bool bodyStopped = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

// The C callbacks of the client library; none lets an exception out.
struct SessionCallbacks {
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
        state.response->responseStarted = true;
        session->Notify(kInternetStatusRequestSent);
        session->Notify(kInternetStatusResponseReceived);
      } else if (auto colon = line.find(':'); colon != std::string::npos) {
        state.response->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      }
    } catch (...) {
      return 0;
    }
    return length;
  }

  static size_t Body(char* buffer, size_t size, size_t count, void* user) {
    auto* session = static_cast<InternetSession*>(user);
    auto& state = *session->state_;
    const size_t length = size * count;
    if (!state.request->onBody) return length;
    try {
      if (state.request->onBody(buffer, length)) return length;
    } catch (...) {
    }
    state.bodyStopped = true;
    return 0;
  }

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
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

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

InternetSession::InternetSession(const std::string& agent) : state_(std::make_unique<State>()) {
  InitialiseCurlOnce();
  state_->handle.reset(curl_easy_init());
  state_->agent = agent.empty() ? "Vellamora" : agent;
}

InternetSession::~InternetSession() = default;

bool InternetSession::IsOpen() const { return state_->handle != nullptr; }
void InternetSession::SetReceiveTimeout(std::uint32_t milliseconds) { state_->receiveTimeout = milliseconds; }
void InternetSession::SetProxy(const std::string& proxy) { state_->proxy = proxy; }
void InternetSession::EnableStatusCallback(bool enable) { state_->notify = enable; }

void InternetSession::OnStatusCallback(std::uintptr_t, std::uint32_t, const void*, std::uint32_t) {}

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
  curl_easy_reset(curl);
  state_->request = &request;
  state_->response = &response;
  state_->bodyStopped = false;
  state_->errorBuffer[0] = '\0';

  std::unique_ptr<curl_slist, CurlListDeleter> headers;
  for (const auto& line : request.headerLines) {
    if (line.empty()) continue;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) {
      response.errorMessage = "out of memory";
      return response;
    }
    headers.release();
    headers.reset(grown);
  }

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Only web addresses, also after a redirect: never a file or another scheme.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The same trust settings the mail connections take from OpenSSL's environment.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) curl_easy_setopt(curl, CURLOPT_CAINFO, file);
  if (const char* folder = std::getenv("SSL_CERT_DIR"); folder && *folder)
    curl_easy_setopt(curl, CURLOPT_CAPATH, folder);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, state_->agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, state_->errorBuffer);
  if (!state_->proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, state_->proxy.c_str());
  if (state_->receiveTimeout != 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((state_->receiveTimeout + 999) / 1000));
  }
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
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
  const std::wstring host = Utf8ToWide(HostOf(request.url));
  Notify(kInternetStatusResolvingName, &host);

  CURLcode result = curl_easy_perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  response.statusCode = code;
  if (result == CURLE_OK) {
    response.completed = true;
  } else {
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
