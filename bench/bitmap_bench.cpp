// Load and save times of a 320 x 200 bitmap at 4 bits per pixel, the size the
// tool reads once per point set.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bmp16.h"

namespace {

// A scratch file name in the temporary directory, removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    std::string templ = (std::filesystem::temp_directory_path() / "vortapix_bench_XXXXXX").string();
    const int fd = ::mkstemp(templ.data());
    if (fd >= 0) ::close(fd);
    name_ = templ;
  }
  ~ScratchFile() { std::filesystem::remove(name_); }
  const char* name() const { return name_.c_str(); }

 private:
  std::string name_;
};

BITMAP16* screen_picture() {
  BITMAP16* bmp = bmp_create(320, 200, 4);
  for (int y = 0; y < 200; ++y) bmp_rect(bmp, 0, y, 319, y, y % 16);
  return bmp;
}

void BM_Save320x200(benchmark::State& state) {
  ScratchFile file;
  BITMAP16* bmp = screen_picture();
  for (auto _ : state) {
    if (!bmp_save(bmp, file.name(), 0)) state.SkipWithError("save failed");
  }
  bmp_free(bmp);
  state.SetBytesProcessed(state.iterations() * 32118);
}
BENCHMARK(BM_Save320x200);

void BM_Load320x200(benchmark::State& state) {
  ScratchFile file;
  BITMAP16* bmp = screen_picture();
  const bool saved = bmp_save(bmp, file.name(), 0) == 1;
  bmp_free(bmp);
  if (!saved) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    BITMAP16* loaded = bmp_load(file.name());
    if (!loaded) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
    bmp_free(loaded);
  }
  state.SetBytesProcessed(state.iterations() * 32118);
}
BENCHMARK(BM_Load320x200);

}  // namespace

BENCHMARK_MAIN();
