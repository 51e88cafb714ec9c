#include "support/PrivateDisplay.h"

#include <random>

#include "support/ChildProcess.h"

namespace vellamora::test {

PrivateDisplay::PrivateDisplay() {
  // A display number drawn at random from a wide range, not the lowest free
  // one: a number that another test's server gave up a moment ago may still
  // see that server's last clean-up (its socket removed) or a late client of
  // that test, and the new server is then unreachable or ends at once.
  // The server writes the number once it accepts clients; it ends by itself
  // when its last client (the test) goes away. A number in use is refused,
  // and another is drawn.
  // Without key repeat: on a busy machine a simulated key's release can come
  // later than the repeat delay, and the key would be typed twice.
  std::random_device seed;
  std::uniform_int_distribution<int> numbers(1000, 29999);
  std::string line;
  for (int attempt = 0; attempt < 20 && line.empty(); ++attempt) {
    line = SpawnAndReadFirstLine({"Xvfb", ":" + std::to_string(numbers(seed)), "-displayfd", "1", "-screen", "0",
                                  "1280x1024x24", "-nolisten", "tcp", "-terminate", "-r"},
                                 120000, &server_);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) EndProcess(server_, 3000);
  }
  if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) return;
  name_ = ":" + line;
  environment_ = std::make_unique<ScopedEnvironment>("DISPLAY", name_);
}

PrivateDisplay::~PrivateDisplay() {
  environment_.reset();
  EndProcess(server_, 3000);
}

}  // namespace vellamora::test
