#pragma once
// A ring of 32-bit ids with a fixed capacity, oldest first.
#include <cstdint>
#include <vector>

class IdRing {
 public:
  // Makes room for `capacity` ids, all zero; any earlier content is dropped.
  void Init(std::uint32_t capacity);
  // Appends an id: 1, or 0 when the ring is full.
  int Push(std::uint32_t id);
  // Drops the oldest id: 1, or 0 when the ring is empty.
  int DropOldest();
  // Drops the oldest id only when it equals `id`: 1 when dropped.
  int DropOldestIf(std::uint32_t id);

  std::uint32_t Capacity() const { return static_cast<std::uint32_t>(ids_.size()); }
  std::uint32_t Count() const { return count_; }
  // The oldest id; 0 when empty.
  std::uint32_t Head() const { return count_ ? ids_[head_] : 0; }
  std::uint32_t FreePlaces() const { return Capacity() - count_; }

 private:
  std::vector<std::uint32_t> ids_;
  std::uint32_t head_ = 0;
  std::uint32_t count_ = 0;
};
