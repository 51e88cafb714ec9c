// The data grid beside wxGrid over a virtual table, in the same run, with the
// same texts: filling the rows of 10 columns, sorting by a column, and laying
// out and painting one screen at the top, the middle and the end into an
// off-screen bitmap. The grid holds at most 32000 rows, so both take that
// many (VELLAMORA_GRID_BENCH_ROWS gives fewer). Prints each step's time as a
// multiple of wxGrid's (goal: at most 1) and the memory the filled rows take
// as a multiple of the cell texts' size (goal: at most 2). Needs a display:
// run under xvfb-run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "datasource/ui/CDataGrid.h"
#include "RepeatedRuns.h"
#include "datasource/ui/DataGrid.h"

using namespace vellamora;

namespace {

// With columns 120 pixels wide the content is 1,200 pixels across, wider than the 1,000 pixel
// screen, so the rightmost columns lie outside the painted area.
constexpr int kColumns = 10;
constexpr int kScreenWidth = 1000;
constexpr int kScreenHeight = 700;
wxFrame* g_frame = nullptr;

// A value that is not a number reads as 0 and becomes 1; one above the limit becomes the limit.
// Cells() is sized by this result, so the variable must not change while the program runs.
int RowCount() {
  const char* given = std::getenv("VELLAMORA_GRID_BENCH_ROWS");
  const int rows = given ? std::atoi(given) : kGridMaxRows;
  return std::clamp(rows, 1, kGridMaxRows);
}

// Texts of a recipient table: names, addresses, cities, numbers; every column
// in its own order, so sorting by one column mixes the others.
const std::vector<std::wstring>& Cells() {
  // One flat vector, row after row: the text of row r and column c is at r * 10 + c. Exactly
  // kColumns texts must be pushed per row, or all later rows shift. The fixed seed makes the texts
  // the same each time.
  static const std::vector<std::wstring> cells = [] {
    const wchar_t* names[] = {L"Анна", L"Борис", L"Вера", L"Глеб", L"Mary", L"John", L"Ольга", L"Пётр"};
    const wchar_t* cities[] = {L"Тверь", L"Псков", L"Омск", L"London", L"Казань", L"Riga"};
    std::mt19937 random(2024);
    std::vector<std::wstring> out;
    const int rows = RowCount();
    out.reserve(static_cast<std::size_t>(rows) * kColumns);
    for (int r = 0; r < rows; ++r) {
      const std::wstring name = names[random() % 8];
      out.push_back(std::to_wstring(r + 1));
      out.push_back(name + L" " + std::to_wstring(random() % 100000));
      out.push_back(L"user" + std::to_wstring(random() % 1000000) + L"@example.org");
      out.push_back(cities[random() % 6]);
      // Fills columns 4 to 9, after the four pushed above.
      for (int c = 4; c < kColumns; ++c) out.push_back(std::to_wstring(random() % 1000000));
    }
    return out;
  }();
  return cells;
}

// No range check: the row must be below RowCount() and the column below kColumns. The reference
// stays valid because the vector is never changed once built.
const std::wstring& Cell(int row, int column) { return Cells()[static_cast<std::size_t>(row) * kColumns + column]; }

// Counts each text with its terminator at the size of wchar_t, which is 4 bytes on Linux: "Riga"
// takes (4 + 1) * 4 = 20 bytes. This is the base of both memory ratios.
std::size_t TextBytes() {
  std::size_t bytes = 0;
  for (const auto& text : Cells()) bytes += (text.size() + 1) * sizeof(wchar_t);
  return bytes;
}

// Blocks in use in malloc's arenas plus those it mapped separately, so large arrays are counted
// too.
std::size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

// Compares by character code, so "10" sorts before "9". VirtualTable::Sort uses the same
// comparison, which keeps the two sorts comparable; the third argument is not used.
int ByText(const wchar_t* a, const wchar_t* b, std::int32_t) { return std::wcscmp(a, b); }

// ---- ours ----

void FillOurs(CDataGrid& grid) {
  // The frame is the parent, so g_frame must exist before any grid is filled.
  grid.CreateDataGrid(GridRect{0, 0, kScreenWidth, kScreenHeight}, g_frame, kColumns);
  for (int c = 0; c < kColumns; ++c) grid.SetColumn(c, L"Column " + std::to_wstring(c), 120, 0);
  const int rows = RowCount();
  for (int r = 0; r < rows; ++r) {
    // Adds the row with its first text; the loop below then addresses it as row r, which relies on
    // rows being added in order to a grid that starts empty.
    grid.AddRow(Cell(r, 0), 0);
    for (int c = 1; c < kColumns; ++c) grid.SetCellText(r, c, Cell(r, c).c_str(), 0, 0);
  }
}

// Sorts the way a click on the header would. The x position is 5 pixels inside the column, moved
// from content to window coordinates: a left edge of 120 with a scroll of 100 gives 120 + 5 - 100
// = 25. The hit test has to come first, since the sort call itself is not told which column to
// use.
void SortOurs(DataGridWindow& window, int column) {
  DataGridState& state = window.State();
  state.HeaderHitTest(state.ColumnLeft(column) + 5 - state.HScroll(), 2);
  state.SortByActiveColumn();
}

void OursFill(benchmark::State& run) {
  for (auto _ : run) {
    CDataGrid grid;
    FillOurs(grid);
    // Destroying the window is not part of filling. It is still done in each iteration, or full
    // grids would collect under the frame.
    run.PauseTiming();
    grid.GetHwnd()->Destroy();
    run.ResumeTiming();
  }
}

void OursSort(benchmark::State& run) {
  CDataGrid grid;
  // Filled once, outside the timed loop; the iterations then sort the same rows again and again.
  FillOurs(grid);
  grid.SetCompareFunction(ByText);
  int column = 1;
  for (auto _ : run) {
    SortOurs(*grid.Window(), column);
    column = column == 1 ? 2 : 1;  // each sort meets the other column's order
  }
  grid.GetHwnd()->Destroy();
}

void OursPaint(benchmark::State& run) {
  CDataGrid grid;
  FillOurs(grid);
  grid.MoveGrid(GridRect{0, 0, kScreenWidth, kScreenHeight}, 0);
  DataGridWindow& window = *grid.Window();
  DataGridState& state = window.State();
  // Sets the layout to the bitmap's size directly, so the painted area does not depend on what
  // size the window really got.
  state.SetClientSize(kScreenWidth, kScreenHeight);
  state.UpdateScrollBars();
  wxBitmap bitmap(kScreenWidth, kScreenHeight);
  wxMemoryDC dc(bitmap);
  // The scroll position at which the last screenful of content is in view.
  const std::int64_t last = state.ContentHeight() - kScreenHeight;
  const std::int64_t positions[] = {0, last / 2, last};
  // The benchmark's argument, 0 to 2, picks the top, the middle or the end; DenseRange in main
  // must stay within this array.
  const std::int64_t position = positions[run.range(0)];
  for (auto _ : run) {
    // Scrolling is timed together with painting, as WxPaint also times its MakeCellVisible. The
    // cast has ample room: 32,000 rows would have to be over 67,000 pixels high each to exceed 32
    // bits.
    state.VerticalScroll(GridScroll::ThumbTrack, static_cast<std::int32_t>(position));
    window.PaintTo(dc);
  }
  grid.GetHwnd()->Destroy();
}

// ---- wxGrid over a virtual table ----

// The same texts, sorted through an order of row indexes as wxGrid programs sort.
class VirtualTable : public wxGridTableBase {
 public:
  // Copies the texts into the table's own wxString storage, so filling wxGrid pays for storing the
  // texts just as filling the data grid does. The order starts as the identity: row r shows stored
  // row r.
  VirtualTable() {
    const int rows = RowCount();
    texts_.reserve(static_cast<std::size_t>(rows) * kColumns);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kColumns; ++c) texts_.emplace_back(Cell(r, c));
    order_.resize(static_cast<std::size_t>(rows));
    std::iota(order_.begin(), order_.end(), 0);
  }
  int GetNumberRows() override { return static_cast<int>(order_.size()); }
  int GetNumberCols() override { return kColumns; }
  wxString GetValue(int row, int column) override { return texts_[Index(row, column)]; }
  // Goes through the same order as GetValue, so an edit reaches the stored row that is shown
  // there.
  void SetValue(int row, int column, const wxString& value) override { texts_[Index(row, column)] = value; }
  wxString GetColLabelValue(int column) override { return wxString::Format("Column %d", column); }
  // Moves only the row indexes, never the texts. If stored rows 0, 1, 2 hold c, a, b in the
  // column, the order becomes 1, 2, 0, and Index(0, 3) then gives 1 * 10 + 3 = 13.
  void Sort(int column) {
    // Here a and b are already stored row numbers taken from the order, so they are multiplied out
    // directly; passing them through Index would apply the order twice.
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
      return std::wcscmp(texts_[static_cast<std::size_t>(a) * kColumns + column].wc_str(),
                         texts_[static_cast<std::size_t>(b) * kColumns + column].wc_str()) < 0;
    });
  }

 private:
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(order_[static_cast<std::size_t>(row)]) * kColumns + column;
  }
  std::vector<wxString> texts_;
  std::vector<int> order_;
};

