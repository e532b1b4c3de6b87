// Point placement alone: one set of points placed on each example bitmap, the
// whole screen scanned and the candidates listed every time, as the tool does
// for a set whose bitmap no earlier set named. Run: build/default/bench/placement_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "random_draws.h"
#include "vortapix.h"

namespace {

void BM_PlacePoints(benchmark::State& state, const char* name) {
  const BitmapPtr bmp(bmp_load((std::string(VORTAPIX_EXAMPLES) + "/" + name).c_str()));
  if (!bmp) {
    state.SkipWithError("example bitmap missing");
    return;
  }
  const auto points = static_cast<uint32_t>(state.range(0));
  seed_draws(1);
  for (auto _ : state) {
    import_points(bmp.get(), 0, points);
    benchmark::DoNotOptimize(MSCposX.data());
  }
}

BENCHMARK_CAPTURE(BM_PlacePoints, ring, "ring.bmp")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlacePoints, logo, "logo.bmp")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlacePoints, spray, "spray.bmp")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlacePoints, ring_3999, "ring.bmp")->Arg(3999)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Every placement prints its report line, so standard output goes nowhere
  // and the benchmark reports on standard error.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
