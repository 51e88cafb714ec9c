#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "foundation/ApplicationThreads.h"
#include "foundation/CValueMatrix.h"

namespace {

// Writes distinct values at every position of a freshly allocated matrix of
// the kind and reads them all back, so a wrong stride or a narrowed element
// shows up as a value that changed or landed in another cell.
template <unsigned Kind>
void RoundTripEveryCell(std::int32_t columns, std::int32_t rows) {
  SCOPED_TRACE(testing::Message() << "kind " << Kind << ", " << columns << " x " << rows);
  using Element = CValueMatrix::Element<Kind>;
  CValueMatrix matrix;
  ASSERT_EQ(matrix.Allocate(columns, rows, Kind), 1);
  EXPECT_EQ(matrix.Kind(), Kind);
  static char anchor[4096];
  const auto valueAt = [&](std::int32_t r, std::int32_t c) -> Element {
    const std::int64_t n = c + static_cast<std::int64_t>(r) * columns;
    if constexpr (std::is_pointer_v<Element>)
      return anchor + n;
    else if constexpr (std::is_floating_point_v<Element>)
      return static_cast<Element>(n) + 0.25;
    else
      return static_cast<Element>(std::numeric_limits<Element>::max() - n);  // uses the element's top bits
  };
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < columns; ++c) {
      EXPECT_EQ(matrix.GetValue<Kind>(r, c), Element{}) << "a new matrix is zero-filled";
      ASSERT_TRUE(matrix.SetValue<Kind>(r, c, valueAt(r, c)));
    }
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < columns; ++c) EXPECT_EQ(matrix.GetValue<Kind>(r, c), valueAt(r, c)) << r << "," << c;
}

}  // namespace

TEST(ValueMatrix, EveryKindKeepsEveryCellApart) {
  RoundTripEveryCell<0>(3, 5);
  RoundTripEveryCell<1>(4, 2);
  RoundTripEveryCell<2>(2, 3);
  RoundTripEveryCell<3>(1, 7);
  RoundTripEveryCell<4>(5, 1);
  RoundTripEveryCell<5>(7, 3);
  RoundTripEveryCell<6>(3, 4);
  RoundTripEveryCell<7>(2, 2);
  RoundTripEveryCell<8>(6, 2);
}

TEST(ValueMatrix, ElementsAreStoredRowByRow) {
  CValueMatrix matrix;
  ASSERT_EQ(matrix.Allocate(3, 2, 5), 1);  // 3 columns, 2 rows of bytes
  matrix.SetValue<5>(1, 0, 0xAB);
  // Row 1, column 0 is element 3: the same cell as seen through its coordinates only.
  EXPECT_EQ(matrix.GetValue<5>(1, 0), 0xAB);
  EXPECT_EQ(matrix.GetValue<5>(0, 2), 0);
  EXPECT_EQ(matrix.GetValue<5>(0, 1), 0);
  const auto [columns, rows] = matrix.GetSize();
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(rows, 2);
  std::int32_t c = -1, r = -1;
  matrix.GetSize(c, r);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 2);
}

TEST(ValueMatrix, AccessOutsideTheMatrixOrOfAnotherKindChangesNothing) {
  CValueMatrix matrix;
  ASSERT_EQ(matrix.Allocate(4, 3, 0), 1);
  for (std::int32_t r = 0; r < 3; ++r)
    for (std::int32_t c = 0; c < 4; ++c) matrix.SetValue<0>(r, c, 7);
  const struct {
    std::int32_t row, column;
  } outside[] = {{3, 0},
                 {0, 4},
                 {-1, 0},
                 {0, -1},
                 {2, 4},
                 {std::numeric_limits<std::int32_t>::max(), 0},
                 {0, std::numeric_limits<std::int32_t>::min()}};
  for (const auto& p : outside) {
    SCOPED_TRACE(testing::Message() << p.row << "," << p.column);
    EXPECT_FALSE(matrix.SetValue<0>(p.row, p.column, 99));
    EXPECT_EQ(matrix.GetValue<0>(p.row, p.column), 0);
  }
  // Kind 3 has the same element type as kind 0 but is not the allocated kind.
  EXPECT_FALSE(matrix.SetValue<3>(0, 0, 99));
  EXPECT_EQ(matrix.GetValue<3>(0, 0), 0);
  EXPECT_FALSE(matrix.SetValue<1>(0, 0, 1.5));
  for (std::int32_t r = 0; r < 3; ++r)
    for (std::int32_t c = 0; c < 4; ++c) EXPECT_EQ(matrix.GetValue<0>(r, c), 7) << r << "," << c;
}

