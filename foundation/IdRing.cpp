/*
 * Appends behind the newest id and drops from the front, wrapping within a fixed vector.
 */
#include "foundation/IdRing.h"

void IdRing::Init(std::uint32_t capacity) {
  ids_.assign(capacity, 0);
  head_ = 0;
  count_ = 0;
}

int IdRing::Push(std::uint32_t id) {
  // This also stops a capacity of 0 before the modulo below.
  if (count_ == Capacity()) return 0;
  ids_[(head_ + count_) % Capacity()] = id;
  ++count_;
  return 1;
}

int IdRing::DropOldest() {
  if (count_ == 0) return 0;
  ids_[head_] = 0;
  head_ = (head_ + 1) % Capacity();
  --count_;
  return 1;
}

int IdRing::DropOldestIf(std::uint32_t id) { return count_ && ids_[head_] == id ? DropOldest() : 0; }