// The data grid's measures, so that both show as many rows in the same font.
struct Measures {
  wxFont cellFont, headerFont;
  int rowPitch = 0, headerHeight = 0;
};
// Reads the measures once from a small throwaway grid, so g_frame must exist at the first call.
// MeasureMemory makes that call, which keeps this work out of the timed runs and the heap
// readings.
const Measures& GridMeasures() {
  static const Measures measures = [] {
    CDataGrid grid;
    grid.CreateDataGrid(GridRect{0, 0, 10, 10}, g_frame, 1);
    const DataGridState& state = grid.Window()->State();
    // The fonts and sizes are taken before the window is destroyed, because the state belongs to
    // that window.
    Measures m{ToWxFont(state.CellFont()), ToWxFont(state.HeaderFont()), state.RowPitch(), state.HeaderHeight()};
    grid.GetHwnd()->Destroy();
    return m;
  }();
  return measures;
}

// Creates a grid with the look of ours and returns its table through the reference. The table
// pointer is good only until the grid is destroyed.
wxGrid* NewWxGrid(VirtualTable*& table) {
  const Measures& measures = GridMeasures();
  auto* grid = new wxGrid(g_frame, wxID_ANY, wxPoint(0, 0), wxSize(kScreenWidth, kScreenHeight));
  table = new VirtualTable;
  // The true hands ownership to the grid, which deletes the table; callers must not.
  grid->SetTable(table, true);
  grid->SetDefaultColSize(120);
  // Removes the row label strip, so the cells start at the left edge and take the full width.
  grid->SetRowLabelSize(0);
  grid->SetDefaultCellFont(measures.cellFont);
  grid->SetLabelFont(measures.headerFont);
  // The true applies the height to the rows already there, not only to new ones. The table was set
  // before, so its rows exist by now.
  grid->SetDefaultRowSize(measures.rowPitch, true);
  grid->SetColLabelSize(measures.headerHeight);
  return grid;
}

