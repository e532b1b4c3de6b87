// Both programs under a real limit of their address space (RLIMIT_AS), at a
// table of sizes from the least in which the program starts at all up to
// plenty: every run ends by itself with status 0, or with status 1 and its
// error line, and a run that fails leaves the folder as it was, without a
// temporary file. The sanitizers reserve far more address space than any such
// limit allows, so their builds skip these runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bmp16.h"
#include "folder_snapshot.h"
#include "run_process.h"
#include "sanitizers.h"
#include "temp_dir.h"

namespace {

constexpr rlim_t kKiB = 1024;
constexpr rlim_t kMiB = 1024 * kKiB;
constexpr int kLoaderFailed = 127;  // the system could not even load the program

// The least address space in which the program runs its own code: below it
// the system's loader gives up before main. Found by halving on --version.
rlim_t least_to_start(const std::string& program) {
  rlim_t low = 1 * kMiB;     // fails to load
  rlim_t high = 256 * kMiB;  // loads
  while (high - low > 4 * kKiB) {
    const rlim_t middle = (low + high) / 2;
    const ProcessResult r = run_process(program, {"--version"}, {.address_space = middle});
    (r.status == kLoaderFailed ? low : high) = middle;
  }
  return high;
}

// Sizes above the least: fine steps where the programs' own allocations
// begin, coarse ones up to where the largest picture fits.
std::vector<rlim_t> sizes_above(rlim_t least) {
  std::vector<rlim_t> sizes;
  for (rlim_t extra = 0; extra <= 1 * kMiB; extra += 64 * kKiB) sizes.push_back(least + extra);
  for (rlim_t extra = 2 * kMiB; extra <= 16 * kMiB; extra += kMiB) sizes.push_back(least + extra);
  for (const rlim_t extra : {24, 32, 64}) sizes.push_back(least + extra * kMiB);
  return sizes;
}

struct Case {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  std::string output;      // the file a successful run writes
  std::string error_line;  // how the program's error message begins
};

class MemoryLimit : public testing::Test {
 protected:
  void SetUp() override {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizers cannot run under an address space limit";
    // A bitmap far larger than the screen, which the loader holds whole, and
    // a ring on the screen.
    const BitmapPtr big(bmp_create(2048, 2048, 4));
    ASSERT_NE(big, nullptr);
    bmp_rect(big.get(), 0, 0, 319, 199, 0);
    for (int y = 0; y < 200; y += 2) bmp_rect(big.get(), 0, y, 319, y, 9);
    ASSERT_EQ(bmp_save(big.get(), dir_.file("big.bmp").c_str(), 0), 1);
    const BitmapPtr ring(bmp_create(320, 200, 1));
    ASSERT_NE(ring, nullptr);
    bmp_rect(ring.get(), 100, 50, 219, 149, 1);
    ASSERT_EQ(bmp_save(ring.get(), dir_.file("ring.bmp").c_str(), 0), 1);
    write_file(dir_.file("in.txt"), "3000 big.bmp <x/40;y/40>\n999 ring.bmp <r=rnd(2);r>\n");
    ASSERT_EQ(
        run_process(VORTAPIX_EXE, {"in.txt", "e.msc"}, {.workdir = dir_.path().string()}).status,
        0);
    write_file(dir_.file("out.msc"), std::string(32000, 'x'));
  }

  void expect_clean_ends(const Case& c) {
    SCOPED_TRACE(c.what);
    const FolderSnapshot before = snapshot(dir_.path());
    for (const rlim_t size : sizes_above(least_to_start(c.program))) {
      const ProcessResult r =
          run_process(c.program, c.args, {.workdir = dir_.path().string(), .address_space = size});
      const std::string at = std::to_string(size / kKiB) + " KiB";
      ASSERT_FALSE(r.timed_out) << at;
      ASSERT_TRUE(r.status == 0 || r.status == 1) << at << ": status " << r.status << ", " << r.err;
      if (r.status == 1) {
        EXPECT_NE(r.err.find(c.error_line), std::string::npos) << at << ": " << r.err;
        EXPECT_EQ(snapshot(dir_.path()), before) << at << ": nothing written, nothing left";
      } else {
        FolderSnapshot expected = before;
        expected[c.output] = read_file(dir_.file(c.output));
        EXPECT_EQ(snapshot(dir_.path()), expected) << at << ": only the output is new";
        if (c.output != "out.msc") std::filesystem::remove(dir_.file(c.output));
        write_file(dir_.file("out.msc"), std::string(32000, 'x'));
      }
    }
  }

  TempDir dir_;
};

TEST_F(MemoryLimit, TheToolEndsWithItsMessageOrItsTables) {
  expect_clean_ends({"vortapix", VORTAPIX_EXE, {"in.txt", "out.msc"}, "out.msc", "\nERROR: "});
}

class PreviewMemoryLimit : public MemoryLimit, public testing::WithParamInterface<const char*> {};

TEST_P(PreviewMemoryLimit, EachWriterEndsWithItsMessageOrItsPicture) {
  const char* picture = GetParam();
  expect_clean_ends({picture,
                     VORTAPIX_PREVIEW_EXE,
                     {"-s", "4", "-n", "8", "e.msc", picture},
                     picture,
                     "vortapix-preview: "});
}

INSTANTIATE_TEST_SUITE_P(Writers, PreviewMemoryLimit,
                         testing::Values("p.png", "p.gif", "p.html", "p.csv", "p.h", "p.inc"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(2);
                         });

}  // namespace
