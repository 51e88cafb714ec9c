#pragma once
// A base whose objects always live on the C heap (mode 1, kind 0), whatever
// kind the creating thread allocates with.
#include <cstddef>
#include <cstdint>

class CXAllocator {
 public:
  CXAllocator() = default;

  // Records the kind for the calling thread in the class's own table; the
  // objects' heap does not change. True.
  virtual bool SetAllocationMode(std::int32_t kind);
  // Does nothing.
  virtual void ResetAllocationMode(std::int32_t kind);

  static void* operator new(std::size_t bytes);
  static void operator delete(void* block) noexcept;
  static void FreeObject(void* block) noexcept;

 protected:
  // Deleting through this base is not allowed; the classes are deleted as themselves.
  ~CXAllocator() = default;
};

// An empty second base of some allocator classes.
class CXAllocatorCounter {};

// A block from CXAllocator::operator new: the body of class-level operator
// new of classes that keep their objects on the C heap.
void* XAllocateObject(std::size_t bytes);
