#pragma once
// The one lock object of the process. Short critical stretches are bracketed
// by Lock and Unlock with a lock kind:
//   0 a mutex; 1 a counting semaphore with one unit per slot; 2 and 4 one
//   exclusive lock that waiting threads get in the order of their slots
//   (threads without a slot after them); 3 a queue lock per slot; 5 a
//   critical section.
// Every kind but 1 lets its holder take it again. Lock and Unlock do nothing
// before Init and for kinds above 5; an Unlock by a thread that does not hold
// the lock changes nothing.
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
  // The thread id matters only for kind 3, where it names the slot whose
  // queue is meant (0: the calling thread's).
  void Lock(std::uint32_t kind, std::uint32_t threadId = 0);
  void Unlock(std::uint32_t kind, std::uint32_t threadId = 0);
  // The calling thread's slot, or the slot count when it has none.
  std::int32_t FindOwnSlot() const;
  std::int32_t SlotCount() const;

  // Registers a thread in a slot; returns the slot (the slot count when out of range).
  std::int32_t SetSlotThread(std::int32_t slot, std::uint32_t threadId);
  // The thread in a slot, or the slot count when the slot is out of range.
  std::uint32_t GetSlotThread(std::int32_t slot) const;
  // Gives every per-slot list a new length.
  void ResizeSlots(std::int32_t slotCount);

  CXThreadList* ThreadList() const;
  // The thread that holds kinds 2 and 4 (0: none), and how many threads with
  // a slot wait for or hold them.
  std::uint32_t OwnerThread() const;
  std::int32_t RequesterCount() const;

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
