#include "platform/CurrentThread.h"

#include <unistd.h>

#include <cstdint>

namespace vellamora {

namespace {
// Plain data so that reading it never runs a constructor: the allocator asks
// for the thread id, possibly before any static object exists.
constinit thread_local std::uint32_t t_threadId = 0;
}  // namespace

std::uint32_t CurrentThreadId() {
  if (t_threadId == 0) t_threadId = static_cast<std::uint32_t>(::gettid());
  return t_threadId;
}

void* CurrentThreadPseudoHandle() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-2)); }

}  // namespace vellamora