void WxFill(benchmark::State& run) {
  for (auto _ : run) {
    // The timed part covers the table's copy of all texts and the set-up of the grid over it; the
    // destruction is left out, as in OursFill.
    VirtualTable* table = nullptr;
    wxGrid* grid = NewWxGrid(table);
    run.PauseTiming();
    grid->Destroy();
    run.ResumeTiming();
  }
}

void WxSort(benchmark::State& run) {
  VirtualTable* table = nullptr;
  wxGrid* grid = NewWxGrid(table);
  int column = 1;
  for (auto _ : run) {
    table->Sort(column);
    // The grid cannot tell that the table's order changed, so it is told to redraw.
    grid->ForceRefresh();
    column = column == 1 ? 2 : 1;
  }
  grid->Destroy();
}

void WxPaint(benchmark::State& run) {
  VirtualTable* table = nullptr;
  wxGrid* grid = NewWxGrid(table);
  grid->SetSize(kScreenWidth, kScreenHeight);
  wxBitmap cellsBitmap(kScreenWidth, kScreenHeight), labelsBitmap(kScreenWidth, 40);
  wxMemoryDC cells(cellsBitmap), labels(labelsBitmap);
  const int rows = RowCount();
  // Rows rather than pixels: MakeCellVisible scrolls just far enough to show the target, so the
  // last row brings up the last screenful.
  const int targets[] = {0, rows / 2, rows - 1};
  const int target = targets[run.range(0)];
  // The toolkit declares its cell window's class only privately: it derives
  // from wxWindow alone, so the window's address is the same either way.
  wxWindow* cellWindow = grid->GetGridWindow();
  auto* window = reinterpret_cast<wxGridWindow*>(cellWindow);
  for (auto _ : run) {
    grid->MakeCellVisible(target, 0);
    const wxRegion visible(0, 0, cellWindow->GetClientSize().x, cellWindow->GetClientSize().y);
    // PrepareDCFor below moves the origin by the scroll position, so each pass first undoes the
    // shift left by the one before.
    cells.SetDeviceOrigin(0, 0);
    cells.SetBackground(*wxWHITE_BRUSH);
    cells.Clear();
    // From here on the drawing calls use unscrolled grid coordinates, and the shifted origin
    // brings the visible cells onto the bitmap.
    grid->PrepareDCFor(cells, window);
    const wxGridCellCoordsArray exposed = grid->CalcCellsExposed(visible, window);
    // Cells first, then the empty space, the lines and the highlight: the lines and the highlight
    // lie over the cells and would be covered in another order.
    grid->DrawGridCellArea(cells, exposed);
    grid->DrawGridSpace(cells, window);
    grid->DrawAllGridWindowLines(cells, visible, window);
    grid->DrawHighlight(cells, exposed);
    labels.SetDeviceOrigin(0, 0);
    int x = 0, y = 0;
    // Yields the scroll offset in pixels. The labels follow only the horizontal part: scrolled by
    // 200, the origin becomes -200 and a label that starts at 240 is drawn at 40.
    grid->CalcUnscrolledPosition(0, 0, &x, &y);
    labels.SetDeviceOrigin(-x, 0);
    grid->DrawColLabels(labels, grid->CalcColLabelsExposed(wxRegion(0, 0, kScreenWidth, 40)));
  }
  grid->Destroy();
}

