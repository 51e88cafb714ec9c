#pragma once
// The allocator of the program's standard containers: storage comes from the
// global operator new[] and elements are copied into it while lock kind 5 of
// the lock manager is held (no lock before the lock manager exists).
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/CXLockManager.h"

template <class T>
class LockedAllocator {
 public:
  using value_type = T;

  LockedAllocator() noexcept = default;
  template <class U>
  LockedAllocator(const LockedAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    XLockGuard guard(5);
    std::size_t bytes = 0;
    // An overflowing count asks for the largest size, which fails.
    if (__builtin_mul_overflow(count, sizeof(T), &bytes)) bytes = SIZE_MAX;
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      return static_cast<T*>(::operator new[](bytes, std::align_val_t(alignof(T))));
    else
      return static_cast<T*>(::operator new[](bytes));
  }

  void deallocate(T* storage, std::size_t) noexcept {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      ::operator delete[](storage, std::align_val_t(alignof(T)));
    else
      ::operator delete[](storage);
  }

  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    XLockGuard guard(5);
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }

  template <class U>
  void destroy(U* place) {
    place->~U();
  }

  friend bool operator==(const LockedAllocator&, const LockedAllocator&) noexcept { return true; }
};
