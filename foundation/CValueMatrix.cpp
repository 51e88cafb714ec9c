/*
 * Keeps a two-dimensional array whose element type is chosen at run time by a kind number. Each
 * kind has its own place in a tuple of arrays, and allocation turns the number into the matching
 * tuple index. Elements lie row by row, and IndexOf gives the position only when kind, row and
 * column match the current allocation. One process-wide matrix is made under a lock and then
 * reused.
 */
#include "foundation/CValueMatrix.h"

#include <limits>
#include <new>

#include "foundation/CXLockManager.h"

namespace {

// count x size, or the largest value when that does not fit.
std::uint64_t SaturatedProduct(std::uint64_t count, std::uint64_t size) {
  // Dividing first detects an overflow without causing one; the saturated result then fails the
  // caller's size check.
  if (size != 0 && count > std::numeric_limits<std::uint64_t>::max() / size)
    return std::numeric_limits<std::uint64_t>::max();
  return count * size;
}

template <unsigned Kind, typename Arrays>
bool AllocateKind(Arrays& arrays, std::uint64_t count) {
  using Element = CValueMatrix::Element<Kind>;
  const std::uint64_t bytes = SaturatedProduct(count, sizeof(Element));
  if (bytes > std::numeric_limits<std::size_t>::max() / 2) return false;  // no allocator hands out that much
  try {
    // The trailing parentheses zero plain elements. An allocation failure becomes a false return,
    // so no exception leaves Allocate from here.
    std::get<Kind>(arrays).reset(new Element[static_cast<std::size_t>(count)]());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Tries every index of the tuple in turn, but only the one equal to kind allocates.
template <typename Arrays, std::size_t... Kinds>
bool AllocateByKind(Arrays& arrays, unsigned kind, std::uint64_t count, std::index_sequence<Kinds...>) {
  bool done = true;
  ((Kinds == kind ? (done = AllocateKind<Kinds>(arrays, count), 0) : 0), ...);
  return done;
}

CValueMatrix* processMatrix = nullptr;

}  // namespace

CValueMatrix::~CValueMatrix() = default;

void CValueMatrix::Reset() {
  rows_ = 0;
  columns_ = 0;
  inUse_ = 0;
}

std::int32_t CValueMatrix::Allocate(std::int32_t columns, std::int32_t rows, unsigned kind) {
  // The old contents go before the arguments are checked, so a failed call leaves an empty matrix
  // with sizes 0, not the former one.
  Free();
  Reset();
  if (columns < 0 || rows < 0) return 0;
  const std::uint64_t count = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows);
  if (kind < kKindCount && !AllocateByKind(arrays_, kind, count, std::make_index_sequence<kKindCount>())) return 0;
  inUse_ = 1;
  columns_ = columns;
  rows_ = rows;
  kind_ = kind;
  return 1;
}

void CValueMatrix::GetSize(std::int32_t& columns, std::int32_t& rows) const {
  columns = columns_;
  rows = rows_;
}

std::pair<std::int32_t, std::int32_t> CValueMatrix::GetSize() const { return {columns_, rows_}; }

// Drops the arrays but not the sizes, which is why Allocate calls Reset as well.
void CValueMatrix::Free() {
  std::apply([](auto&... array) { (array.reset(), ...); }, arrays_);
}

std::int64_t CValueMatrix::IndexOf(unsigned kind, std::int32_t row, std::int32_t column) const {
  if (kind != kind_ || row < 0 || column < 0 || row >= rows_ || column >= columns_) return -1;
  // With 5 columns, row 2 and column 3 give 3 + 2 * 5 = 13. The 64-bit product cannot overflow for
  // 32-bit sizes.
  return static_cast<std::int64_t>(column) + static_cast<std::int64_t>(row) * columns_;
}

// For kinds 7 and 8 this is the size of the block pointed to; AllocateKind uses sizeof(Element)
// for the array itself.
std::int32_t CValueMatrix::ElementSize(unsigned kind) {
  // A double takes 8 bytes like the pointers; kinds 7 and 8 point to blocks of 200 and 100.
  static constexpr std::int32_t kSizes[kKindCount] = {4, 8, 8, 4, 8, 1, 2, 200, 100};
  return kind < kKindCount ? kSizes[kind] : 0;
}

namespace vellamora {

// Null until CreateValueMatrix has run.
CValueMatrix* GetValueMatrix() { return processMatrix; }

CValueMatrix* CreateValueMatrix() {
  // Holding the lock over test and creation keeps two threads from each making a matrix. A
  // repeated call returns the same object with its sizes set to 0, so pointers obtained earlier
  // stay valid.
  XLockGuard lock(5);
  if (processMatrix == nullptr) processMatrix = new CValueMatrix;  // lives until the process ends
  processMatrix->Reset();
  return processMatrix;
}

}  // namespace vellamora
