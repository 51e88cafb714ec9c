#pragma once
// The one failure type of the foundation layer: why a helper could not do what
// it was asked, in the words the user is told. The helper hands it to its
// caller; the window that called shows it.
#include <string>

namespace vellamora {

struct FoundationError {
  std::wstring message;
  bool operator==(const FoundationError&) const = default;
};

}  // namespace vellamora
