// The grid without its window: rows and cells, limits, the row block's
// fallback chain, geometry, scrolling, hit tests, keys, sorting and editing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <cwchar>
#include <string>
#include <tuple>
#include <vector>

#include "datasource/DataGridState.h"
#include "datasource/GridRowBlock.h"
#include "support/TestHome.h"

namespace vellamora::test {
namespace {

// Header line 16, cell line 15: H 16, R 15, P 14.
class FixedLines : public GridMeasurer {
 public:
  // Only a font height of -13 counts as the header's, so a cell font of another size still
  // measures 15 and the expected coordinates hold.
  std::int32_t LineHeight(const GridFont& font) override { return font.height == -13 ? 16 : 15; }
};

int ByText(const wchar_t* a, const wchar_t* b, std::int32_t) { return std::wcscmp(a, b); }

// Three columns, each 50 wide, over a client area of 200 by 100 unless a test says otherwise. Row
// r holds "r" and its number in column 0 and 1000 - r in column 1; column 2 stays as a new row
// leaves it. The notify function captures this, so a Grid must not be copied or moved.
struct Grid {
  FixedLines lines;
  DataGridState state{lines, 3};
  std::vector<GridNotification> sent;
  explicit Grid(int rows = 0, int width = 200, int height = 100) {
    state.SetNotify([this](GridNotification code) { sent.push_back(code); });
    for (int c = 0; c < 3; ++c) state.SetColumn(c, L"C" + std::to_wstring(c), 50, kGridAlignLeft);
    for (int r = 0; r < rows; ++r) {
      state.AddRow(L"r" + std::to_wstring(r), 0);
      state.SetCellText(r, 1, std::to_wstring(1000 - r), 0, 0);
    }
    state.SetClientSize(width, height);
    state.UpdateScrollBars();
    // Filling the grid notifies as well; a test sees only what its own steps send.
    sent.clear();
  }
  std::wstring Text(int r, int c) const { return state.CellText(r, c); }
};

class GridTest : public ::testing::Test {
 protected:
  // The fallback level and the failure function are shared by all grids of the process, so each
  // test starts from level 0 and leaves no failure function behind.
  void SetUp() override { ResetGridFallbackLevel(); }
  void TearDown() override {
    SetGridAllocationFailure(nullptr);
    ResetGridFallbackLevel();
  }
};

TEST_F(GridTest, NewGridHasSpaceTitlesAndNoRows) {
  FixedLines lines;
  DataGridState state(lines, 4);
  EXPECT_EQ(state.Column(3).title, L" ");
  EXPECT_EQ(state.Column(3).width, 50);
  EXPECT_EQ(state.RowCount(), 0);
  EXPECT_EQ(state.CurrentRow(), -1);
  EXPECT_EQ(state.HeaderHeight(), 16);
  // A column count above the limit is cut down to it, not refused.
  DataGridState wide(lines, 5000);
  EXPECT_EQ(wide.ColumnCount(), kGridMaxColumns);
}

TEST_F(GridTest, CellTextsStoreEmptyAsSpaceAndCutOnRead) {
  Grid g(1);
  EXPECT_EQ(g.Text(0, 2), L" ");
  g.state.AddRow(L"", 7);
  EXPECT_EQ(g.Text(1, 0), L"");  // the first cell keeps an empty text
  EXPECT_TRUE(g.state.SetCellText(1, 1, L"", 1, 1));
  EXPECT_EQ(g.Text(1, 1), L" ");
  std::wstring out = L"junk";
  // The size counts the terminating null: 2 leaves room for one character of "r0".
  EXPECT_TRUE(g.state.GetCellText(0, 0, out, 2));
  EXPECT_EQ(out, L"r");
  // A failed read empties the output, so no older text is left in it.
  EXPECT_FALSE(g.state.GetCellText(5, 0, out, 10));
  EXPECT_EQ(out, L"");
  EXPECT_FALSE(g.state.SetCellText(0, 3, L"x", 0, 0));
  EXPECT_FALSE(g.state.SetColumn(3, L"x", 1, 0));
  // Titles are cut to 1023 characters, as the editor's text is in a later test.
  g.state.SetColumn(0, std::wstring(2000, L't'), 60, kGridAlignRight);
  EXPECT_EQ(g.state.Column(0).title.size(), 1023u);
}

// Cells rewritten longer and shorter, through both ways of storing a text,
// rows added and deleted: every cell reads what was last stored in it, also
// after the grid has moved its texts into a fresh store.
TEST_F(GridTest, CellsKeepTheirTextsThroughRewritesDeletesAndCompaction) {
  FixedLines lines;
  DataGridState state(lines, 4);
  // The expected texts, row by row, changed in step with the grid.
  std::vector<std::vector<std::wstring>> model;
  std::mt19937 random(7);
  auto text = [&] {
    // About a third of the texts run up to 299 characters and the others up to 11, length 0
    // included, so that a cell often outgrows its old place or leaves much of it free.
    const std::size_t length = random() % 3 == 0 ? random() % 300 : random() % 12;
    std::wstring t(length, L'a');
    for (wchar_t& ch : t) ch = static_cast<wchar_t>(L'А' + random() % 32);
    return t;
  };
  // ASSERT returns from this lambda only; the step in the message tells which comparison failed,
  // with -1 for the one after the loop.
  auto check = [&](int step) {
    ASSERT_EQ(state.RowCount(), static_cast<std::int32_t>(model.size())) << step;
    for (std::size_t r = 0; r < model.size(); ++r)
      for (std::size_t c = 0; c < 4; ++c)
        ASSERT_EQ(state.CellText(static_cast<int>(r), static_cast<int>(c)), model[r][c])
            << step << " " << r << "," << c;
  };
  for (int step = 0; step < 60000; ++step) {
    const unsigned what = random() % 100;
    // Of 100 steps about 3 add a row, 2 delete one and 95 rewrite a cell, so the grid gains about
    // 600 rows over the run. Below five rows a step adds one, so there is always a row to delete
    // or rewrite.
    if (what < 3 || model.size() < 5) {
      const std::wstring first = text();
      ASSERT_TRUE(state.AddRow(first, 0));
      // The first cell keeps the text as given, even an empty one; the other three start as a
      // space.
      model.push_back({first, L" ", L" ", L" "});
    } else if (what < 5) {
      const std::size_t r = random() % model.size();
      ASSERT_TRUE(state.DeleteRow(static_cast<int>(r)));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(r));
    } else {
      const int r = static_cast<int>(random() % model.size()), c = static_cast<int>(random() % 4);
      const std::wstring t = text();
      // Odd numbers store through SetCellText, even ones through SetCellInfo; both must follow the
      // same rules.
      if (what % 2) {
        ASSERT_TRUE(state.SetCellText(r, c, t, 0, 0));
      } else {
        DataGridCellInfo info;
        info.kind = DataGridCellInfo::kText;
        info.row = r;
        info.column = c;
        info.text = t;
        state.SetCellInfo(info);
      }
      // Rewritten with an empty text, a cell reads as a space, in column 0 too, unlike the text a
      // new row was given there.
      model[r][c] = t.empty() ? L" " : t;
    }
    // Comparing every cell is slow, so it is done once in 5000 steps, the first step included.
    if (step % 5000 == 0) check(step);
  }
  check(-1);
  // What the store holds stays near what the cells use, however often they were rewritten.
  std::size_t used = 0;
  for (const auto& row : model)
    for (const auto& cell : row) used += cell.size() + 1;
  // Up to twice the used size plus 262144 is allowed, which leaves room for replaced texts that
  // have not been cleared out yet.
  EXPECT_LT(state.TextStore().Capacity(), 2 * used + (std::size_t{1} << 18)) << used;
  state.ClearRows();
  EXPECT_EQ(state.TextStore().Capacity(), 0u);
}

// One cell rewritten many times, each text longer than the one before
// until it starts short again: the grid's memory stays bounded.
TEST_F(GridTest, ACellRewrittenLongerAndLongerTakesBoundedMemory) {
  Grid g(3);
  // The length climbs from 1 to 200 and starts again, a thousand times over. That writes about 20
  // million characters in all, far above the limit of 1048576 checked below.
  for (int i = 0; i < 200000; ++i) ASSERT_TRUE(g.state.SetCellText(1, 2, std::wstring(1 + i % 200, L'x'), 0, 0));
  EXPECT_EQ(g.Text(1, 2), std::wstring(1 + 199999 % 200, L'x'));
  // A neighbouring cell that was never rewritten must come through the moves unchanged.
  EXPECT_EQ(g.Text(1, 0), L"r1");
  EXPECT_LT(g.state.TextStore().Capacity(), std::size_t{1} << 20);
}

TEST_F(GridTest, LocksAreStoredOnlyWhileEditableExceptThroughCellInfo) {
  Grid g(1);
  g.state.editable = false;
  // The text is stored, but the lock given as the last argument is dropped while the grid is not
  // editable.
  g.state.SetCellText(0, 0, L"a", 0, 1);
  EXPECT_EQ(g.state.Row(0).locks[0], 0);
  DataGridCellInfo info;
  info.kind = DataGridCellInfo::kLock;
  // Row and column are left at their defaults, which name the first cell.
  info.locked = 1;
  g.state.SetCellInfo(info);
  EXPECT_EQ(g.state.Row(0).locks[0], 1);
  info.kind = DataGridCellInfo::kRowColour;
  info.rowColour = 0x123456;
  g.state.SetCellInfo(info);
  DataGridCellInfo back;
  back.kind = DataGridCellInfo::kRowColour;
  g.state.GetCellInfo(back);
  EXPECT_EQ(back.rowColour, 0x123456u);
}

TEST_F(GridTest, RowsNotifyAndDeleteAlwaysNotifies) {
  Grid g(3);
  // Makes a cell current without a notification, so the list below holds the deletions alone.
  g.state.SelectCell(1, 1);
  EXPECT_TRUE(g.state.DeleteRow(0));
  // There is no row 7: the call fails and still sends kGridRowDeleted, hence two of them.
  EXPECT_FALSE(g.state.DeleteRow(7));
  EXPECT_EQ(g.sent, (std::vector<GridNotification>{kGridRowDeleted, kGridRowDeleted}));
  EXPECT_EQ(g.state.RowCount(), 2);
  EXPECT_EQ(g.Text(0, 0), L"r1");
  // Deleting a row leaves no cell current, even when the current row was another one.
  EXPECT_EQ(g.state.CurrentRow(), -1);
  g.state.ClearRows();
  EXPECT_EQ(g.state.RowCount(), 0);
  EXPECT_TRUE(g.state.AddRow(L"again", 0));
}

TEST_F(GridTest, RowLimitRefusesWithoutNotification) {
  FixedLines lines;
  DataGridState state(lines, 1);
  int added = 0;
  state.SetNotify([&](GridNotification) { ++added; });
  for (int r = 0; r < kGridMaxRows; ++r) ASSERT_TRUE(state.AddRow(L"x", 0));
  EXPECT_FALSE(state.AddRow(L"x", 0));
  // The count equals the limit, so the refused row has sent nothing.
  EXPECT_EQ(added, kGridMaxRows);
  EXPECT_EQ(state.RowCount(), kGridMaxRows);
}

// The fallback chain: which levels fail, where the block ends, level after.
TEST_F(GridTest, RowBlockFallsBackLevelByLevel) {
  struct Case {
    std::vector<int> failing;
    std::int32_t holder;
    std::int32_t level;
  };
  const Case cases[] = {
      {{}, kGridHeapRuntime, 0},
      {{0}, kGridHeapProcess, 1},
      {{0, 1}, kGridHeapPrivate, 2},
  };
  for (const Case& c : cases) {
    // The level stays where the case before left it, so each case has to start over.
    ResetGridFallbackLevel();
    SetGridAllocationFailure(
        [&](std::int32_t level) { return std::find(c.failing.begin(), c.failing.end(), level) != c.failing.end(); });
    GridRowBlockOwner owner;
    // A null block asks for a new one; the owner records which heap it came from.
    auto* block = static_cast<int*>(ReallocGridRows(owner, nullptr, 4 * sizeof(int)));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4; ++i) block[i] = i + 1;
    // Large enough to make the block grow well past its first size. The four numbers must survive,
    // whichever heap holds the block.
    block = static_cast<int*>(ReallocGridRows(owner, block, 100000 * sizeof(int)));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(owner.holder, c.holder);
    EXPECT_EQ(GridFallbackLevel(), c.level);
    EXPECT_EQ(block[3], 4);
    EXPECT_EQ(block[99999], 0);  // the new part is zeroed
    // Shrinking keeps the part that remains, and size 0 below gives the block back and returns
    // null. Neither moves the level.
    block = static_cast<int*>(ReallocGridRows(owner, block, 2 * sizeof(int)));
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(ReallocGridRows(owner, block, 0), nullptr);
    EXPECT_EQ(GridFallbackLevel(), c.level);
  }
}

