// The grid window under a user's hands: the wheel, clicks on cells and on a
// header, arrow keys, a double click that opens the editor and Enter that
// stores what was typed; and the handle's limits on live grids and on a grid
// whose window has gone.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "support/ui/UiTestMain.h"
#include "support/ui/GridUser.h"
#include "support/ui/UserDriver.h"
#include "datasource/ui/CDataGrid.h"
#include "datasource/GridRowBlock.h"
#include "datasource/ui/DataGrid.h"
#include "foundation/Notifier.h"
#include "support/TestHome.h"

using namespace vellamora;
using namespace vellamora::test;

namespace {

int ByText(const wchar_t* a, const wchar_t* b, std::int32_t) { return std::wcscmp(a, b); }

std::wstring Padded(int n) {
  wchar_t text[8];
  std::swprintf(text, 8, L"%03d", n);
  return text;
}

// A frame holding one grid, recording what the grid tells it.
class GridHost : public wxFrame {
 public:
  GridHost() : wxFrame(nullptr, wxID_ANY, "grid", wxPoint(0, 0), wxSize(640, 420)) {
    Bind(EVT_DATAGRID, [this](wxCommandEvent& event) { sent.push_back(event.GetInt()); });
    // The grid keeps the place its handle gives it: no filling of the frame by its only child.
    Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    Show();
  }
  CDataGrid grid;
  std::vector<int> sent;
};

class DataGridWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh)";
    host_ = new GridHost;
    ASSERT_TRUE(PumpUntil([this] { return host_->IsShownOnScreen(); }));
  }
  void TearDown() override {
    if (!host_) return;
    GridHost* host = host_;
    host->Destroy();
    // Its grids count among the live ones until the frame is really gone.
    EXPECT_TRUE(PumpUntil([host] { return !wxTheApp->IsScheduledForDestruction(host); }));
  }
  DataGridWindow* Grid() { return host_->grid.Window(); }
  const DataGridState& State() { return Grid()->State(); }

  // The centre of a cell, or of a header cell for row -1, on the screen.
  wxPoint OnScreen(int row, int column) {
    return OnInterfaceThread<wxPoint>([this, row, column] {
      const GridRect r = row < 0 ? State().HeaderCellRect(column) : State().CellRect(row, column);
      return Grid()->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    });
  }
  template <typename T>
  T Read(std::function<T()> read) {
    return OnInterfaceThread<T>(std::move(read));
  }

  TestHome home_;
  GridHost* host_ = nullptr;
};

