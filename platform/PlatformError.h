#pragma once
// The one failure type of the platform layer: why a service of the system
// (a cabinet, a file) failed, in words for the user.
#include <string>

namespace vellamora {

struct PlatformError {
  std::wstring message;
};

}  // namespace vellamora
