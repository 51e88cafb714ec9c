#pragma once
// The internet session the downloads of CWebGrab run in. It keeps the current
// status text, shows it in an optional status window and turns the session's
// progress notifications into readable texts.
#include <cstdint>
#include <string>

#include "foundation/StatusWindow.h"
#include "platform/InternetSession.h"

class CWebGrabSession : public vellamora::InternetSession {
 public:
  // A null agent name gives the program's name. The window is not owned.
  explicit CWebGrabSession(const wchar_t* agentName, vellamora::StatusWindow* statusWindow = nullptr);
  ~CWebGrabSession() override;

  // printf rules. Texts that come from elsewhere go through SetStatusText, never as a format.
  void SetStatus(const wchar_t* format, ...);
  // Sets the text as it stands (cut to 511 characters) and shows it.
  void SetStatusText(const std::wstring& text);
  std::wstring GetStatus() const { return status_; }
  void SetStatusWindow(vellamora::StatusWindow* window) { statusWindow_ = window; }

  void OnStatusCallback(std::uintptr_t context, std::uint32_t status, const void* information,
                        std::uint32_t length) override;

 private:
  vellamora::StatusWindow* statusWindow_ = nullptr;
  std::wstring status_;
};
