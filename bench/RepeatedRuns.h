#pragma once
// The main of a benchmark that prints ratios after its runs: five
// repetitions, in random order, unless the command line says otherwise, since
// one run alone swings with the machine's load and the heap's state.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace vellamora::bench {

// The console output as usual, and each run handed to Collect: every
// repetition, then their median (which comes after them).
class RunCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) Collect(run, median);
    }
  }

  // What the runs showed, printed after the last.
  virtual void PrintRatios() const = 0;

 protected:
  virtual void Collect(const Run& run, bool median) = 0;
};

// Runs every benchmark through the reporter, then prints its ratios; the result of main.
inline int RunRepeated(int argc, char** argv, RunCollector& reporter) {
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](const char* flag) {
    for (int i = 1; i < argc; ++i)
      if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
  };
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  if (!given("--benchmark_repetitions")) args.push_back(repetitions);
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vellamora::bench
