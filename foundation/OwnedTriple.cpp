/*
 * Keeps three blocks in shared pointers whose deleter, ReleaseBlock, hands a block to XFree once
 * its last holder lets go.
 */
#include "foundation/OwnedTriple.h"

#include "foundation/MemoryManager.h"

namespace {

void ReleaseBlock(void* block) {
  if (IsValidPointer(&block)) XFree(block, 0, 0);
}

bool IsPlace(int place) { return place >= 0 && place < 3; }

}  // namespace

void OwnedTriple::Set(int place, void* block) {
  if (!IsPlace(place)) return;
  if (block == nullptr)
    blocks_[place].reset();
  else
    blocks_[place] = std::shared_ptr<void>(block, ReleaseBlock);
}

void* OwnedTriple::Get(int place) const { return IsPlace(place) ? blocks_[place].get() : nullptr; }

void OwnedTriple::Clear() {
  for (auto& block : blocks_) block.reset();
}

// The test looks at this triple's own block, so a null place in the other triple empties a filled
// one here.
void OwnedTriple::CopyFrom(const OwnedTriple& other) {
  for (int place = 0; place < 3; ++place)
    if (const void* own = blocks_[place].get(); IsValidPointer(&own)) blocks_[place] = other.blocks_[place];
}
