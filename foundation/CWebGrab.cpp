/*
 * Runs web requests through one session that opens on first use and stays for later calls. A
 * download gathers the body in a local string and posts progress to the session; the caller's
 * buffer, the byte count and the rate are written only after a 2xx answer has arrived whole.
 * Timeout and proxy settings are fields copied into a session as it opens, so changing them leaves
 * an open session alone.
 */
#include "foundation/CWebGrab.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "foundation/CodePages.h"
#include "foundation/Services.h"
#include "platform/Utf8.h"

namespace {

constexpr size_t kMaxErrorLength = 255;

// The cut comes after the conversion, so it counts wide characters and cannot split a UTF-8
// sequence.
std::wstring ErrorText(const std::string& message) { return vellamora::Utf8ToWide(message).substr(0, kMaxErrorLength); }

// The extra headers are kept as one text of lines each preceded by CR LF;
// any line end inside splits, so no line can smuggle in a header of its own.
std::vector<std::string> HeaderLines(const std::wstring& headers) {
  std::vector<std::string> lines;
  std::wstring line;
  // The added line end flushes the last line: "\r\nA: 1\r\nB: 2" gives "A: 1" and "B: 2", and
  // without it the second would be lost.
  for (wchar_t c : headers + L"\n") {
    if (c == L'\r' || c == L'\n') {
      if (!line.empty()) lines.push_back(vellamora::WideToUtf8(line));
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

bool IsSuccessStatus(long code) { return code >= 200 && code <= 299; }

}  // namespace

CWebGrab::CWebGrab() = default;

CWebGrab::~CWebGrab() { Close(); }

void CWebGrab::Close() { session_.reset(); }

bool CWebGrab::OpenSession(const wchar_t* agentName, vellamora::StatusWindow* statusWindow) {
  // The old session goes first, so a failed opening leaves no session at all.
  Close();
  statusCode_ = 0;
  auto session = std::unique_ptr<CWebGrabSession>(new (std::nothrow) CWebGrabSession(agentName, statusWindow));
  if (!session || !session->IsOpen()) return false;
  // A timeout of 0 means none was set, and the session keeps its own.
  if (receiveTimeout_ != 0) session->SetReceiveTimeout(receiveTimeout_);
  if (useProxy_) session->SetProxy(vellamora::WideToUtf8(proxyHost_) + ":" + std::to_string(proxyPort_));
  session_ = std::move(session);
  return true;
}

bool CWebGrab::EnsureSession(const wchar_t* agentName, vellamora::StatusWindow* statusWindow) {
  if (!session_ && !OpenSession(agentName, statusWindow)) return false;
  // A null window leaves the session's present one in place.
  if (statusWindow) session_->SetStatusWindow(statusWindow);
  return true;
}

bool CWebGrab::DownloadToBuffer(const wchar_t* url, char*& buffer, const wchar_t* agentName,
                                vellamora::StatusWindow* statusWindow) {
  // Cleared before any check, so an earlier code cannot outlive a call that fails at once. Byte
  // count, rate and content type are not cleared and still describe the last success.
  statusCode_ = 0;
  if (!url || !EnsureSession(agentName, statusWindow)) return false;
  try {
    auto& clock = vellamora::GetClock();
    // Taken before the request starts, so the rate also counts the time until the first bytes
    // come.
    const std::uint64_t start = clock.SteadyMilliseconds();
    std::string body;
    double rate = 0;

    vellamora::HttpRequest request;
    request.url = vellamora::WideToUtf8(url);
    request.headerLines = HeaderLines(extraHeaders_);
    request.onBody = [&](const char* bytes, size_t count) {
      if (body.size() + count > 0xFFFFFFFFu) return false;  // beyond what the byte count can tell
      body.append(bytes, count);
      const std::uint64_t elapsed = clock.SteadyMilliseconds() - start;
      // 204800 bytes after 2000 ms are 200 KB in 2 s, so 100.0. The test for 0 avoids a division
      // by zero on a very quick first chunk.
      rate = elapsed > 0 ? static_cast<double>(body.size()) / 1024.0 / (static_cast<double>(elapsed) / 1000.0) : 0;
      if (elapsed >= 1000)
        session_->SetStatus(L"Read %d bytes (%0.1f Kb/s)", static_cast<int>(body.size()), rate);
      else
        session_->SetStatus(L"Read %d bytes", static_cast<int>(body.size()));
      return true;
    };

    vellamora::HttpResponse response = session_->Perform(request);
    if (!response.completed) {
      const std::wstring message = ErrorText(response.errorMessage);
      // A failure after the answer began is a failure while reading the body.
      if (response.responseStarted) errorText_ = message;
      session_->SetStatusText(message);
      return false;
    }
    if (!IsSuccessStatus(response.statusCode)) {
      // An error page is no download: callers would take it for the data they asked for.
      statusCode_ = static_cast<std::uint32_t>(response.statusCode);
      session_->SetStatusText(vellamora::Utf8ToWide(response.statusLine));
      return false;
    }
    // The body may hold zero bytes itself, so its length is told by GetBytesRead, not by the added
    // terminator.
    char* block = new char[body.size() + 1];
    std::memcpy(block, body.data(), body.size());
    block[body.size()] = '\0';
    buffer = block;
    transferRate_ = rate;
    bytesRead_ = static_cast<std::uint32_t>(body.size());
    statusCode_ = static_cast<std::uint32_t>(response.statusCode);
    contentType_ = response.Header("Content-Type").value_or(std::string());
    session_->SetStatusText(L"");
    return true;
  } catch (...) {
    return false;
  }
}

bool CWebGrab::GetFileInfo(const wchar_t* url, std::wstring& lastModified, std::uint32_t& contentLength,
                           std::uint32_t& statusCode, const wchar_t* agentName, vellamora::StatusWindow* statusWindow) {
  statusCode = 0;
  // The extra headers are dropped even if the call then fails, and this request does not send
  // them.
  extraHeaders_.clear();
  statusCode_ = 0;
  if (!url || !EnsureSession(agentName, statusWindow)) return false;
  try {
    vellamora::HttpRequest request;
    request.url = vellamora::WideToUtf8(url);
    request.headersOnly = true;
    vellamora::HttpResponse response = session_->Perform(request);
    if (!response.completed) {
      session_->SetStatusText(ErrorText(response.errorMessage));
      return false;
    }
    // A header the answer lacks leaves the status code to decide.
    auto statusAllows = [&] {
      // Runs only when a header is missing; with both present statusCode stays 0. A 404 without
      // Last-Modified gives false, while a 200 without it goes on and leaves lastModified as it
      // was.
      statusCode = static_cast<std::uint32_t>(response.statusCode);
      return statusCode < 400;
    };
    if (auto modified = response.Header("Last-Modified"))
      lastModified = vellamora::Utf8ToWide(*modified);
    else if (!statusAllows())
      return false;
    contentLength = 0;
    auto length = response.Header("Content-Length");
    // Digits only, because stoull would also take a sign or trailing letters. 5000000000 is held
    // at 4294967295; a number too long for 64 bits throws and ends in the catch below.
    if (length && !length->empty() && length->find_first_not_of("0123456789") == std::string::npos)
      contentLength = static_cast<std::uint32_t>(std::min<unsigned long long>(std::stoull(*length), 0xFFFFFFFFull));
    else if (!statusAllows())
      return false;
    return true;
  } catch (...) {
    return false;
  }
}

void CWebGrab::AddHeaderLine(const wchar_t* line) {
  // A null line adds just the line end, which HeaderLines later drops as empty.
  extraHeaders_ += L"\r\n";
  if (line) extraHeaders_ += line;
}

std::wstring CWebGrab::GetStatus() const { return session_ ? session_->GetStatus() : std::wstring(); }

void CWebGrab::SetProxyHost(const char* host) {
  std::unique_ptr<wchar_t[]> wide(MultiByteToWideAlloc(host, 0, 0));
  proxyHost_ = wide ? wide.get() : L"";
}

void CWebGrab::SetProxy(const char* host, std::uint16_t port, bool useProxy) {
  SetProxyHost(host);
  SetProxyPort(port);
  SetUseProxy(useProxy);
}
