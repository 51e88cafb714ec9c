#pragma once
// A two-dimensional matrix whose elements all have one of nine kinds, stored
// row by row (the element at row r, column c has the index c + r * columns).
//
//   kind  element                 kind  element
//   0     signed 32-bit integer   5     unsigned 8-bit value
//   1     double                  6     unsigned 16-bit value
//   2     pointer                 7     pointer
//   3     signed 32-bit integer   8     pointer
//   4     pointer
//
// Only the array of the current kind is ever allocated. Every access is
// checked: a position outside the matrix, or a kind other than the allocated
// one, reads 0 (or null) and writes nothing.
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

namespace vellamora {

// The element type of each kind.
template <unsigned Kind>
struct ValueMatrixElement;
template <>
struct ValueMatrixElement<0> {
  using type = std::int32_t;
};
template <>
struct ValueMatrixElement<1> {
  using type = double;
};
template <>
struct ValueMatrixElement<2> {
  using type = void*;
};
template <>
struct ValueMatrixElement<3> {
  using type = std::int32_t;
};
template <>
struct ValueMatrixElement<4> {
  using type = void*;
};
template <>
struct ValueMatrixElement<5> {
  using type = std::uint8_t;
};
template <>
struct ValueMatrixElement<6> {
  using type = std::uint16_t;
};
template <>
struct ValueMatrixElement<7> {
  using type = void*;
};
template <>
struct ValueMatrixElement<8> {
  using type = void*;
};

}  // namespace vellamora

class CValueMatrix {
 public:
  static constexpr unsigned kKindCount = 9;
  template <unsigned Kind>
  using Element = typename vellamora::ValueMatrixElement<Kind>::type;

  // No arrays, kind 0, nothing in use.
  CValueMatrix() = default;
  ~CValueMatrix();
  CValueMatrix(const CValueMatrix&) = delete;
  CValueMatrix& operator=(const CValueMatrix&) = delete;

  // Rows, columns and the in-use flag to 0; the kind and the arrays stay.
  void Reset();
  // A new zero-filled array of columns x rows elements of the kind (a kind
  // above 8 allocates nothing but is kept all the same); the array of an
  // earlier Allocate is released first. 1 when done. 0, with nothing in use,
  // for negative sizes or when the array cannot be had (the byte count
  // saturates on overflow, so a huge matrix fails here instead of wrapping).
  std::int32_t Allocate(std::int32_t columns, std::int32_t rows, unsigned kind);
  void GetSize(std::int32_t& columns, std::int32_t& rows) const;
  std::pair<std::int32_t, std::int32_t> GetSize() const;  // columns first
  // Releases the array of the current kind; a kind above 8 releases nothing.
  // Later reads give 0 until the next Allocate.
  void Free();

  // One setter and one getter per kind: SetValue<1>(row, column, 2.5).
  // The setter gives false when the position is outside the matrix or the
  // matrix holds another kind.
  template <unsigned Kind>
  bool SetValue(std::int32_t row, std::int32_t column, Element<Kind> value) {
    Element<Kind>* array = std::get<Kind>(arrays_).get();
    const std::int64_t index = IndexOf(Kind, row, column);
    if (array == nullptr || index < 0) return false;
    array[index] = value;
    return true;
  }
  template <unsigned Kind>
  Element<Kind> GetValue(std::int32_t row, std::int32_t column) const {
    const Element<Kind>* array = std::get<Kind>(arrays_).get();
    const std::int64_t index = IndexOf(Kind, row, column);
    return array == nullptr || index < 0 ? Element<Kind>{} : array[index];
  }

  // The bytes an element of the kind takes (for kinds 7 and 8 the size of
  // the block their pointers stand for); 0 for any other kind.
  static std::int32_t ElementSize(unsigned kind);

  std::int32_t InUse() const { return inUse_; }
  unsigned Kind() const { return kind_; }

 private:
  template <unsigned Kind>
  using Array = std::unique_ptr<Element<Kind>[]>;
  template <std::size_t... Kinds>
  static auto MakeArrays(std::index_sequence<Kinds...>) -> std::tuple<Array<Kinds>...>;

  // The element's index, or -1 when the position is outside the matrix or
  // the kind is not the allocated one.
  std::int64_t IndexOf(unsigned kind, std::int32_t row, std::int32_t column) const;

  decltype(MakeArrays(std::make_index_sequence<kKindCount>())) arrays_;
  std::int32_t inUse_ = 0;
  std::int32_t columns_ = 0;
  std::int32_t rows_ = 0;
  unsigned kind_ = 0;
};

namespace vellamora {

// The process's matrix, made empty by the start-up; null before it.
CValueMatrix* GetValueMatrix();
// Makes the process's matrix once, under the lock of kind 5, and resets it.
CValueMatrix* CreateValueMatrix();

}  // namespace vellamora