TEST_F(DataGridWindowTest, AUserScrollsSelectsSortsAndEditsACell) {
  CDataGrid& grid = host_->grid;
  ASSERT_EQ(grid.CreateDataGrid(GridRect{0, 0, 600, 360}, host_, 3), 1);
  grid.SetColumn(0, L"Имя", 160, kGridAlignLeft);
  grid.SetColumn(1, L"Номер", 100, kGridAlignRight);
  grid.SetColumn(2, L"Город", 160, kGridAlignCenter);
  const int rows = 200;
  for (int r = 0; r < rows; ++r) {
    ASSERT_EQ(grid.AddRow(L"row" + std::to_wstring(r), kGridAlignLeft), 1);
    grid.SetCellText(r, 1, Padded((r * 37) % rows).c_str(), kGridAlignRight, 0);
    grid.SetCellText(r, 2, L"Тверь", kGridAlignCenter, 0);
  }
  grid.SetCompareFunction(ByText);
  grid.MoveGrid(GridRect{10, 10, 600, 360}, 0);
  EXPECT_EQ(host_->sent, std::vector<int>(rows, kGridRowAdded));
  EXPECT_EQ(grid.GetRowCount(), rows);
  host_->sent.clear();

  UserThread user([&](XKeyboard& keyboard) {
    keyboard.Prepare(L"Пётр");
    const wxPoint centre = OnScreen(3, 0);
    // One wheel notch down scrolls one page.
    keyboard.Click(centre.x, centre.y);
    keyboard.Wheel(true, 1);
    const int page =
        Read<int>([this] { return (State().ClientHeight() / State().RowPitch() - 2) * State().RowPitch(); });
    EXPECT_TRUE(WaitOnInterface([&] { return State().VScroll() == page; })) << page;
    const int first = page / Read<int>([this] { return State().RowPitch(); });

    // A click makes a cell current; the down arrow moves on.
    const wxPoint cell = OnScreen(first + 2, 0);
    keyboard.Click(cell.x, cell.y);
    EXPECT_TRUE(WaitOnInterface([&] { return State().CurrentRow() == first + 2; }));
    keyboard.PressKeySymbol(XK_Down);
    EXPECT_TRUE(WaitOnInterface([&] { return State().CurrentRow() == first + 3; }));
    const std::wstring chosen = Read<std::wstring>([&] { return State().CellText(first + 3, 0); });
    EXPECT_TRUE(WaitOnInterface([this] { return Grid()->HasFocus(); }));

    // A click on a header sorts by its column; the selected row keeps its place in the order.
    const wxPoint header = OnScreen(-1, 1);
    keyboard.Click(header.x, header.y);
    // The grid tells of the click once it has sorted ("000" stood first before too).
    EXPECT_TRUE(
        WaitOnInterface([&] { return std::count(host_->sent.begin(), host_->sent.end(), kGridHeaderClicked) == 1; }));
    EXPECT_EQ(Read<std::wstring>([&] { return State().CellText(0, 1); }), L"000");
    const int current = Read<int>([this] { return State().CurrentRow(); });
    EXPECT_EQ(Read<std::wstring>([&] { return State().CellText(current, 0); }), chosen);
    EXPECT_EQ(Read<std::uint8_t>([&] { return State().Row(current).selected; }), 1);

    // Back to the top; a double click opens the editor over the cell, Enter stores it.
    keyboard.Wheel(false, 1);
    EXPECT_TRUE(WaitOnInterface([&] { return State().VScroll() == 0; }));
    const wxPoint edited = OnScreen(1, 0);
    DoubleClickOnScreen(edited);
    ASSERT_TRUE(WaitOnInterface([&] { return State().EditorShown() && Grid()->Editor()->IsShown(); }));
    EXPECT_TRUE(WaitOnInterface([&] { return Grid()->Editor()->HasFocus(); }));
    keyboard.Type(L"Пётр");
    SaveScreenArea("data_grid_editing.png", ScreenRect(host_));
    keyboard.PressKeySymbol(XK_Return);
    EXPECT_TRUE(WaitOnInterface([&] { return !State().Editing() && !Grid()->Editor()->IsShown(); }));
  });
  user.Join();

  const int sortedRow = 1;
  EXPECT_EQ(State().CellText(sortedRow, 1), L"001");
  std::wstring text(40, L'x');
  ASSERT_EQ(grid.GetCellText(sortedRow, 0, text.data(), 40), 1);
  EXPECT_EQ(std::wstring(text.c_str()), L"row173Пётр");  // 173 * 37 % 200 == 1
  for (int r = 1; r < rows; ++r) EXPECT_LT(State().CellText(r - 1, 1), State().CellText(r, 1));
  // The wheel sends nothing; clicks and keys 1; the header click 7, 8, then 6; the
  // double click 1 for its first press; the stored edit 2.
  const std::vector<int> expected{kGridCellChosen, kGridCellChosen,    kGridCellChosen, kGridSorting,
                                  kGridSorted,     kGridHeaderClicked, kGridCellChosen, kGridCellEdited};
  EXPECT_EQ(host_->sent, expected);
}

TEST_F(DataGridWindowTest, AClickWithoutComparisonOnlyTellsAndTheEditorFollowsScrolling) {
  CDataGrid& grid = host_->grid;
  ASSERT_EQ(grid.CreateDataGrid(GridRect{0, 0, 400, 200}, host_, 2), 1);
  for (int r = 0; r < 40; ++r) grid.AddRow(std::to_wstring(40 - r), kGridAlignLeft);
  grid.Refresh();
  host_->sent.clear();
  UserThread user([&](XKeyboard& keyboard) {
    const wxPoint header = OnScreen(-1, 0);
    keyboard.Click(header.x, header.y);
    EXPECT_TRUE(WaitOnInterface([&] { return !host_->sent.empty(); }));
    DoubleClickOnScreen(OnScreen(0, 0));
    ASSERT_TRUE(WaitOnInterface([&] { return Grid()->Editor()->IsShown(); }));
    keyboard.Type(L"5");
    // Scrolled out of view the editor hides and keeps its text; back in view it shows again.
    keyboard.Wheel(true, 1);
    EXPECT_TRUE(WaitOnInterface([&] { return State().VScroll() > 0 && !Grid()->Editor()->IsShown(); }));
    EXPECT_TRUE(Read<bool>([this] { return State().Editing(); }));
    keyboard.Wheel(false, 1);
    EXPECT_TRUE(WaitOnInterface([&] { return Grid()->Editor()->IsShown(); }));
    // The next press in the grid stores the text.
    const wxPoint other = OnScreen(3, 1);
    keyboard.Click(other.x, other.y);
    EXPECT_TRUE(WaitOnInterface([&] { return !State().Editing(); }));
  });
  user.Join();
  EXPECT_EQ(State().CellText(0, 0), L"405");
  EXPECT_EQ(State().CellText(1, 0), L"39");
  EXPECT_EQ(host_->sent, (std::vector<int>{kGridHeaderClicked, kGridCellChosen, kGridCellEdited, kGridCellChosen}));
}

