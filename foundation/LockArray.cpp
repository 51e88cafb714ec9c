/*
 * Pairs each lock with a hold count and a held flag, kept in three arrays of equal size under one
 * index. LockAt changes count and flag after taking the lock, and the unlocking methods change
 * them before releasing it, so the updates happen while the element is held.
 */
#include "foundation/LockArray.h"

#include "foundation/CXLockManager.h"

namespace {
constexpr std::uint32_t kElementLock = 0;
}

void LockArray::Create(std::int32_t n) {
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  std::vector<std::shared_ptr<CXLockManager>> elements;
  elements.reserve(size);
  for (std::size_t k = 0; k < size; ++k) {
    auto element = std::make_shared<CXLockManager>();
    // Without Init a lock manager's Lock does nothing: the element would not exclude anyone.
    element->Init(1);
    elements.push_back(std::move(element));
  }
  elements_ = std::move(elements);
  // make_unique value-initializes the array, so counts start at 0 and flags at false.
  counts_ = std::make_unique<std::atomic<std::int32_t>[]>(size);
  locked_ = std::make_unique<std::atomic<bool>[]>(size);
}

void LockArray::LockAt(std::int32_t i) {
  if (!InRange(i)) return;
  elements_[i]->Lock(kElementLock);
  counts_[i].fetch_add(1);
  locked_[i] = true;
}

void LockArray::UnlockAt(std::int32_t i) {
  if (!InRange(i) || counts_[i].load() <= 0) return;
  const std::int32_t left = counts_[i].fetch_sub(1) - 1;
  // Stored before the release, since afterwards another thread may take the element and this store
  // would overwrite its flag.
  locked_[i] = left != 0;
  elements_[i]->Unlock(kElementLock);
}

void LockArray::UnlockMany(std::int32_t i) {
  if (!InRange(i)) return;
  // A count of 3 becomes 0 at once and is followed by three unlocks, one for each LockAt.
  const std::int32_t held = counts_[i].exchange(0);
  locked_[i] = false;
  for (std::int32_t k = 0; k < held; ++k) elements_[i]->Unlock(kElementLock);
}

bool LockArray::IsLocked(std::int32_t i) const { return InRange(i) && locked_[i].load(); }

void LockArray::CopyFrom(const LockArray& other) {
  if (&other == this) return;
  const std::size_t size = other.elements_.size();
  auto counts = std::make_unique<std::atomic<std::int32_t>[]>(size);
  auto locked = std::make_unique<std::atomic<bool>[]>(size);
  for (std::size_t k = 0; k < size; ++k) {
    counts[k] = other.counts_[k].load();
    locked[k] = other.locked_[k].load();
  }
  // The locks are shared but the counts are copies, so later locking through one array leaves the
  // other's count unchanged.
  elements_ = other.elements_;
  counts_ = std::move(counts);
  locked_ = std::move(locked);
}