TEST_F(GridTest, LevelStaysRaisedAndMovesABlockHeldBelow) {
  GridRowBlockOwner first;
  void* a = ReallocGridRows(first, nullptr, 64);
  SetGridAllocationFailure([](std::int32_t level) { return level == 0; });
  GridRowBlockOwner second;
  // The run-time heap refuses this block, which raises the level to 1 for every later request.
  void* b = ReallocGridRows(second, nullptr, 64);
  // The heap has room again from here on, yet the level does not go back down.
  SetGridAllocationFailure(nullptr);
  EXPECT_EQ(GridFallbackLevel(), 1);
  a = ReallocGridRows(first, a, 128);  // held by level 0, moved to level 1
  EXPECT_EQ(first.holder, kGridHeapProcess);
  // Each block is released through its own owner, which knows the heap that holds it.
  ReleaseGridRows(first, a);
  ReleaseGridRows(second, b);
}

// A grid's first block comes from the C run-time heap whatever level the
// chain has reached; its next growth goes through the chain from that level.
// A grid emptied of its rows starts again with a first block.
TEST_F(GridTest, AGridsFirstRowBlockComesFromTheRuntimeHeap) {
  // Another grid's growth meets a run-time heap that has no room.
  Grid raised(1);
  SetGridAllocationFailure([](std::int32_t level) { return level == kGridHeapRuntime; });
  // This grid has a row already, so adding one is a growth and goes through the chain, unlike a
  // first block.
  ASSERT_TRUE(raised.state.AddRow(L"raised", 0));
  ASSERT_EQ(GridFallbackLevel(), kGridHeapProcess);
  SetGridAllocationFailure(nullptr);

  Grid g(0);
  // The level stands at 1 by now, and still the first block is taken from the run-time heap.
  ASSERT_TRUE(g.state.AddRow(L"first", 0));
  EXPECT_EQ(g.state.RowBlockHolder(), kGridHeapRuntime);
  EXPECT_EQ(GridFallbackLevel(), kGridHeapProcess);
  // The second row makes the block grow, and the chain, starting at level 1, moves it to the
  // process heap with its first row intact.
  ASSERT_TRUE(g.state.AddRow(L"second", 0));
  EXPECT_EQ(g.state.RowBlockHolder(), kGridHeapProcess);
  EXPECT_EQ(g.Text(0, 0), L"first");
  EXPECT_EQ(g.Text(1, 0), L"second");
  // Deleting the last row one by one empties the grid, so the next row counts as a first block
  // again.
  ASSERT_TRUE(g.state.DeleteRow(1));
  ASSERT_TRUE(g.state.DeleteRow(0));
  ASSERT_TRUE(g.state.AddRow(L"again", 0));
  EXPECT_EQ(g.state.RowBlockHolder(), kGridHeapRuntime);

  // Without the run-time heap the first row is refused and the level stays.
  SetGridAllocationFailure([](std::int32_t level) { return level == kGridHeapRuntime; });
  Grid refused(0);
  // A first block has no fallback: one refusal and the row is not added.
  EXPECT_FALSE(refused.state.AddRow(L"none", 0));
  EXPECT_EQ(refused.state.RowCount(), 0);
  EXPECT_EQ(GridFallbackLevel(), kGridHeapProcess);
}

