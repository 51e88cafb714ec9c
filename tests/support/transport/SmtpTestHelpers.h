#pragma once
// Small helpers shared by the SMTP tests.
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/CodePageConversion.h"
#include "platform/DebugOutput.h"
#include "platform/Utf8.h"

namespace vellamora::test {

// The program hands the client texts in the ANSI code page (1251 here).
inline std::string Cp1251(const std::string& utf8) {
  const std::wstring wide = Utf8ToWide(utf8);
  std::string bytes;
  std::wstring back;
  if (!WideToCodePage(wide, 1251, bytes) || !CodePageToWide(bytes, 1251, back) || back != wide)
    throw std::runtime_error("text not in CP1251");
  return bytes;
}

// Collects the debug output while alive.
class DebugCapture {
 public:
  DebugCapture() {
    SetDebugOutputSink([this](std::string_view text) {
      std::lock_guard lock(mutex_);
      text_ += text;
    });
  }
  ~DebugCapture() { SetDebugOutputSink({}); }
  std::string Text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Points the TLS library's trusted roots at a file while alive.
class TrustedRoots {
 public:
  explicit TrustedRoots(const std::string& caFile) {
    if (const char* old = std::getenv("SSL_CERT_FILE")) {
      previous_ = old;
      hadPrevious_ = true;
    }
    ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
  }
  ~TrustedRoots() {
    if (hadPrevious_) {
      ::setenv("SSL_CERT_FILE", previous_.c_str(), 1);
    } else {
      ::unsetenv("SSL_CERT_FILE");
    }
  }

 private:
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace vellamora::test
