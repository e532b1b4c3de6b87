// Line numbers past the 32-bit range, reached through the reader's seam that
// numbers the first line freely instead of through billions of lines.
#include <gtest/gtest.h>

#include <string>

#include "instructions.h"
#include "instructions_internal.h"
#include "temp_dir.h"

namespace {

constexpr int64_t kLastInt32Line = 2147483647;

class LineNumbers : public testing::Test {
 protected:
  const char* file_with(const std::string& content) {
    write_file(file_, content);
    pointsets = {};
    return file_.c_str();
  }
  TempDir dir_;
  std::string file_ = dir_.file("in.txt");
};

TEST_F(LineNumbers, CountOnPastTheInt32Range) {
  const char* in = file_with("# a\n5 a.bmp <x;y>\n\n  6 b.bmp <x;y>\n7 c.bmp <x;y>\n");
  testing::internal::CaptureStderr();
  parse_instructions_from_line(in, kLastInt32Line);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "Note: line 2147483650 starts with a blank and is skipped, but looks like a point set\n");
  EXPECT_EQ(pointset_lines[0], 2147483648);
  EXPECT_EQ(pointset_lines[1], 2147483651);
}

TEST_F(LineNumbers, RefusalsNameLinesPastTheUint32Range) {
  const char* in = file_with("# a\n5 a.bmp <x>\n");
  EXPECT_EXIT(parse_instructions_from_line(in, 4294967295), testing::ExitedWithCode(1),
              "^\nERROR: Line 4294967296: no \";\" between the X and Y expressions\n$");
}

}  // namespace