TEST_F(GridTest, FailedAllocationKeepsTheRowsAndRefusesTheRow) {
  Grid g(2);
  // Set after the grid was filled, so that two rows are there to be kept. Refusing each level from
  // 0 up leaves the chain nowhere to go.
  SetGridAllocationFailure([](std::int32_t level) { return level >= 0; });
  EXPECT_FALSE(g.state.AddRow(L"lost", 0));
  EXPECT_EQ(GridFallbackLevel(), kGridHeapExhausted);
  EXPECT_TRUE(g.sent.empty());
  EXPECT_EQ(g.state.RowCount(), 2);
  EXPECT_EQ(g.Text(1, 0), L"r1");
  // Deleting still works: a block that cannot shrink is kept.
  EXPECT_TRUE(g.state.DeleteRow(0));
  EXPECT_EQ(g.Text(0, 0), L"r1");
}

// A new row's own arrays: a failed attempt is tried again, and a row that an
// attempt made is kept; only when every attempt fails is the row refused,
// carrying the allocator's words for the window's "Memory error" box. The
// grid itself shows no box.
TEST_F(GridTest, ARowWhoseArraysComeOnALaterAttemptIsKept) {
  struct Case {
    int failures;
    bool added;
    bool failure;
  };
  // One and nineteen failures still end in a row; twenty use up the attempts, and the row is
  // refused.
  for (const Case c : {Case{1, true, false}, Case{19, true, false}, Case{20, false, true}}) {
    TestHome home;
    Grid g(2);
    int failed = 0;
    // The count goes up only for requests for a row's arrays, since the first test stops the
    // others. With 19 failures the twentieth request is let through.
    SetGridAllocationFailure([&](std::int32_t level) { return level == kGridRowArrays && failed++ < c.failures; });
    const GridRowAdded added = g.state.AddRow(L"third", 0);
    EXPECT_EQ(added.added, c.added) << c.failures;
    EXPECT_EQ(g.state.RowCount(), c.added ? 3 : 2);
    EXPECT_EQ(g.sent.size(), c.added ? 1u : 0u);
    // TestHome records message boxes, and none may come from the grid.
    EXPECT_EQ(home.Notifications().Count(), 0u);
    // Asserted, because the message is read from the optional right after.
    ASSERT_EQ(added.memoryFailure.has_value(), c.failure) << c.failures;
    if (c.failure) {
      EXPECT_EQ(added.memoryFailure->Message(), L"std::bad_alloc");
    }
    SetGridAllocationFailure(nullptr);
    // The grid must go on working after a refusal, with the new row directly behind the last one
    // kept.
    EXPECT_TRUE(g.state.AddRow(L"fourth", 0));
    EXPECT_EQ(g.Text(g.state.RowCount() - 1, 0), L"fourth");
  }
}

