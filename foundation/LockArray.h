#pragma once
// An array of locks, each with a count of how often its holder took it and a
// flag that says whether it is held. Each element is a lock manager of its own
// whose kind 0 (a mutex its holder may take again) is the element's lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CXLockManager;

class LockArray {
 public:
  LockArray() = default;
  LockArray(const LockArray&) = delete;
  LockArray& operator=(const LockArray&) = delete;

  // n unheld elements (none for n of 0 or less), in place of any earlier ones.
  void Create(std::int32_t n);
  // Takes element i (waiting while another thread holds it) and counts up.
  void LockAt(std::int32_t i);
  // Counts down and releases element i once; the flag then says whether the
  // count is still above 0. Nothing when the count is already 0.
  void UnlockAt(std::int32_t i);
  // Releases element i as many times as its count says: count 0, flag clear.
  void UnlockMany(std::int32_t i);
  // Indexes outside the array are ignored everywhere; they read as unheld.
  bool IsLocked(std::int32_t i) const;
  std::int32_t Size() const { return static_cast<std::int32_t>(elements_.size()); }
  // Takes the other array's elements (the same locks, shared), counts and flags.
  void CopyFrom(const LockArray& other);

 private:
  bool InRange(std::int32_t i) const { return i >= 0 && i < Size(); }

  std::vector<std::shared_ptr<CXLockManager>> elements_;
  // Changed only by the element's holder; atomic so that other threads may read the flag.
  std::unique_ptr<std::atomic<std::int32_t>[]> counts_;
  std::unique_ptr<std::atomic<bool>[]> locked_;
};
