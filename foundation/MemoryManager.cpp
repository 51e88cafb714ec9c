#include "foundation/MemoryManager.h"

#include <new>

bool IsValidPointer(const void* pointer) {
  const auto value = reinterpret_cast<std::uintptr_t>(pointer);
  if (value <= 0x12F) return false;
  static constexpr std::uint64_t kPatterns[] = {
      0xFEEEEEEEFEEEEEEEull, 0xCDCDCDCDCDCDCDCDull, 0xCCCCCCCCCCCCCCCCull, 0xFDFDFDFDFDFDFDFDull,
      0xABABABABABABABABull, 0xEDEDEDEDEDEDEDEDull, 0xBFBFBFBFBFBFBFBFull, 0xDDDDDDDDDDDDDDDDull,
      0xFEEEFEEEFEEEFEEEull, 0xFFFFFFFF00000000ull, 0x00000000FDFDFDFDull, 0x0000DDDDFDFDFDFDull,
      0xDDDDDDDDFDFDFDFDull, 0x0111011101110111ull, 0x0000010000000000ull};
  for (auto pattern : kPatterns)
    if (static_cast<std::uint64_t>(value) == pattern) return false;
  return true;
}

void RequireValidPointer(const void* pointer) {
  if (!IsValidPointer(pointer)) throw std::bad_alloc();
}