struct Memory {
  std::size_t ours = 0;
  std::size_t wx = 0;
};

Memory MeasureMemory() {
  Memory memory;
  // These two calls fill the caches before the first reading; otherwise the shared texts and the
  // measuring grid would be charged to our grid.
  Cells();
  GridMeasures();
  {
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    CDataGrid grid;
    FillOurs(grid);
    // Read while the grid is alive. It includes the window and its state, not only the rows.
    memory.ours = HeapInUse() - before;
    grid.GetHwnd()->Destroy();
  }
  {
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    VirtualTable* table = nullptr;
    wxGrid* grid = NewWxGrid(table);
    // The table has its own copy of the texts, so this figure covers storage and widget, like the
    // one for our grid.
    memory.wx = HeapInUse() - before;
    grid->Destroy();
  }
  return memory;
}

// The medians of the repeated runs, printed as ratios after the last run.
class GridRatios : public bench::RunCollector {
 public:
  explicit GridRatios(Memory memory) : memory_(memory) {}
  void PrintRatios() const override {
    std::printf("\n%d rows x %d columns (the grid's limit is %d rows); medians\n", RowCount(), kColumns, kGridMaxRows);
    std::printf("%-14s %12s %12s %8s\n", "step", "ours ms", "wxGrid ms", "ratio");
    // The steps must match the names registered in main; the paint names end with the argument
    // that picks the position.
    for (const char* step : {"fill", "sort", "paint/0", "paint/1", "paint/2"}) {
      const double ours = Time(std::string("ours/") + step);
      const double wx = Time(std::string("wxgrid/") + step);
      // A ratio of 0.00 means that wxGrid's time is not there, for instance because a filter left
      // that step out.
      std::printf("%-14s %12.3f %12.3f %8.2f\n", step, ours, wx, wx > 0 ? ours / wx : 0.0);
    }
    const double text = static_cast<double>(TextBytes());
    std::printf("\ncell texts: %.1f MB (UTF-32, with terminators)\n", text / (1 << 20));
    std::printf("memory of the filled grid: %.1f MB, %.2f x the texts\n", memory_.ours / double(1 << 20),
                memory_.ours / text);
    std::printf("memory of wxGrid with its table: %.1f MB, %.2f x the texts\n", memory_.wx / double(1 << 20),
                memory_.wx / text);
  }

 protected:
  void Collect(const Run& run, bool median) override {
    // Names carry the iteration count after the step: "ours/paint/1/iterations:50".
    const std::string name = run.benchmark_name();
    // Single repetitions are dropped. Cutting at "/iterations" also removes the repetition and
    // median suffixes, so what remains is the plain step name that Time looks up.
    if (median) times_[name.substr(0, name.find("/iterations"))] = run.GetAdjustedRealTime();
  }

 private:
  double Time(const std::string& step) const {
    const auto found = times_.find(step);
    return found == times_.end() ? 0 : found->second;
  }
  Memory memory_;
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp);
  // The benchmark's own flags are read later: the toolkit sees only the program's name.
  int toolkitCount = 1;
  // Both grids need real windows, so unlike the editor benchmark this one ends here without a
  // display.
  if (!(wxEntryStart(toolkitCount, argv) && wxTheApp && wxTheApp->CallOnInit())) {
    std::printf("No display: run under xvfb-run.\n");
    return 0;
  }
  g_frame =
      new wxFrame(nullptr, wxID_ANY, "grid benchmark", wxPoint(0, 0), wxSize(kScreenWidth + 40, kScreenHeight + 40));
  g_frame->Show();
  // Comes after the frame exists and before any benchmark runs, so the heap is still little used
  // and the cached texts and measures are ready for the timed code.
  const Memory memory = MeasureMemory();
  // Returns the benchmark so that the paint steps can add their range of positions.
  auto add = [](const char* name, void (*function)(benchmark::State&), int iterations) {
    return benchmark::RegisterBenchmark(name, function)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  };
  add("ours/fill", OursFill, 3);
  add("wxgrid/fill", WxFill, 3);
  // Four sorts per run, an even number, so both columns are sorted equally often.
  add("ours/sort", OursSort, 4);
  add("wxgrid/sort", WxSort, 4);
  add("ours/paint", OursPaint, 50)->DenseRange(0, 2);
  add("wxgrid/paint", WxPaint, 50)->DenseRange(0, 2);
  GridRatios reporter(memory);
  // The library's flags are parsed in here, after registration. The frame has to outlive this
  // call, since the benchmarks create their grids in it.
  bench::RunRepeated(argc, argv, reporter);
  g_frame->Destroy();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