TEST_F(DataGridWindowTest, DraggingAColumnBorderResizesTheColumn) {
  CDataGrid& grid = host_->grid;
  ASSERT_EQ(grid.CreateDataGrid(GridRect{0, 0, 600, 300}, host_, 3), 1);
  for (int r = 0; r < 5; ++r) grid.AddRow(L"row" + std::to_wstring(r), 0);
  grid.Refresh();
  host_->sent.clear();
  // Column 1 ends at x 100 (two columns of 50), in the middle of the header's height.
  const int middle = State().HeaderHitHeight() / 2;
  wxUIActionSimulator mouse;
  mouse.MouseMove(Grid()->ClientToScreen(wxPoint(101, middle)));
  EXPECT_TRUE(PumpUntil([this] { return State().BorderHover(); }));
  mouse.MouseDown();
  EXPECT_TRUE(PumpUntil([this] { return State().Resizing(); }));
  mouse.MouseMove(Grid()->ClientToScreen(wxPoint(180, middle)));
  EXPECT_TRUE(PumpUntil([this] { return State().Column(1).width == 130; })) << State().Column(1).width;
  mouse.MouseUp();
  EXPECT_TRUE(PumpUntil([this] { return !State().Resizing(); }));
  EXPECT_EQ(State().ContentWidth(), 50 + 130 + 50);
  // The press on the border picked no cell and sorted nothing.
  EXPECT_EQ(host_->sent, std::vector<int>{kGridColumnResized});
  EXPECT_EQ(State().CurrentRow(), -1);
}

TEST_F(DataGridWindowTest, FontsSetTheRowAndHeaderHeightsAndColoursAreKept) {
  CDataGrid& grid = host_->grid;
  ASSERT_EQ(grid.CreateDataGrid(GridRect{0, 0, 300, 200}, host_, 2), 1);
  GridFont font;
  grid.GetCellFont(font);
  EXPECT_EQ(font.face, L"Arial");
  EXPECT_LT(font.height, 0);
  const int row = State().RowHeight();
  const int header = State().HeaderHeight();
  EXPECT_GT(header, row);  // 10 points over 9
  GridFont large{L"DejaVu Sans", font.height * 2, 700};
  grid.SetCellFont(large);
  EXPECT_GT(State().RowHeight(), row + row / 2);
  GridFont back;
  grid.GetCellFont(back);
  EXPECT_EQ(back, large);
  EXPECT_TRUE(grid.SetHeaderFont(large).IsOk());
  EXPECT_GT(State().HeaderHeight(), header);
  // Without header buttons the header is two pixels taller; its hit band is not.
  const int withButtons = State().HeaderHeight();
  grid.SetHeaderButtons(0);
  EXPECT_EQ(State().HeaderHeight(), withButtons + 2);
  EXPECT_EQ(State().HeaderHitHeight(), withButtons);
  grid.SetCellTextColor(0x0000FF);
  grid.SetHeaderTextColor(0x00FF00);
  EXPECT_EQ(grid.GetCellTextColor(), 0x0000FFu);
  EXPECT_EQ(grid.GetHeaderTextColor(), 0x00FF00u);
  EXPECT_EQ(ToWxColour(0x0000FF), *wxRED);  // colours are 0x00BBGGRR
}

TEST_F(DataGridWindowTest, TwentyGridsLiveAtOnceAndAGoneWindowTakesNothing) {
  std::vector<CDataGrid> grids(kMaxLiveGrids);
  for (CDataGrid& grid : grids) ASSERT_EQ(grid.CreateDataGrid(GridRect{0, 0, 50, 50}, host_, 1), 1);
  CDataGrid extra;
  EXPECT_EQ(extra.CreateDataGrid(GridRect{0, 0, 50, 50}, host_, 1), 0);
  EXPECT_EQ(extra.GetHwnd(), nullptr);
  EXPECT_EQ(extra.AddRow(L"x", 0), 0);

  // A window gone with its handle still about: nothing reaches another grid.
  ASSERT_EQ(grids[0].AddRow(L"kept", 0), 1);
  grids[0].GetHwnd()->Destroy();
  EXPECT_EQ(grids[0].GetHwnd(), nullptr);
  EXPECT_EQ(grids[0].GetRowCount(), 1);
  EXPECT_EQ(grids[0].GetStoredRowCount(), 0);
  EXPECT_EQ(grids[0].AddRow(L"x", 0), 0);
  EXPECT_EQ(grids[0].GetCurrentRow(), -1);
  EXPECT_EQ(grids[0].GetActiveColumn(), 0);
  wchar_t buffer[8] = L"junk";
  EXPECT_EQ(grids[0].GetCellText(0, 0, buffer, 8), 0);
  EXPECT_EQ(extra.CreateDataGrid(GridRect{0, 0, 50, 50}, host_, 1), 1);
  EXPECT_EQ(extra.GetStoredRowCount(), 0);
}

