#pragma once
// Fetches one web resource (http or https GET) into one zero-terminated byte
// buffer, and keeps the status code, byte count and transfer rate of the last
// download. Certificates and host names are always checked.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/CWebGrabSession.h"
#include "foundation/StatusWindow.h"

class CWebGrab {
 public:
  CWebGrab();
  ~CWebGrab();
  CWebGrab(const CWebGrab&) = delete;
  CWebGrab& operator=(const CWebGrab&) = delete;

  // Starts a new session (closing any open one); false when none could be opened.
  bool OpenSession(const wchar_t* agentName = nullptr, vellamora::StatusWindow* statusWindow = nullptr);

  // GETs the URL, always from the server itself, with the extra header lines.
  // True only when the whole body arrived with a 2xx status: then buffer points
  // to a new[] block holding the body as received plus one zero byte, which the
  // caller frees with delete[]. On false buffer is left as it was (callers set
  // it to null first) and nothing is to be freed; the status code still tells an
  // HTTP error (404, 500...) apart from a failed connection (0).
  // The agent name and window serve only to open a session when none is open;
  // a window given also becomes the open session's status window.
  bool DownloadToBuffer(const wchar_t* url, char*& buffer, const wchar_t* agentName = nullptr,
                        vellamora::StatusWindow* statusWindow = nullptr);

  // Asks for the resource's headers without its body: Last-Modified into
  // lastModified, Content-Length into contentLength. A missing header makes
  // the status code count: 400 or more gives false. Clears the extra headers.
  bool GetFileInfo(const wchar_t* url, std::wstring& lastModified, std::uint32_t& contentLength,
                   std::uint32_t& statusCode, const wchar_t* agentName = nullptr,
                   vellamora::StatusWindow* statusWindow = nullptr);

  std::uint32_t GetBytesRead() const { return bytesRead_; }
  // The Content-Type header of the last download (it may name the body's charset); empty when none came.
  const std::string& GetContentType() const { return contentType_; }
  // Appends CR LF and the line: the extra headers begin with a line end and
  // last for every later download of this object.
  void AddHeaderLine(const wchar_t* line);
  void Close();

  std::uint32_t GetStatusCode() const { return statusCode_; }
  // Kilobytes (1024 bytes) per second of the last download; 0 when too quick to measure.
  double GetTransferRate() const { return transferRate_; }
  bool HasErrorText() const { return !errorText_.empty(); }
  std::wstring GetHeaderText() const { return extraHeaders_; }
  std::wstring GetStatus() const;
  // These take effect at the next OpenSession.
  void SetTimeout(std::uint32_t milliseconds) { receiveTimeout_ = milliseconds; }
  void SetUseProxy(bool useProxy) { useProxy_ = useProxy; }
  void SetProxyPort(std::int32_t port) { proxyPort_ = port; }
  // Narrow text in the ANSI code page.
  void SetProxyHost(const char* host);
  void SetProxy(const char* host, std::uint16_t port, bool useProxy);

 private:
  bool EnsureSession(const wchar_t* agentName, vellamora::StatusWindow* statusWindow);

  std::unique_ptr<CWebGrabSession> session_;
  std::uint32_t receiveTimeout_ = 0;
  double transferRate_ = 0;
  bool useProxy_ = false;
  std::int32_t proxyPort_ = 0;
  std::uint32_t statusCode_ = 0;
  std::uint32_t bytesRead_ = 0;
  std::wstring errorText_;
  std::string contentType_;
  std::wstring proxyHost_;
  std::wstring extraHeaders_;
};