TEST_F(GridTest, GeometryFollowsTheFontsAndSwitches) {
  Grid g(10);
  // Rows are 15 high and share a border line, so each starts 14 below the one before.
  EXPECT_EQ(g.state.RowPitch(), 14);
  // Row 2 starts 2 * 14 = 28 below row 0, and column 1 starts at 50. The cell takes in its border
  // lines, and the editor's rectangle below lies inside them.
  EXPECT_EQ(g.state.CellRect(2, 1), (GridRect{49, 16 - 1 + 28, 101, 15 + 28 + 15}));
  EXPECT_EQ(g.state.EditorRect(2, 1), (GridRect{50, 16 + 28, 99, 16 + 28 + 13}));
  EXPECT_EQ(g.state.ContentWidth(), 150);
  // The header's 16 and ten rows of 14 make 156, the maximum the vertical bar takes in the next
  // test.
  EXPECT_EQ(g.state.ContentHeight(), 16 + 140);
  g.state.headerButtons = false;
  // Without header buttons the header is drawn 18 high, but presses count as header presses in the
  // first 16 only.
  EXPECT_EQ(g.state.HeaderHeight(), 18);
  EXPECT_EQ(g.state.HeaderHitHeight(), 16);
  g.state.SetCellFont(GridFont{L"Arial", -20, 700});
  EXPECT_EQ(g.state.RowHeight(), 15);
}

