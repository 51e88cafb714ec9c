// The program's operator new and delete under the common allocation kinds,
// beside plain malloc and free (and calloc, which zeroes as kind 1 does), on
// one thread and on eight. At the end a table gives each kind's time over
// the plain heap's for the same size and thread count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

#include "foundation/MemoryManager.h"
#include "foundation/ThreadAllocationModes.h"
#include "platform/CurrentThread.h"

namespace {

constexpr int kBatch = 64;

// Keeps a few blocks alive at a time, as real code does, so the heap is not
// simply handing the same block back.
template <class Allocate, class Release>
void Churn(benchmark::State& state, Allocate allocate, Release release) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  void* blocks[kBatch];
  for (auto _ : state) {
    for (void*& block : blocks) {
      block = allocate(bytes);
      benchmark::DoNotOptimize(block);
    }
    for (void* block : blocks) release(block);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void PlainMalloc(benchmark::State& state) {
  Churn(state, [](std::size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

// Plain malloc of the same size plus the 16 bytes the block header takes:
// how much of the difference is the heap's size class rather than our code.
void PlainMallocWithHeaderRoom(benchmark::State& state) {
  Churn(state, [](std::size_t n) { return std::malloc(n + 16); }, [](void* p) { std::free(p); });
}

void PlainCalloc(benchmark::State& state) {
  Churn(state, [](std::size_t n) { return std::calloc(1, n); }, [](void* p) { std::free(p); });
}

template <int Kind>
void NewDeleteKind(benchmark::State& state) {
  PushThreadAllocationMode(ProcessAllocationModes(), vellamora::CurrentThreadId(), Kind, nullptr);
  Churn(state, [](std::size_t n) { return ::operator new(n); }, [](void* p) { ::operator delete(p); });
  PopThreadAllocationMode(ProcessAllocationModes(), vellamora::CurrentThreadId());
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->Arg(32)->Arg(1024)->Threads(1)->Threads(8)->UseRealTime();
}

BENCHMARK(PlainMalloc)->Apply(Sizes);
BENCHMARK(PlainMallocWithHeaderRoom)->Apply(Sizes);
BENCHMARK(PlainCalloc)->Apply(Sizes);
BENCHMARK(NewDeleteKind<0>)->Apply(Sizes);
BENCHMARK(NewDeleteKind<1>)->Apply(Sizes);
BENCHMARK(NewDeleteKind<4>)->Apply(Sizes);

// Collects nanoseconds per block of every run beside the usual console output.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const auto slash = name.find('/');
      const std::string family = name.substr(0, slash);
      const std::string shape = name.substr(slash + 1);  // size/real_time/threads
      const double perBlock = run.GetAdjustedRealTime() / kBatch / run.threads;
      times_[{family, shape}] = perBlock * run.threads;  // wall time per block per thread
    }
  }

  void PrintRatios() const {
    std::printf("\nTime per new/delete pair over plain malloc/free (and over calloc for kind 1):\n");
    for (const auto& [key, time] : times_) {
      const auto& [family, shape] = key;
      if (family.rfind("NewDeleteKind", 0) != 0) continue;
      const auto plain = times_.find({"PlainMalloc", shape});
      const auto zeroed = times_.find({"PlainCalloc", shape});
      const auto roomy = times_.find({"PlainMallocWithHeaderRoom", shape});
      if (plain == times_.end()) continue;
      std::printf("  %-18s %-28s %7.2f ns  x%.2f malloc", family.c_str(), shape.c_str(), time,
                  time / plain->second);
      if (roomy != times_.end()) std::printf("  x%.2f malloc(+16)", time / roomy->second);
      if (family == "NewDeleteKind<1>" && zeroed != times_.end())
        std::printf("  x%.2f calloc", time / zeroed->second);
      std::printf("\n");
    }
  }

 private:
  std::map<std::tuple<std::string, std::string>, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
