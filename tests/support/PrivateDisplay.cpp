#include "support/PrivateDisplay.h"

#include "support/ChildProcess.h"

namespace vellamora::test {

PrivateDisplay::PrivateDisplay() {
  // The server picks a free display number and writes it once it accepts
  // clients; it ends by itself when its last client (the test) goes away.
  // Without key repeat: on a busy machine a simulated key's release can come
  // later than the repeat delay, and the key would be typed twice.
  std::string line = SpawnAndReadFirstLine(
      {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-terminate", "-r"}, 120000,
      &server_);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) return;
  name_ = ":" + line;
  environment_ = std::make_unique<ScopedEnvironment>("DISPLAY", name_);
}

PrivateDisplay::~PrivateDisplay() {
  environment_.reset();
  EndProcess(server_, 3000);
}

}  // namespace vellamora::test