TEST_F(GridTest, ScrollBarsAppearWhenContentOutgrowsTheClient) {
  // The content is 150 by 156: its width fits into 200, its height does not fit into 100.
  Grid g(10, 200, 100);
  EXPECT_FALSE(g.state.HorizontalBar().shown);
  EXPECT_TRUE(g.state.VerticalBar().shown);
  EXPECT_EQ(g.state.VerticalBar().maximum, 156);
  // The columns' 150 outgrow a width of 100 without any rows. The header's 16 are higher than the
  // client's 10, but no vertical bar is shown.
  Grid empty(0, 100, 10);
  EXPECT_TRUE(empty.state.HorizontalBar().shown);
  EXPECT_FALSE(empty.state.VerticalBar().shown);
}

TEST_F(GridTest, ScrollCodesMovePositions) {
  struct Case {
    GridScroll code;
    std::int32_t track;
    std::int32_t start;
    std::int32_t expected;
  };
  // Client height 100: a page is (100 / 14 - 2) * 14 = 70; the range ends at 2816 - 100 + 1.
  const Case cases[] = {
      // clang-format off
      {GridScroll::LineForward, 0, 0, 14},  {GridScroll::LineBack, 0, 28, 14},
      {GridScroll::PageForward, 0, 0, 70},  {GridScroll::PageBack, 0, 98, 28},
      {GridScroll::LineBack, 0, 0, 0},      {GridScroll::ThumbTrack, 33, 0, 28},
      {GridScroll::PageForward, 0, 2702, 2717}, {GridScroll::Other, 0, 42, 42},
      // clang-format on
  };
  for (const Case& c : cases) {
    Grid g(200, 200, 100);
    // Tracking rounds down to whole rows, as 33 becomes 28 in the cases, so each start has to be a
    // multiple of 14.
    g.state.VerticalScroll(GridScroll::ThumbTrack, c.start);
    ASSERT_EQ(g.state.VScroll(), c.start);
    g.state.VerticalScroll(c.code, c.track);
    EXPECT_EQ(g.state.VScroll(), c.expected) << static_cast<int>(c.code) << " from " << c.start;
  }
  Grid g(5, 100, 100);
  g.state.HorizontalScroll(GridScroll::PageForward);
  // A horizontal page moves 10, not a column or the client's width.
  EXPECT_EQ(g.state.HScroll(), 10);
  g.state.HorizontalScroll(GridScroll::ThumbTrack, 500);
  EXPECT_EQ(g.state.HScroll(), 50);  // 150 - 101 + 1
}

TEST_F(GridTest, WheelScrollsOnePageWhateverItsDelta) {
  for (int delta : {-1, -120, -720}) {
    Grid g(200, 200, 100);
    // Only the sign of the delta counts: negative goes one page of 70 down, positive one page up.
    g.state.Wheel(delta);
    EXPECT_EQ(g.state.VScroll(), 70);
  }
  Grid g(200, 200, 100);
  g.state.Wheel(-120);
  // Three notches' worth still goes back a single page, which ends exactly at the top.
  g.state.Wheel(360);
  EXPECT_EQ(g.state.VScroll(), 0);
}

TEST_F(GridTest, ClickMakesACellCurrentAndBordersBelongToTheFirst) {
  struct Case {
    std::int32_t x, y, row, column;
  };
  // The last two cases miss the cells: the columns end at 150, and five rows end at about 86. A
  // miss leaves no current cell and sends nothing.
  const Case cases[] = {
      {10, 20, 0, 0},    {10, 29, 0, 0},                       // y 29 is row 0's bottom line, shared with row 1
      {10, 30, 1, 0},    {49, 20, 0, 0},                       // x 49..50 are shared by columns 0 and 1
      {51, 20, 0, 1},    {149, 40, 1, 2},   {10, 15, -1, -1},  // still the header: a header press, no cell
      {160, 20, -1, -1}, {10, 500, -1, -1},
  };
  for (const Case& c : cases) {
    Grid g(5);
    g.state.LeftDown(c.x, c.y);
    EXPECT_EQ(g.state.CurrentRow(), c.row) << c.x << "," << c.y;
    EXPECT_EQ(g.state.CurrentColumn(), c.column) << c.x << "," << c.y;
    EXPECT_EQ(g.sent.size(), c.row >= 0 ? 1u : 0u);
    if (c.row >= 0) {
      EXPECT_EQ(g.state.Row(c.row).selected, 1);
    }
  }
}

