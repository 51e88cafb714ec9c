/*
 * Routes each allocation kind to its source: kind 5 to anonymous mappings, kinds 0 to 4 to the C
 * heap. Nothing is remembered here, so the caller must hand back the same kind, and for kind 5 the
 * current size too, when it resizes or frees a block.
 */
#include "platform/HeapBackends.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace vellamora::heap {

namespace {

bool IsMappedKind(int kind) { return kind == 5; }
bool IsZeroedKind(int kind) { return kind == 1 || kind == 2; }

void* MapPages(std::size_t bytes) {
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

}  // namespace

void* RawAllocate(int kind, std::size_t bytes) {
  if (kind < 0 || kind > 5) return nullptr;
  if (IsMappedKind(kind)) return MapPages(bytes);
  if (IsZeroedKind(kind)) return std::calloc(1, bytes);
  return std::malloc(bytes);
}

void* RawReallocate(int kind, void* storage, std::size_t oldBytes, std::size_t newBytes) {
  if (kind < 0 || kind > 5) return nullptr;
  if (IsMappedKind(kind)) {
    void* moved = ::mremap(storage, oldBytes, newBytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;  // new pages of a mapping come zeroed
  }
  // With size 0, realloc may free the block and return null, which a caller would take for a
  // failure that left the old storage intact; asking for one byte avoids that.
  void* resized = std::realloc(storage, newBytes == 0 ? 1 : newBytes);
  if (resized && IsZeroedKind(kind) && newBytes > oldBytes)
    std::memset(static_cast<char*>(resized) + oldBytes, 0, newBytes - oldBytes);
  return resized;
}

void RawFree(int kind, void* storage, std::size_t bytes) {
  if (!storage || kind < 0 || kind > 5) return;
  if (IsMappedKind(kind))
    ::munmap(storage, bytes);
  else
    std::free(storage);
}

}  // namespace vellamora::heap
