/*
 * Hands out 16-byte-aligned slots from one block that also holds the pool's own tables. Allocation
 * first tries to reuse freed slots and only then extends into untouched room, while freeing finds
 * the slot by a binary search over the offsets. The list owns its pools, so taking one out
 * releases its block and ends the life of every slot in it.
 */
#include "foundation/BlockPool.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/MemoryManager.h"

namespace {

constexpr std::uint32_t kSlotAlignment = 16;

std::uint64_t RoundUp(std::uint64_t bytes) { return (bytes + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment; }

// The whole part of log256(bytes), counted exactly rather than through floating point.
std::int32_t DefaultSlotCount(std::uint32_t bytes) {
  // 255 bytes give 0, 256 give 1 and 65536 give 2. The 64-bit power can reach 2^32, above any
  // 32-bit size, so the loop ends instead of wrapping.
  std::int32_t count = 0;
  for (std::uint64_t power = 256; power <= bytes; power *= 256) ++count;
  return count;
}

}  // namespace

BlockPool::~BlockPool() { XFree(block_, 0, 0); }

std::int32_t* BlockPool::Offsets() const { return reinterpret_cast<std::int32_t*>(block_); }

// The flags follow the slotCount_ + 1 offsets directly. With 3 slots the offsets take bytes 0 to
// 15, the flags 16 to 18, and the data starts at 32.
std::uint8_t* BlockPool::Freed() const {
  return reinterpret_cast<std::uint8_t*>(block_ + sizeof(std::int32_t) * (static_cast<std::size_t>(slotCount_) + 1));
}

char* BlockPool::Data() const { return block_ + dataOffset_; }

void BlockPool::JoinSlots(std::int32_t first, std::int32_t last) {
  const std::int32_t gone = last - first;
  if (gone <= 0) return;
  std::int32_t* offsets = Offsets();
  std::uint8_t* freed = Freed();
  // The offsets loop goes one entry further than the flags loop because offsets[used_], the end of
  // the last slot, must move too. Joining slots 0 and 1 of the offsets 0, 16, 48, 64 leaves 0, 48,
  // 64 and two slots. Later slots change index but not address.
  for (std::int32_t k = first + 1; k + gone <= used_; ++k) offsets[k] = offsets[k + gone];
  for (std::int32_t k = first + 1; k + gone < used_; ++k) freed[k] = freed[k + gone];
  used_ -= gone;
}

void* BlockPool::Allocate(std::uint32_t bytes) {
  // Even a request for 0 bytes takes 16, so offsets stay strictly increasing and no two slots
  // start at the same address.
  const std::uint64_t need = std::max<std::uint64_t>(RoundUp(bytes), kSlotAlignment);
  std::int32_t* offsets = Offsets();
  std::uint8_t* freed = Freed();
  // First fit among freed slots, joining freed neighbours until the run is big enough.
  for (std::int32_t i = 0; i < used_; ++i) {
    if (!freed[i]) continue;
    std::int32_t last = i;
    while (static_cast<std::uint64_t>(offsets[last + 1] - offsets[i]) < need && last + 1 < used_ && freed[last + 1])
      ++last;
    if (static_cast<std::uint64_t>(offsets[last + 1] - offsets[i]) >= need) {
      // The slot is taken whole, without splitting off what the request does not need: 16 bytes
      // asked of a freed 64-byte slot occupy all 64.
      JoinSlots(i, last);
      freed[i] = 0;
      return Data() + offsets[i];
    }
    // The run just measured was too small, and starting further inside it would only be shorter,
    // so the search resumes behind it.
    i = last;
  }
  if (used_ >= slotCount_) return nullptr;
  const auto start = static_cast<std::uint64_t>(offsets[used_]);
  if (start + need > dataBytes_) return nullptr;
  offsets[used_ + 1] = static_cast<std::int32_t>(start + need);
  freed[used_] = 0;
  ++used_;
  return Data() + start;
}

std::int32_t BlockPool::IndexOf(const void* address) const {
  const char* place = static_cast<const char*>(address);
  if (place < Data() || place >= Data() + dataBytes_) return -1;
  const auto offset = static_cast<std::int32_t>(place - Data());
  const std::int32_t* offsets = Offsets();
  // The search covers handed-out slots only. An address inside a slot misses the exact match, and
  // a freed slot is refused as well, so freeing the same address twice returns false the second
  // time.
  const std::int32_t* found = std::lower_bound(offsets, offsets + used_, offset);
  if (found == offsets + used_ || *found != offset) return -1;
  const auto index = static_cast<std::int32_t>(found - offsets);
  return Freed()[index] ? -1 : index;
}

bool BlockPool::Contains(const void* address) const { return IndexOf(address) >= 0; }

bool BlockPool::Free(const void* address) {
  const std::int32_t index = IndexOf(address);
  if (index < 0) return false;
  std::uint8_t* freed = Freed();
  // Trailing freed slots are then dropped from used_. With slot 1 of three already freed, freeing
  // slot 2 lowers used_ from 3 to 1, and the next new slot starts where slot 1 did.
  freed[index] = 1;
  while (used_ > 0 && freed[used_ - 1]) --used_;
  return true;
}

BlockPool* CreateBlockPool(BlockPoolList& list, std::uint32_t bytes, std::int32_t slotCount) {
  // Offsets are signed 32-bit numbers, which bounds the size of the block.
  if (bytes == 0 || bytes > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) || slotCount < 0)
    return nullptr;
  if (slotCount == 0) slotCount = DefaultSlotCount(bytes);
  const std::uint64_t tables =
      sizeof(std::int32_t) * (static_cast<std::uint64_t>(slotCount) + 1) + static_cast<std::uint64_t>(slotCount);
  const std::uint64_t dataOffset = RoundUp(tables);
  if (dataOffset > bytes) return nullptr;
  void* block = XAllocate(bytes, 0, 0);
  if (block == nullptr) return nullptr;
  // Only the tables are cleared. This makes offsets[0] zero, the start of the first slot; the data
  // area keeps whatever the memory held.
  std::memset(block, 0, static_cast<std::size_t>(dataOffset));
  std::unique_ptr<BlockPool> pool(new BlockPool);
  pool->block_ = static_cast<char*>(block);
  pool->slotCount_ = slotCount;
  pool->dataOffset_ = static_cast<std::uint32_t>(dataOffset);
  pool->dataBytes_ = bytes - static_cast<std::uint32_t>(dataOffset);
  list.push_back(std::move(pool));
  // The list stores owning pointers, so this address stays valid when the list grows or other
  // pools leave it.
  return list.back().get();
}

BlockPool* FindBlockPool(const BlockPoolList& list, const void* address) {
  for (const auto& pool : list)
    if (pool->Contains(address)) return pool.get();
  return nullptr;
}

bool RemoveBlockPool(BlockPoolList& list, const BlockPool* pool) {
  auto found = std::find_if(list.begin(), list.end(), [pool](const auto& held) { return held.get() == pool; });
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}