TEST_F(GridTest, ClickAfterScrollingHitsTheShownRow) {
  Grid g(50, 200, 100);
  g.state.VerticalScroll(GridScroll::ThumbTrack, 140);  // ten rows up
  // The offset of 140 is ten rows of 14, so the point that showed row 0 now shows row 10.
  g.state.LeftDown(10, 20);
  EXPECT_EQ(g.state.CurrentRow(), 10);
}

TEST_F(GridTest, DraggingABorderResizesTheColumn) {
  struct Case {
    std::int32_t to;
    std::int32_t width;
  };
  // The width is the pointer's x less the column's left edge at 50: 80 gives 30 and 50 gives 0. A
  // pointer left of that edge, at 45, gives 2, while 2001 and -5 leave the old width.
  const Case cases[] = {{80, 30}, {50, 0}, {45, 2}, {2001, 50}, {-5, 50}};
  for (const Case& c : cases) {
    Grid g(2);
    g.state.LeftDown(101, 5);  // column 1's right border
    EXPECT_TRUE(g.state.Resizing());
    g.state.MouseMove(c.to, 5, true);
    EXPECT_EQ(g.state.Column(1).width, c.width) << c.to;
    g.state.LeftUp(c.to, 5);
    // The release is notified even in the cases where the width did not change.
    EXPECT_EQ(g.sent, std::vector<GridNotification>{kGridColumnResized});
  }
  Grid off(2);
  // With resizing off the border press still ends in kGridColumnResized, but the width stays and
  // no cell becomes current.
  off.state.columnResizing = false;
  off.state.LeftDown(101, 5);
  off.state.MouseMove(80, 5, true);
  off.state.LeftUp(80, 5);
  EXPECT_EQ(off.state.Column(1).width, 50);
  EXPECT_EQ(off.state.CurrentRow(), -1);
  EXPECT_EQ(off.sent, std::vector<GridNotification>{kGridColumnResized});
}

TEST_F(GridTest, HeaderClickSortsAndTheSelectionFollows) {
  Grid g(6);
  g.state.SetCompareFunction(ByText);
  g.state.LeftDown(10, 20 + 14 * 2);  // row 2, "998"
  g.sent.clear();
  // The press only marks the column; sorting waits for the release.
  g.state.LeftDown(60, 5);  // header of column 1
  EXPECT_TRUE(g.state.Column(1).pressed);
  g.state.LeftUp(60, 5);
  EXPECT_EQ(g.sent, (std::vector<GridNotification>{kGridSorting, kGridSorted, kGridHeaderClicked}));
  // Compared as texts, "1000" comes before "995". The chosen row "998" moves from 2 to 4, and the
  // current cell goes with it but keeps its column.
  const wchar_t* sorted[] = {L"1000", L"995", L"996", L"997", L"998", L"999"};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(g.Text(r, 1), sorted[r]);
  EXPECT_EQ(g.state.CurrentRow(), 4);
  EXPECT_EQ(g.Text(4, 0), L"r2");
  EXPECT_EQ(g.state.CurrentColumn(), 0);
  EXPECT_FALSE(g.state.Column(1).pressed);
}

TEST_F(GridTest, HeapSortOrdersEveryShape) {
  for (int n : {0, 1, 2, 3, 7, 64, 257}) {
    Grid g;
    std::vector<std::wstring> texts;
    for (int r = 0; r < n; ++r) {
      // 7919 leaves 41 when divided by 101, so the first 101 texts all differ and repeats begin at
      // row 101; only the size 257 tests equal texts.
      texts.push_back(std::to_wstring((r * 7919) % 101));
      g.state.AddRow(texts.back(), 0);
    }
    g.state.SetCompareFunction(ByText);
    // The hit test makes column 0 the active one, so the sort can be called without a click and
    // its notifications.
    g.state.HeaderHitTest(10, 5);
    g.state.SortByActiveColumn();
    std::sort(texts.begin(), texts.end());
    for (int r = 0; r < n; ++r) EXPECT_EQ(g.Text(r, 0), texts[r]) << n;
  }
}

// A comparison function that is no order at all (each answer by a counter)
// still leaves every row in the grid exactly once; rows that compare equal
// keep their order.
int Whimsical(const wchar_t*, const wchar_t*, std::int32_t) {
  // Answers 0, 1, -1 in turn. The counter is never reset, so each sort meets the cycle wherever
  // the last one left it.
  static int calls = 0;
  return (++calls % 3) - 1;
}
int ByFirstLetter(const wchar_t* a, const wchar_t* b, std::int32_t) { return int(a[0]) - int(b[0]); }

