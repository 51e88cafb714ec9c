#pragma once
// A virtual display of the test's own: window tests that press keys, move
// the pointer and change the keyboard map run in parallel without reaching
// into each other's windows. DISPLAY points at it while it lives.
#include <sys/types.h>

#include <memory>
#include <string>

#include "support/ScopedEnvironment.h"

namespace vellamora::test {

class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool Ready() const { return environment_ != nullptr; }
  const std::string& Name() const { return name_; }

 private:
  pid_t server_ = -1;
  std::string name_;
  std::unique_ptr<ScopedEnvironment> environment_;
};

}  // namespace vellamora::test
