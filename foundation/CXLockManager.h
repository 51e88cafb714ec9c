#pragma once
// The one lock object of the process. Short critical stretches are bracketed
// by Lock and Unlock with a lock kind:
//   0 mutex, 1 counting semaphore (one unit per slot), 2 and 4 one exclusive
//   lock, 3 a queue lock per slot, 5 a critical section.
// Every kind but 1 lets its holder take it again.
#include <cstdint>

class CXThreadList;

class CXLockManager {
 public:
  CXLockManager();
  ~CXLockManager();
  CXLockManager(const CXLockManager&) = delete;
  CXLockManager& operator=(const CXLockManager&) = delete;

  // Makes the semaphore and the per-slot state; Lock and Unlock do nothing before it.
  CXLockManager* Init(std::int32_t slotCount, CXThreadList* threadList = nullptr);
  void Lock(std::uint32_t kind, std::uint32_t threadId = 0);
  void Unlock(std::uint32_t kind, std::uint32_t threadId = 0);
  std::int32_t FindOwnSlot() const;
  std::int32_t SlotCount() const;

  struct State;

 private:
  State* state_;
};

// The process's lock manager; null until start-up makes it.
CXLockManager* GetLockManager();
void SetLockManager(CXLockManager* manager);

// Holds a lock kind for a scope; does nothing while there is no lock manager.
class XLockGuard {
 public:
  explicit XLockGuard(std::uint32_t kind);
  ~XLockGuard();
  XLockGuard(const XLockGuard&) = delete;
  XLockGuard& operator=(const XLockGuard&) = delete;

 private:
  CXLockManager* manager_;
  std::uint32_t kind_;
};
