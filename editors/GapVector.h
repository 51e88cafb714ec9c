#pragma once
// A vector with a movable gap: inserting and erasing near the last place
// edited costs no more than moving the gap there, so typing in the middle of
// a long list stays cheap.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vellamora {

template <typename T>
class GapVector {
 public:
  std::int32_t Size() const { return size_; }

  T& operator[](std::int32_t index) { return storage_[Physical(index)]; }
  const T& operator[](std::int32_t index) const { return storage_[Physical(index)]; }

  void Clear() {
    storage_.clear();
    storage_.shrink_to_fit();
    gapStart_ = gapLength_ = size_ = 0;
  }

  // Makes room for at least this many elements in all.
  void Reserve(std::int32_t count) {
    if (count > size_) GrowGap(count - size_);
  }

  void Insert(std::int32_t at, T value) {
    MakeGapAt(at, 1);
    storage_[gapStart_] = std::move(value);
    ++gapStart_;
    --gapLength_;
    ++size_;
  }

  void Append(T value) { Insert(size_, std::move(value)); }

  // Removes count elements from at; their storage is released at once.
  void Erase(std::int32_t at, std::int32_t count) {
    if (count <= 0) return;
    MoveGapTo(at);
    for (std::int32_t i = 0; i < count; ++i) storage_[gapStart_ + gapLength_ + i] = T();
    gapLength_ += count;
    size_ -= count;
  }

 private:
  std::size_t Physical(std::int32_t index) const {
    return static_cast<std::size_t>(index < gapStart_ ? index : index + gapLength_);
  }

  void MoveGapTo(std::int32_t at) {
    if (at < gapStart_) {
      // Elements [at, gapStart) move to the end of the gap.
      std::move_backward(storage_.begin() + at, storage_.begin() + gapStart_,
                         storage_.begin() + gapStart_ + gapLength_);
    } else if (at > gapStart_) {
      std::move(storage_.begin() + gapStart_ + gapLength_, storage_.begin() + at + gapLength_,
                storage_.begin() + gapStart_);
    }
    gapStart_ = at;
  }

  void GrowGap(std::int32_t needed) {
    const std::int32_t grown = std::max<std::int32_t>({needed, size_ / 2, 8});
    std::vector<T> bigger;
    bigger.resize(static_cast<std::size_t>(size_ + gapLength_ + grown));
    const std::int32_t tail = size_ - gapStart_;
    std::move(storage_.begin(), storage_.begin() + gapStart_, bigger.begin());
    std::move(storage_.end() - tail, storage_.end(), bigger.end() - tail);
    storage_.swap(bigger);
    gapLength_ += grown;
  }

  void MakeGapAt(std::int32_t at, std::int32_t needed) {
    if (gapLength_ < needed) GrowGap(needed - gapLength_);
    MoveGapTo(at);
  }

  std::vector<T> storage_;
  std::int32_t gapStart_ = 0;
  std::int32_t gapLength_ = 0;
  std::int32_t size_ = 0;
};

}  // namespace vellamora
