#pragma once
// An HTTP client session over libcurl for the download class: GET and header
// requests over http and https only, with certificate and host-name checks
// always on, and the progress notifications the download class turns into
// status texts. One session serves one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellamora {

// Progress notifications, with the classic internet-status numbers.
enum InternetStatus : std::uint32_t {
  kInternetStatusResolvingName = 10,
  kInternetStatusNameResolved = 11,
  kInternetStatusConnectingToServer = 20,
  kInternetStatusConnectedToServer = 21,
  kInternetStatusSendingRequest = 30,
  kInternetStatusRequestSent = 31,
  kInternetStatusReceivingResponse = 40,
  kInternetStatusResponseReceived = 41,
  kInternetStatusClosingConnection = 50,
  kInternetStatusConnectionClosed = 51,
  kInternetStatusHandleCreated = 60,
  kInternetStatusHandleClosing = 70,
  kInternetStatusRequestComplete = 100,
};

// The information of a request-complete notification: a pointer-sized result, then an error code.
struct InternetAsyncResult {
  std::uintptr_t dwResult = 0;
  std::uint32_t dwError = 0;
};

struct HttpRequest {
  std::string url;                       // UTF-8
  std::vector<std::string> headerLines;  // extra request header lines, without line ends
  bool headersOnly = false;              // ask for the headers alone, no body
  // Receives the body as it arrives; returns false to stop the transfer.
  std::function<bool(const char* bytes, size_t count)> onBody;
};

struct HttpResponse {
  bool completed = false;                                    // the whole response arrived
  bool responseStarted = false;                              // a status line arrived before any failure
  long statusCode = 0;                                       // of the last response (after redirects)
  std::string statusLine;                                    // e.g. "HTTP/1.1 404 Not Found"
  std::string errorMessage;                                  // why the request failed, when it did (UTF-8)
  std::vector<std::pair<std::string, std::string>> headers;  // of the last response

  // The first header of that name, compared without letter case.
  std::optional<std::string> Header(const std::string& name) const;
};

class InternetSession {
 public:
  // agent: the User-Agent text (UTF-8); empty gives the program's name.
  explicit InternetSession(const std::string& agent);
  virtual ~InternetSession();
  InternetSession(const InternetSession&) = delete;
  InternetSession& operator=(const InternetSession&) = delete;

  // False when the client library could not make a session.
  bool IsOpen() const;
  // Gives up a transfer that receives nothing for this long; 0 keeps the library's default.
  void SetReceiveTimeout(std::uint32_t milliseconds);
  // "host:port"; empty uses the environment's proxy settings.
  void SetProxy(const std::string& proxy);
  void EnableStatusCallback(bool enable);

  HttpResponse Perform(const HttpRequest& request);

 protected:
  // Called on the requesting thread as the request makes progress.
  virtual void OnStatusCallback(std::uintptr_t context, std::uint32_t status, const void* information,
                                std::uint32_t length);

 private:
  struct State;
  friend struct SessionCallbacks;
  void Notify(std::uint32_t status, const std::wstring* text = nullptr);
  std::unique_ptr<State> state_;
};

}  // namespace vellamora
