// Merging one table's rows into another: into the middle, where every row
// after the position has to make room, beside appending the same rows at the
// end, where none does. A merge that inserted row by row would make the middle
// case grow with the product of the two tables' sizes; the ratio at the end of
// the run shows whether it stays a small constant as the tables grow.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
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
  }

 protected:
  // The median comes last and stands for the run.
  void Collect(const Run& run, bool) override { times_[run.run_name.str()] = run.GetAdjustedRealTime(); }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return vellamora::bench::RunRepeated(argc, argv, reporter);
}
