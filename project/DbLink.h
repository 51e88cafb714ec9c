#pragma once
// The project's link to the database layer: the first argument of the layer's
// connection calls. Empty until the layer uses it.
#include <cstdint>
#include <string>

struct DbLink {
  std::wstring connectionText;
  std::wstring providerText;
  std::int32_t state = 0;
  std::int32_t flags = 0;
};
