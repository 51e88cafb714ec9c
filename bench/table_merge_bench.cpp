// Merging one table's rows into another: into the middle, where every row
// after the position has to make room, beside appending the same rows at the
// end, where none does. A merge that inserted row by row would make the middle
// case grow with the product of the two tables' sizes; the ratio at the end of
// the run shows whether it stays a small constant as the tables grow.
// Also the release of a filled 10-column table beside the release of the same
// texts held as plain arrays: the cells should cost no more than their texts;
// and the bytes a cell takes, against its text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TextBuffers.h"
#include "project/CTable.h"
#include "RepeatedRuns.h"

namespace {

void Fill(CTable& table, int rows, const wchar_t* prefix) {
  table.AddColumn(L"Name");
  table.AddColumn(L"E-mail");
  for (int r = 0; r < rows; ++r) {
    table.AddRow(-1);
    const std::wstring text = prefix + std::to_wstring(r);
    table.SetCellText(r, 0, DuplicateTextW(text.c_str(), 0));
  }
}

template <bool Middle>
void Merge(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  CTable source;
  Fill(source, rows, L"s");
  for (auto _ : state) {
    state.PauseTiming();
    CTable target;
    Fill(target, rows, L"t");
    state.ResumeTiming();
    target.MergeTable(&source, Middle ? rows / 2 : -1, false, -1);
    benchmark::DoNotOptimize(target.GetRowCount());
    state.PauseTiming();
    target.Clear();  // the cells' release is not part of the merge
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

constexpr int kReleaseColumns = 10;

void ReleaseTable(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<CTable>();
    for (int c = 0; c < kReleaseColumns; ++c) table->AddColumn(L"Column");
    for (int r = 0; r < rows; ++r) {
      table->AddRow(-1);
      for (int c = 0; c < kReleaseColumns; ++c)
        table->SetCellText(r, c, DuplicateTextW(std::to_wstring(r * kReleaseColumns + c).c_str(), 0));
    }
    state.ResumeTiming();
    table.reset();
  }
  state.SetItemsProcessed(state.iterations() * rows * kReleaseColumns);
}

// Bytes per cell: a 20,000-row, 10-column table filled with one text,
// measured as the heap's bytes in use (every block with its headers, the rows
// and the slots included) over the cells. Set beside the cell's text as UTF-8
// and as the wide text the cell hands out; the goal is at most twice the text
// and 16 bytes.
void PrintBytesPerCell() {
  constexpr int kRows = 20000;
  const struct {
    const char* name;
    const wchar_t* text;
  } kinds[] = {{"ASCII", L"user12345@example.test"}, {"Cyrillic", L"Иванова Мария Петровна"}, {"short", L"42"}};
  std::printf("Bytes per cell (table of %d x %d):\n", kRows, kReleaseColumns);
  for (const auto& kind : kinds) {
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    {
      auto table = std::make_unique<CTable>();
      for (int c = 0; c < kReleaseColumns; ++c) table->AddColumn(L"Column");
      for (int r = 0; r < kRows; ++r) {
        table->AddRow(-1);
        for (int c = 0; c < kReleaseColumns; ++c) table->SetCellText(r, c, DuplicateTextW(kind.text, 0));
      }
      const std::size_t held = mallinfo2().uordblks - before;
      const double perCell = static_cast<double>(held) / (kRows * kReleaseColumns);
      const std::wstring wide(kind.text);
      std::size_t utf8 = 0;
      for (wchar_t c : wide) utf8 += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
      const double wideBytes = static_cast<double>((wide.size() + 1) * sizeof(wchar_t));
      std::printf(
          "  %-8s %2zu chars: %.1f bytes per cell; UTF-8 text %zu bytes (goal %zu: x%.2f of it), "
          "wide text %.0f bytes (goal %.0f: x%.2f of it)\n",
          kind.name, wide.size(), perCell, utf8, 2 * utf8 + 16, perCell / static_cast<double>(2 * utf8 + 16), wideBytes,
          2 * wideBytes + 16, perCell / (2 * wideBytes + 16));
    }
  }
  std::printf("\n");
}

// The yardstick: the same texts, allocated the same way, released by their owner.
void ReleasePlainTexts(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<wchar_t[]>> texts;
    texts.reserve(static_cast<std::size_t>(rows) * kReleaseColumns);
    for (int i = 0; i < rows * kReleaseColumns; ++i) texts.emplace_back(DuplicateTextW(std::to_wstring(i).c_str(), 0));
    state.ResumeTiming();
    texts.clear();
  }
  state.SetItemsProcessed(state.iterations() * rows * kReleaseColumns);
}

BENCHMARK(ReleaseTable)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ReleasePlainTexts)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);

void MergeIntoTheMiddle(benchmark::State& state) { Merge<true>(state); }
void MergeAtTheEnd(benchmark::State& state) { Merge<false>(state); }

BENCHMARK(MergeIntoTheMiddle)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeAtTheEnd)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

class RatioReporter : public vellamora::bench::RunCollector {
 public:
  void PrintRatios() const override {
    std::printf("\nMerge into the middle over merge at the end, same rows:\n");
    for (const char* rows : {"5000", "40000"}) {
      const auto middle = times_.find(std::string("MergeIntoTheMiddle/") + rows);
      const auto end = times_.find(std::string("MergeAtTheEnd/") + rows);
      if (middle == times_.end() || end == times_.end() || end->second <= 0) continue;
      std::printf("  %6s rows  x%.2f\n", rows, middle->second / end->second);
    }
    const auto table = times_.find("ReleaseTable/20000/iterations:2");
    const auto plain = times_.find("ReleasePlainTexts/20000/iterations:2");
    if (table != times_.end() && plain != times_.end() && plain->second > 0)
      std::printf("\nRelease of a 200000-cell table over release of its texts as plain arrays: x%.2f\n",
                  table->second / plain->second);
  }

 protected:
  // The median comes last and stands for the run.
  void Collect(const Run& run, bool) override { times_[run.run_name.str()] = run.GetAdjustedRealTime(); }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  PrintBytesPerCell();
  RatioReporter reporter;
  return vellamora::bench::RunRepeated(argc, argv, reporter);
}