TEST_F(DataGridWindowTest, TheHandleCutsTextsAndKeepsTheGridsShareOfItsParent) {
  CDataGrid& grid = host_->grid;
  const wxSize whole = host_->GetSize();
  ASSERT_EQ(grid.CreateDataGrid(GridRect{0, 0, whole.x / 2, whole.y / 2}, host_, 2), 1);
  ASSERT_EQ(grid.AddRow(L"", 0), 1);
  EXPECT_EQ(grid.SetCellText(0, 1, nullptr, 0, 0), 0);
  EXPECT_EQ(grid.SetCellText(0, 1, L"Калуга", 0, 0), 1);
  struct Case {
    int row, column, length, result;
    std::wstring text;
  };
  const Case cases[] = {
      {0, 1, 100, 1, L"Калуга"}, {0, 1, 4, 1, L"Кал"},
      {0, 1, 1, 1, L""},         {0, 0, 10, 1, L""},  // the first cell keeps an empty text
      {1, 0, 10, 0, L""},        {0, 2, 10, 0, L""},
  };
  for (const Case& c : cases) {
    wchar_t buffer[128] = L"junk";
    EXPECT_EQ(grid.GetCellText(c.row, c.column, buffer, c.length), c.result) << c.row << "," << c.column;
    EXPECT_EQ(std::wstring(buffer), c.text) << c.row << "," << c.column << " " << c.length;
  }
  // The parent grows: the grid keeps its place and its half of the parent.
  host_->SetSize(wxSize(800, 600));
  ASSERT_TRUE(PumpUntil([this] { return host_->GetSize() == wxSize(800, 600); }));
  grid.FitToParent();
  const wxRect placed = grid.GetHwnd()->GetRect();
  EXPECT_EQ(placed.GetPosition(), wxPoint(0, 0));
  EXPECT_NEAR(placed.width, 400, 8);
  EXPECT_NEAR(placed.height, 300, 6);
}

// A row whose memory cannot be had after every attempt: the grid refuses it
// and the user reads the allocator's words in the "Memory error" box; a row
// that a later attempt made comes in without a box.
TEST_F(DataGridWindowTest, ARowWithoutMemoryShowsTheMemoryErrorBox) {
  CDataGrid& grid = host_->grid;
  ASSERT_EQ(grid.CreateDataGrid(GridRect{0, 0, 300, 200}, host_, 2), 1);
  ASSERT_EQ(grid.AddRow(L"first", 0), 1);
  host_->sent.clear();
  struct Case {
    int failures;
    int result;
    std::size_t boxes;
  };
  for (const Case c : {Case{19, 1, 0}, Case{20, 0, 1}, Case{1000, 0, 1}}) {
    const std::size_t shown = home_.Notifications().Count();
    int failed = 0;
    SetGridAllocationFailure([&](std::int32_t level) { return level == kGridRowArrays && failed++ < c.failures; });
    const std::int32_t before = grid.GetRowCount();
    EXPECT_EQ(grid.AddRow(L"next", 0), c.result) << c.failures;
    SetGridAllocationFailure(nullptr);
    EXPECT_EQ(grid.GetRowCount(), before + c.result);
    EXPECT_EQ(grid.GetStoredRowCount(), before + c.result);
    ASSERT_EQ(home_.Notifications().Count(), shown + c.boxes) << c.failures;
    if (c.boxes) {
      const RecordedMessage box = home_.Notifications().Messages().back();
      EXPECT_EQ(box.text, L"std::bad_alloc");
      EXPECT_EQ(box.caption, L"Memory error");
      EXPECT_EQ(box.flags, unsigned{kIconWarning});
    }
  }
  EXPECT_EQ(host_->sent, std::vector<int>{kGridRowAdded});
  wchar_t buffer[16] = L"";
  EXPECT_EQ(grid.GetCellText(1, 0, buffer, 16), 1);
  EXPECT_EQ(std::wstring(buffer), L"next");
}

}  // namespace