TEST(ValueMatrix, AllocateResetAndFreeFollowTheirStates) {
  const struct {
    const char* name;
    std::int32_t columns, rows;
    unsigned kind;
    std::int32_t result, inUse, keptColumns, keptRows;
    unsigned keptKind;
  } cases[] = {
      {"empty matrix", 0, 0, 1, 1, 1, 0, 0, 1},
      {"one column", 1, 9, 6, 1, 1, 1, 9, 6},
      {"kind above 8 allocates nothing but is kept", 4, 4, 9, 1, 1, 4, 4, 9},
      {"negative columns", -1, 4, 0, 0, 0, 0, 0, 0},
      {"negative rows", 4, -2, 0, 0, 0, 0, 0, 0},
      {"bytes past any address space", std::numeric_limits<std::int32_t>::max(),
       std::numeric_limits<std::int32_t>::max(), 1, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CValueMatrix matrix;
    EXPECT_EQ(matrix.Allocate(c.columns, c.rows, c.kind), c.result);
    EXPECT_EQ(matrix.InUse(), c.inUse);
    EXPECT_EQ(matrix.GetSize(), std::make_pair(c.keptColumns, c.keptRows));
    EXPECT_EQ(matrix.Kind(), c.keptKind);
  }

  CValueMatrix matrix;
  ASSERT_EQ(matrix.Allocate(2, 2, 1), 1);
  matrix.SetValue<1>(1, 1, 3.5);
  // Reset keeps the kind and the array but nothing is inside the matrix any more.
  matrix.Reset();
  EXPECT_EQ(matrix.InUse(), 0);
  EXPECT_EQ(matrix.GetSize(), std::make_pair(0, 0));
  EXPECT_EQ(matrix.Kind(), 1u);
  EXPECT_EQ(matrix.GetValue<1>(1, 1), 0.0);
  // Allocating again without Free releases the earlier array and starts clean.
  ASSERT_EQ(matrix.Allocate(2, 2, 1), 1);
  EXPECT_EQ(matrix.GetValue<1>(1, 1), 0.0);
  matrix.SetValue<1>(0, 1, 1.25);
  matrix.Free();
  EXPECT_EQ(matrix.GetValue<1>(0, 1), 0.0) << "nothing is read from a released array";
  EXPECT_FALSE(matrix.SetValue<1>(0, 1, 2.0));
  ASSERT_EQ(matrix.Allocate(3, 1, 8), 1);  // another kind after Free
  EXPECT_TRUE(matrix.SetValue<8>(0, 2, &matrix));
  EXPECT_EQ(matrix.GetValue<8>(0, 2), &matrix);
}

TEST(ValueMatrix, ElementSizeOfEveryKind) {
  const struct {
    unsigned kind;
    std::int32_t size;
  } cases[] = {{0, 4}, {1, 8}, {2, 8}, {3, 4}, {4, 8}, {5, 1}, {6, 2}, {7, 200}, {8, 100}, {9, 0}, {1000, 0}};
  for (const auto& c : cases) EXPECT_EQ(CValueMatrix::ElementSize(c.kind), c.size) << "kind " << c.kind;
  // Each stored element takes no more room than the size given for its kind.
  EXPECT_LE(sizeof(CValueMatrix::Element<1>), static_cast<std::size_t>(CValueMatrix::ElementSize(1)));
  EXPECT_LE(sizeof(CValueMatrix::Element<6>), static_cast<std::size_t>(CValueMatrix::ElementSize(6)));
}

TEST(ValueMatrix, StartUpMakesOneEmptyMatrixForTheProcess) {
  vellamora::StartFoundationRuntime();
  CValueMatrix* matrix = vellamora::GetValueMatrix();
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(matrix->InUse(), 0);
  EXPECT_EQ(matrix->GetSize(), std::make_pair(0, 0));
  EXPECT_EQ(matrix->Kind(), 0u);
  EXPECT_EQ(vellamora::CreateValueMatrix(), matrix) << "a second start keeps the one matrix";
}
