/*
 * Gives its classes a new and delete built on XAllocate and XFree with the same fixed arguments,
 * so blocks must return through this pair; the kind a thread records here is passed to neither.
 */
#include "foundation/CXAllocator.h"

#include <new>

#include "foundation/MemoryManager.h"
#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"

namespace {
constinit ThreadAllocationModes g_classModes;
}

bool CXAllocator::SetAllocationMode(std::int32_t kind) {
  g_classModes.SetDefaultKind(0);
  PushThreadAllocationMode(g_classModes, vellamora::CurrentThreadId(), kind, nullptr);
  return true;
}

void CXAllocator::ResetAllocationMode(std::int32_t) {}

void* CXAllocator::operator new(std::size_t bytes) {
  // XAllocate's null becomes an exception, as callers of operator new expect.
  if (void* block = XAllocate(bytes, 1, 0)) return block;
  throw std::bad_alloc();
}

void CXAllocator::operator delete(void* block) noexcept { FreeObject(block); }

void CXAllocator::FreeObject(void* block) noexcept { XFree(block, 1, 0); }

void* XAllocateObject(std::size_t bytes) { return CXAllocator::operator new(bytes); }
