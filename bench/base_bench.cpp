#include <benchmark/benchmark.h>

#include "platform/Utf8.h"

// Text crosses into UTF-8 at every file and XML boundary.
static void BM_WideToUtf8(benchmark::State& state) {
  std::wstring text(static_cast<size_t>(state.range(0)), L'\u0416');
  for (auto _ : state) benchmark::DoNotOptimize(vellamora::WideToUtf8(text));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_WideToUtf8)->Arg(64)->Arg(64 * 1024);
