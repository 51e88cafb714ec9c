#pragma once
// A session bus of the test's own, as a desktop session has one: the window
// toolkit keeps its settings (the file chooser's folder and size) through it,
// in a folder of the bus's own. Without a bus the toolkit tries to start one
// at every change and fills the test's output with its warnings.
// DBUS_SESSION_BUS_ADDRESS points at it from then on; it ends after the
// test's process, however that ends.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/ScopedEnvironment.h"

namespace vellamora::test {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool Ready() const { return environment_ != nullptr; }
  const std::string& Address() const { return address_; }
  // Where the bus's settings service keeps the settings.
  std::filesystem::path ConfigFolder() const { return folder_ / "config"; }

 private:
  std::filesystem::path folder_;
  pid_t session_ = -1;
  int lifeline_ = -1;
  std::string address_;
  std::unique_ptr<ScopedEnvironment> environment_;
  std::unique_ptr<ScopedEnvironment> accessibility_;
};

}  // namespace vellamora::test
