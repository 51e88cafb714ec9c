#pragma once
// Formula records are made and released under lock kind 5, taken just
// around the one allocation or release, as every allocation of the
// formula language is.
#include <cstddef>

struct LockedAllocation {
  static void* operator new(std::size_t size);
  static void operator delete(void* pointer) noexcept;
};