TEST_F(GridTest, SortingKeepsEveryRowOnceWhateverTheComparisonAnswers) {
  for (int n : {2, 9, 100, 1000}) {
    for (DataGridCompareFunc compare : {Whimsical, ByFirstLetter}) {
      Grid g;
      std::vector<std::wstring> texts;
      for (int r = 0; r < n; ++r) {
        // Gives b0, c1, a2, b3 and so on: the letters repeat and the numbers tell equal rows
        // apart.
        texts.push_back(std::wstring(1, L"bca"[r % 3]) + std::to_wstring(r));
        g.state.AddRow(texts.back(), 0);
      }
      g.state.HeaderHitTest(10, 5);
      g.state.SetCompareFunction(compare);
      g.state.SortByActiveColumn();
      std::vector<std::wstring> shown;
      for (int r = 0; r < n; ++r) shown.push_back(g.Text(r, 0));
      if (compare == ByFirstLetter) {
        // For nine rows this gives a2 a5 a8 b0 b3 b6 c1 c4 c7, equal letters in the order they
        // were added.
        std::stable_sort(texts.begin(), texts.end(),
                         [](const std::wstring& a, const std::wstring& b) { return a[0] < b[0]; });
        EXPECT_EQ(shown, texts) << n;
      } else {
        // No order can be expected here, so both lists are sorted first; a row lost or doubled
        // would still make them differ.
        std::sort(texts.begin(), texts.end());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, texts) << n;
      }
    }
  }
}

TEST_F(GridTest, HeaderClickWithoutSortingSendsOnlyTheClick) {
  Grid g(3);
  // No comparison function is set, so there is nothing to sort by and the click alone is reported.
  g.state.LeftDown(60, 5);
  g.state.LeftUp(60, 5);
  EXPECT_EQ(g.sent, std::vector<GridNotification>{kGridHeaderClicked});
  Grid off(3);
  off.state.headerButtons = false;
  // A comparison function alone is not enough: without header buttons the press neither sorts nor
  // notifies.
  off.state.SetCompareFunction(ByText);
  off.state.LeftDown(60, 5);
  off.state.LeftUp(60, 5);
  EXPECT_TRUE(off.sent.empty());
  EXPECT_EQ(off.Text(0, 0), L"r0");
}

TEST_F(GridTest, ArrowKeysStopAtTheEdgesAndAlwaysNotify) {
  struct Case {
    int row, column;
    GridKey key;
    int toRow, toColumn;
  };
  const Case cases[] = {
      {0, 0, GridKey::Down, 1, 0},  {4, 1, GridKey::Down, 4, 1},  {0, 2, GridKey::Up, 0, 2},
      {2, 1, GridKey::Up, 1, 1},    {1, 2, GridKey::Right, 1, 2}, {1, 0, GridKey::Left, 1, 0},
      {1, 1, GridKey::Right, 1, 2}, {1, 1, GridKey::Other, 1, 1},
  };
  for (const Case& c : cases) {
    Grid g(5);
    g.state.SelectCell(c.row, c.column);
    g.state.KeyDown(c.key);
    EXPECT_EQ(g.state.CurrentRow(), c.toRow);
    EXPECT_EQ(g.state.CurrentColumn(), c.toColumn);
    // Sent even when the edge stops the move, and for GridKey::Other, which moves nothing.
    EXPECT_EQ(g.sent, std::vector<GridNotification>{kGridCellChosen});
  }
  Grid none(5);
  // With no current cell a key has nothing to start from, so nothing is sent.
  none.state.KeyDown(GridKey::Down);
  EXPECT_TRUE(none.sent.empty());
}

TEST_F(GridTest, MovingDownScrollsTheCurrentRowIntoView) {
  Grid g(50, 100, 100);
  g.state.SelectCell(5, 2);
  g.state.KeyDown(GridKey::Down);  // row 6: y 84 + 16 + 14 = 114 > 100
  EXPECT_EQ(g.state.VScroll(), 14);
  EXPECT_EQ(g.state.HScroll(), 50);  // column 2 ends at 150 > 100
  // PageDown adds a page of 70 to the offset of 14 and leaves the current cell where it is.
  g.state.KeyDown(GridKey::PageDown);
  EXPECT_EQ(g.state.VScroll(), 84);
  EXPECT_EQ(g.state.CurrentRow(), 6);
}

