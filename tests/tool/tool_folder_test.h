// Whole runs of the built vortapix program in a scratch folder of the test's
// own, on instruction files and bitmaps that the test writes there.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bmp16.h"
#include "independent_tables.h"
#include "run_process.h"
#include "temp_dir.h"

// The fixture of the tests that run the program: a folder of the test's own
// and the runs in it.
class ToolFolderTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // A bitmap file in the folder whose set pixels, those where is_set holds,
  // have the given colour.
  void bitmap(const std::string& name, int width, int height, int bpp,
              const std::function<bool(int, int)>& is_set, int colour = 1) {
    const BitmapPtr bmp(bmp_create(width, height, bpp));
    ASSERT_NE(bmp, nullptr);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) bmp_putpixel(bmp.get(), x, y, is_set(x, y) ? colour : 0);
    ASSERT_EQ(bmp_save(bmp.get(), path(name).c_str(), 0), 1);
  }
  // A full-screen 4-bit bitmap with the given set pixels.
  void screen(const std::string& name, const std::set<std::pair<int, int>>& pixels) {
    bitmap(
        name, 320, 200, 4,
        [&](int x, int y) {
          return pixels.count({x, y}) > 0;
        },
        9);
  }

  // Runs the program in the folder on these instructions, written to in.txt.
  ProcessResult run(const std::string& instructions, const std::string& out = "out.msc",
                    const RunOptions& options = {}) const {
    write_file(path("in.txt"), instructions);
    return run_args({"in.txt", out}, options);
  }
  ProcessResult run_args(const std::vector<std::string>& args, RunOptions options = {}) const {
    options.workdir = folder_.string();
    return run_process(VORTAPIX_EXE, args, options);
  }
  // Runs instructions that must fail and checks that a previous output survives.
  ProcessResult run_failing(const std::string& instructions) const {
    write_file(path("out.msc"), "previous");
    ProcessResult r = run(instructions);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(output(), "previous") << "the output file is untouched";
    return r;
  }

  std::string output(const std::string& out = "out.msc") const { return read_file(path(out)); }
  Tables tables() const { return decode_tables(output()); }

  TempDir dir_;
  std::filesystem::path folder_ = dir_.path();  // where the program runs
};
