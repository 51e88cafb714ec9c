/*
 * Keeps the current status text of a session and hands each new one to the attached window.
 * Formatted texts and progress notifications all end in SetStatusText, the one place that cuts,
 * stores and shows them.
 */
#include "foundation/CWebGrabSession.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

#include "platform/Utf8.h"

namespace {

constexpr size_t kMaxStatusLength = 511;

// Tries buffers of 512, 2048, 8192 and so on up to 524288 characters. A text that fits none of
// them, or cannot be formatted at all, comes back empty.
std::wstring FormatWide(const wchar_t* format, va_list arguments) {
  // vswprintf reports a short buffer only by failing: grow until it fits.
  for (size_t size = 512; size <= (1u << 20); size *= 4) {
    std::vector<wchar_t> buffer(size);
    // Each try needs its own copy, since vswprintf uses up the list it reads and the next round
    // must start at the first argument again.
    va_list copy;
    va_copy(copy, arguments);
    int written = std::vswprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (written >= 0) return std::wstring(buffer.data(), static_cast<size_t>(written));
  }
  return {};
}

}  // namespace

CWebGrabSession::CWebGrabSession(const wchar_t* agentName, vellamora::StatusWindow* statusWindow)
    : InternetSession(agentName ? vellamora::WideToUtf8(agentName) : std::string()), statusWindow_(statusWindow) {
  // Switched on in the body, when status_ and statusWindow_ already exist for a notification to
  // use.
  EnableStatusCallback(true);
}

CWebGrabSession::~CWebGrabSession() = default;

void CWebGrabSession::SetStatus(const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::wstring text = FormatWide(format, arguments);
  va_end(arguments);
  SetStatusText(text);
}

void CWebGrabSession::SetStatusText(const std::wstring& text) {
  status_ = text.substr(0, kMaxStatusLength);
  if (statusWindow_) statusWindow_->ShowStatusText(status_);
}

void CWebGrabSession::OnStatusCallback(std::uintptr_t, std::uint32_t status, const void* information,
                                       std::uint32_t length) {
  using namespace vellamora;
  // Read as text only in the two name cases below; for a completed request the same pointer leads
  // to a result structure.
  const auto* text = static_cast<const wchar_t*>(information);
  switch (status) {
    case kInternetStatusResolvingName: SetStatusText(L"Resolving name for " + std::wstring(text ? text : L"")); break;
    case kInternetStatusNameResolved: SetStatusText(L"Resolved name for " + std::wstring(text ? text : L"")); break;
    case kInternetStatusConnectingToServer: SetStatusText(L"Connecting to socket address "); break;
    case kInternetStatusConnectedToServer: SetStatusText(L"Connected to socket address"); break;
    case kInternetStatusSendingRequest: SetStatusText(L"Sending request..."); break;
    case kInternetStatusRequestSent: SetStatusText(L"Request sent"); break;
    case kInternetStatusReceivingResponse: break;
    case kInternetStatusResponseReceived: SetStatusText(L"Response received"); break;
    case kInternetStatusClosingConnection: SetStatusText(L"Closing the connection to the server"); break;
    case kInternetStatusConnectionClosed: SetStatusText(L"Connection to the server closed"); break;
    case kInternetStatusHandleCreated: SetStatusText(L""); break;
    case kInternetStatusHandleClosing: break;
    case kInternetStatusRequestComplete:
      // The length must match exactly before the block is read as a result.
      if (information && length == sizeof(InternetAsyncResult)) {
        const auto* result = static_cast<const InternetAsyncResult*>(information);
        // The format takes unsigned int, hence the mask to the low 32 bits: 0x1F shows as
        // 0000001F.
        SetStatus(L"Request complete, dwResult = %8.8X, dwError = %8.8X",
                  static_cast<unsigned>(result->dwResult & 0xFFFFFFFFu), static_cast<unsigned>(result->dwError));
      } else {
        SetStatusText(L"Request complete");
      }
      break;
    default: SetStatus(L"Unknown status: %d", static_cast<int>(status)); break;
  }
}
