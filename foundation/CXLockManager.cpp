#include "foundation/CXLockManager.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

struct CXLockManager::State {
  std::int32_t slotCount = 0;
  std::recursive_mutex mutexKind0;
  std::recursive_mutex exclusiveKind2;  // kinds 2 and 4 share it
  std::recursive_mutex queueKind3;
  std::recursive_mutex criticalKind5;
  std::mutex semaphoreMutex;
  std::condition_variable semaphoreFree;
  std::int32_t semaphoreUnits = 0;
};

CXLockManager::CXLockManager() : state_(new State) {}
CXLockManager::~CXLockManager() { delete state_; }

CXLockManager* CXLockManager::Init(std::int32_t slotCount, CXThreadList*) {
  state_->semaphoreUnits = slotCount;
  state_->slotCount = slotCount;
  return this;
}

std::int32_t CXLockManager::SlotCount() const { return state_->slotCount; }

// No thread is ever registered in a slot.
std::int32_t CXLockManager::FindOwnSlot() const { return state_->slotCount; }

void CXLockManager::Lock(std::uint32_t kind, std::uint32_t) {
  if (state_->slotCount == 0) return;
  switch (kind) {
    case 0: state_->mutexKind0.lock(); break;
    case 1: {
      std::unique_lock lock(state_->semaphoreMutex);
      state_->semaphoreFree.wait(lock, [this] { return state_->semaphoreUnits > 0; });
      --state_->semaphoreUnits;
      break;
    }
    case 2:
    case 4: state_->exclusiveKind2.lock(); break;
    case 3: state_->queueKind3.lock(); break;
    case 5: state_->criticalKind5.lock(); break;
    default: break;
  }
}

void CXLockManager::Unlock(std::uint32_t kind, std::uint32_t) {
  if (state_->slotCount == 0) return;
  switch (kind) {
    case 0: state_->mutexKind0.unlock(); break;
    case 1: {
      std::lock_guard lock(state_->semaphoreMutex);
      if (state_->semaphoreUnits < state_->slotCount) ++state_->semaphoreUnits;
      state_->semaphoreFree.notify_one();
      break;
    }
    case 2:
    case 4: state_->exclusiveKind2.unlock(); break;
    case 3: state_->queueKind3.unlock(); break;
    case 5: state_->criticalKind5.unlock(); break;
    default: break;
  }
}

namespace {
std::atomic<CXLockManager*> g_lockManager{nullptr};
}

CXLockManager* GetLockManager() { return g_lockManager.load(std::memory_order_acquire); }
void SetLockManager(CXLockManager* manager) { g_lockManager.store(manager, std::memory_order_release); }

XLockGuard::XLockGuard(std::uint32_t kind) : manager_(GetLockManager()), kind_(kind) {
  if (manager_) manager_->Lock(kind_);
}

XLockGuard::~XLockGuard() {
  if (manager_) manager_->Unlock(kind_);
}
