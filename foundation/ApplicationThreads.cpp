/*
 * Publishes one ApplicationThreads object through an atomic pointer, with a fallback made on first
 * need while that pointer is null. Start-up sets the allocation kinds before it makes the service
 * objects, and makes the value matrix last because that step enters a lock.
 */
#include "foundation/ApplicationThreads.h"

#include <atomic>

#include "foundation/CValueMatrix.h"
#include "foundation/CXLockManager.h"
#include "foundation/CXThreadList.h"
#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"

namespace vellamora {

ApplicationThreads::ApplicationThreads() : ApplicationThreads(CurrentThreadId()) {}

ApplicationThreads::ApplicationThreads(std::uint32_t interfaceThreadId) : interfaceThreadId_(interfaceThreadId) {}

namespace {
std::atomic<ApplicationThreads*> g_installed{nullptr};
}

// Only the pointer is swapped: entries queued earlier stay in the old object, and null brings the
// fallback back. The release store pairs with the acquire load below, so a reader sees a fully
// built object.
void InstallApplicationThreads(ApplicationThreads* threads) { g_installed.store(threads, std::memory_order_release); }

ApplicationThreads& GetApplicationThreads() {
  if (ApplicationThreads* installed = g_installed.load(std::memory_order_acquire)) return *installed;
  static auto* standIn = new ApplicationThreads(0);  // lives for the whole run
  return *standIn;
}

void CreateServiceObjects() {
  // Both live until the process ends.
  auto* threadList = new CXThreadList;
  auto* lockManager = new CXLockManager;
  lockManager->Init(3, threadList);
  SetLockManager(lockManager);
}

void StartFoundationRuntime() {
  ThreadAllocationModes& modes = ProcessAllocationModes();
  modes.SetDefaultKind(kGlobalMemoryKind);
  PushThreadAllocationMode(modes, CurrentThreadId(), kRunTimeHeapKind, nullptr);
  CreateServiceObjects();
  CreateValueMatrix();
}

}  // namespace vellamora
