#pragma once
// A pool of slots carved out of one block of the memory manager.
//
// The block starts with a table of slot offsets (one more than the slot
// count: slot i runs from offset i to offset i + 1 of the data area) and a
// table of "freed" flags, one byte a slot; the data area follows. Slots are
// handed out in order; a freed slot, or a run of neighbouring freed slots, is
// given again to the first request it has room for, and freed slots at the end
// give their room back to the untouched rest of the data area.
#include <cstdint>
#include <memory>
#include <vector>

class BlockPool {
 public:
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // The start of a run of at least `bytes` bytes (16-byte aligned), the first
  // that fits; null when every slot is taken or no room is left.
  void* Allocate(std::uint32_t bytes);
  // Marks the slot that starts at the address as freed; false for any other address.
  bool Free(const void* address);
  // Whether a slot in use starts at the address.
  bool Contains(const void* address) const;
  // The index of the slot in use that starts at the address; -1 when none.
  std::int32_t IndexOf(const void* address) const;

  std::int32_t SlotCount() const { return slotCount_; }
  std::uint32_t DataBytes() const { return dataBytes_; }
  // The block from the memory manager that holds the tables and the data.
  const void* Block() const { return block_; }

 private:
  friend BlockPool* CreateBlockPool(std::vector<std::unique_ptr<BlockPool>>& list, std::uint32_t bytes,
                                    std::int32_t slotCount);
  BlockPool() = default;
  std::int32_t* Offsets() const;
  std::uint8_t* Freed() const;
  char* Data() const;
  // Takes slots first + 1 .. last into slot `first` (they are neighbours in the table).
  void JoinSlots(std::int32_t first, std::int32_t last);

  char* block_ = nullptr;
  std::int32_t slotCount_ = 0;
  std::int32_t used_ = 0;  // slots 0 .. used_ - 1 have been handed out
  std::uint32_t dataOffset_ = 0;
  std::uint32_t dataBytes_ = 0;
};

using BlockPoolList = std::vector<std::unique_ptr<BlockPool>>;

// Makes a pool of `bytes` bytes from the calling thread's allocation kind and
// appends it to the list. A slot count of 0 means the whole part of
// log256(bytes). Null when the block cannot be had or is too small for its tables.
BlockPool* CreateBlockPool(BlockPoolList& list, std::uint32_t bytes, std::int32_t slotCount);
// The pool in which a slot in use starts at the address; null when none.
BlockPool* FindBlockPool(const BlockPoolList& list, const void* address);
// Takes the pool out of the list and releases it with its block; false when
// the list does not hold it.
bool RemoveBlockPool(BlockPoolList& list, const BlockPool* pool);
