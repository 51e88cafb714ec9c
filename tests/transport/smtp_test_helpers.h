#pragma once
// Small helpers shared by the SMTP tests.
#include <iconv.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/DebugOutput.h"

namespace vellamora::test {

// The program hands the client texts in the ANSI code page (1251 here).
inline std::string Cp1251(const std::string& utf8) {
  iconv_t converter = iconv_open("CP1251", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP1251 converter");
  std::string in = utf8;
  std::string out(in.size() * 2 + 4, '\0');
  char* source = in.data();
  size_t sourceLeft = in.size();
  char* target = out.data();
  size_t targetLeft = out.size();
  size_t done = iconv(converter, &source, &sourceLeft, &target, &targetLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) throw std::runtime_error("text not in CP1251");
  out.resize(out.size() - targetLeft);
  return out;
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
