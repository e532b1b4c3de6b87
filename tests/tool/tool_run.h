// Whole runs of the built vortapix program in a scratch folder, with bitmaps
// written by the test and the environment variables it sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "bmp16.h"
#include "run_process.h"
#include "temp_dir.h"

// Sets (or, with no value, removes) an environment variable for the life of
// the object; the programs the test starts inherit it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ToolRun : public testing::Test {
 protected:
  // A bitmap file in the test's folder whose set pixels are those where is_set holds.
  void bitmap(const std::string& name, int width, int height, int bpp,
              const std::function<bool(int, int)>& is_set) {
    const BitmapPtr bmp(bmp_create(width, height, bpp));
    ASSERT_NE(bmp, nullptr);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) bmp_putpixel(bmp.get(), x, y, is_set(x, y) ? 1 : 0);
    ASSERT_EQ(bmp_save(bmp.get(), dir_.file(name).c_str(), 0), 1);
  }

  ProcessResult run(const std::string& instructions, const std::string& out = "out.msc") {
    write_file(dir_.file("in.txt"), instructions);
    return run_process(VORTAPIX_EXE, {"in.txt", out}, dir_.path().string());
  }
  std::string output(const std::string& out = "out.msc") const { return read_file(dir_.file(out)); }

  TempDir dir_;
};
