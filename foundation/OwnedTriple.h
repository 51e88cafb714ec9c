#pragma once
// Three owned blocks of the memory manager. A block is released, by the kind
// that made it, when the last triple that holds it lets go and it passes
// IsValidPointer; copying a triple shares its blocks, so none is released twice.
#include <array>
#include <memory>

class OwnedTriple {
 public:
  OwnedTriple() = default;  // all three null

  // Takes over the block (from XAllocate or new) at place 0, 1 or 2; the block
  // held there before is let go. Other places are ignored.
  void Set(int place, void* block);
  void* Get(int place) const;
  // Lets go of all three.
  void Clear();
  // Each place whose own block passes IsValidPointer takes the other triple's
  // block of that place; empty places stay empty.
  void CopyFrom(const OwnedTriple& other);

 private:
  std::array<std::shared_ptr<void>, 3> blocks_;
};
