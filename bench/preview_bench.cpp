// How long the preview takes for the fullest table file: 3999 points moving
// for 100 frames at scale 2, drawn only, and drawn and encoded as a GIF, and
// the still with trails. Run: build/default/bench/preview_bench
// The whole program on the bundled explode example, against gifsicle and an
// older build, time, size and memory: bench/run_preview_bench.sh
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "gif_file.h"
#include "png_file.h"
#include "render.h"

namespace {

constexpr int kPoints = 3999;

// Points on random pixels moving by up to two pixels a frame each way, so
// that many leave the screen during the animation.
MotionTables fullest_tables() {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> column(0, kScreenWidth - 1);
  std::uniform_int_distribution<int> row(0, kScreenHeight - 1);
  std::uniform_int_distribution<int> delta(-256, 256);
  MotionTables tables;
  for (int k = 0; k < kPoints; ++k) {
    tables.posX[k] = static_cast<uint16_t>(column(random) * kSubpixelsPerPixel);
    tables.posY[k] = static_cast<uint16_t>(row(random) * kSubpixelsPerPixel);
    tables.delX[k] = static_cast<int16_t>(delta(random));
    tables.delY[k] = static_cast<int16_t>(delta(random));
  }
  return tables;
}

void BM_DrawFrames(benchmark::State& state) {
  const MotionTables tables = fullest_tables();
  const Screen base = background_screen(nullptr);
  Screen frame;
  for (auto _ : state) {
    for (int t = 0; t < 100; ++t) {
      frame.pixels = base.pixels;
      benchmark::DoNotOptimize(draw_points(tables, kPoints, t, frame));
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DrawFrames)->Unit(benchmark::kMillisecond);

// The whole animation as vortapix-preview writes it, into a temporary file.
void BM_AnimationGif(benchmark::State& state) {
  const MotionTables tables = fullest_tables();
  PreviewSettings settings;
  settings.frames = 100;
  settings.scale = static_cast<int>(state.range(0));
  FILE* out = std::tmpfile();
  if (!out) {
    state.SkipWithError("no temporary file");
    return;
  }
  std::string error;
  long bytes = 0;
  for (auto _ : state) {
    std::rewind(out);
    if (!write_animation(out, tables, kPoints, nullptr, settings, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::fflush(out);
    bytes = std::ftell(out);
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * settings.frames);
  state.counters["gif_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AnimationGif)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_StillPng(benchmark::State& state) {
  const MotionTables tables = fullest_tables();
  PreviewSettings settings;
  settings.scale = 2;
  FILE* out = std::tmpfile();
  if (!out) {
    state.SkipWithError("no temporary file");
    return;
  }
  std::string error;
  for (auto _ : state) {
    std::rewind(out);
    if (!write_still(out, tables, kPoints, nullptr, settings, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::fclose(out);
}
BENCHMARK(BM_StillPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