TEST_F(GridTest, DoubleClickEditsAndTheNextPressStores) {
  Grid g(5);
  g.state.LeftDown(60, 20);
  g.state.DoubleClick(60, 20);
  ASSERT_TRUE(g.state.Editing());
  EXPECT_EQ(g.state.EditorText(), L"1000");
  EXPECT_EQ(g.state.EditorContentRect(), g.state.EditorRect(0, 1));
  g.state.SetEditorText(L"");
  g.sent.clear();
  // A press in another cell first stores the edit and then chooses the cell, which gives the order
  // of the two notifications below.
  g.state.LeftDown(10, 40);
  EXPECT_FALSE(g.state.Editing());
  EXPECT_EQ(g.Text(0, 1), L" ");
  EXPECT_EQ(g.sent, (std::vector<GridNotification>{kGridCellEdited, kGridCellChosen}));
}

TEST_F(GridTest, AnEmptyCellOpensAnEmptyEditor) {
  // A cell set empty and a cell a new row left blank both show " ": the editor gets neither.
  Grid g(2);
  g.state.SetCellText(0, 1, L"", 0, 0);
  // The first point lies in column 1 of row 0, the second in column 2 of row 1, so the column is
  // row + 1 in the check below.
  for (const auto& [x, y, row] : {std::tuple{60, 20, 0}, std::tuple{110, 35, 1}}) {
    SCOPED_TRACE(row);
    g.state.LeftDown(x, y);
    g.state.DoubleClick(x, y);
    ASSERT_TRUE(g.state.Editing());
    EXPECT_EQ(g.state.EditorText(), L"");
    // Text typed behind what the editor offers must not end up with a blank in front.
    g.state.SetEditorText(g.state.EditorText() + L"Ёж");
    g.state.CommitEdit();
    EXPECT_EQ(g.Text(row, row + 1), L"Ёж");
  }
}

TEST_F(GridTest, NoEditorOnALockedCellOrWithEditingOff) {
  Grid locked(3);
  // The last argument locks the cell, which works because the grid is editable at this point.
  locked.state.SetCellText(0, 1, L"x", 0, 1);
  locked.state.LeftDown(60, 20);
  locked.sent.clear();
  locked.state.DoubleClick(60, 20);
  EXPECT_FALSE(locked.state.Editing());
  EXPECT_TRUE(locked.sent.empty());
  Grid off(3);
  off.state.editable = false;
  off.state.LeftDown(60, 20);
  off.state.DoubleClick(60, 20);
  EXPECT_FALSE(off.state.Editing());
}

TEST_F(GridTest, ScrollingHidesAndShowsTheEditorWithItsText) {
  Grid g(50, 200, 100);
  g.state.LeftDown(10, 20);
  g.state.DoubleClick(10, 20);
  g.state.SetEditorText(L"typed");
  // One line down moves the edited row 0 under the header. The edit goes on with its editor
  // hidden.
  g.state.VerticalScroll(GridScroll::LineForward);
  EXPECT_TRUE(g.state.Editing());
  EXPECT_FALSE(g.state.EditorShown());
  g.state.VerticalScroll(GridScroll::LineBack);
  EXPECT_TRUE(g.state.EditorShown());
  EXPECT_EQ(g.state.EditorText(), L"typed");
  // The text typed before the scrolling is stored by the next press, as any edit is.
  g.state.LeftDown(10, 60);
  EXPECT_EQ(g.Text(0, 0), L"typed");
}

TEST_F(GridTest, CommitKeepsALastEditThatClearRowsWouldDrop) {
  Grid g(2);
  g.state.LeftDown(10, 20);
  g.state.DoubleClick(10, 20);
  // Longer than a cell takes: the commit cuts it to 1023 characters.
  g.state.SetEditorText(std::wstring(1500, L'z'));
  g.state.CommitEdit();
  EXPECT_EQ(g.Text(0, 0).size(), 1023u);
  Grid dropped(2);
  dropped.state.LeftDown(10, 20);
  dropped.state.DoubleClick(10, 20);
  dropped.state.SetEditorText(L"gone");
  // Ends the edit without storing it, so a caller that wants the last edit has to call CommitEdit
  // before this.
  dropped.state.ClearRows();
  EXPECT_FALSE(dropped.state.Editing());
}

TEST_F(GridTest, PaintRowsCoverTheVisibleRows) {
  Grid g(100, 200, 100);
  g.state.VerticalScroll(GridScroll::ThumbTrack, 140);
  EXPECT_EQ(g.state.FirstPaintRow(), 10);
  // The end is exclusive. Row 16 starts at 15 + 16 * 14 - 140 = 99 and still shows one line; row
  // 17 would start at 113.
  EXPECT_EQ(g.state.EndPaintRow(), 17);
  for (int r = 0; r < 100; ++r) {
    const GridRect rect = g.state.CellRect(r, 0);
    // Row 9 ends at 16, just under the header, so it does not count as visible.
    const bool visible = rect.bottom > 16 && rect.top < 100;
    if (visible) {
      EXPECT_GE(r, g.state.FirstPaintRow());
      EXPECT_LT(r, g.state.EndPaintRow());
      EXPECT_TRUE(g.state.CellNeedsPaint(rect));
    }
  }
}

}  // namespace
}  // namespace vellamora::test
