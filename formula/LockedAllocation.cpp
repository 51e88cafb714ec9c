/*
 * Wraps the global allocation and release in a guard of lock kind 5, held until return.
 */
#include "formula/LockedAllocation.h"

#include <new>

#include "foundation/CXLockManager.h"

void* LockedAllocation::operator new(std::size_t size) {
  XLockGuard guard(5);
  return ::operator new(size);
}

void LockedAllocation::operator delete(void* pointer) noexcept {
  XLockGuard guard(5);
  ::operator delete(pointer);
}
