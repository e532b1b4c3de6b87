// Line numbers past the 32-bit range, reached through the reader's seam that
// numbers the first line freely instead of through billions of lines.
#include <gtest/gtest.h>

#include <string>

#include "instructions.h"
#include "instructions_internal.h"
#include "temp_dir.h"

namespace {

// The largest value a signed 32-bit integer holds; one line further no longer fits.
constexpr int64_t kLastInt32Line = 2147483647;

class LineNumbers : public testing::Test {
 protected:
  // The returned pointer belongs to file_ and stays valid while the fixture lives and file_ is
  // unchanged.
  const char* file_with(const std::string& content) {
    write_file(file_, content);
    pointsets = {};
    return file_.c_str();
  }
  TempDir dir_;
  std::string file_ = dir_.file("in.txt");
};

// The comment line gets 2147483647, so the first set is on 2147483648, the indented one on
// 2147483650 and the last on 2147483651. The note's number and its text are checked separately, as
// each could be narrowed on its own.
TEST_F(LineNumbers, CountOnPastTheInt32Range) {
  const char* in = file_with("# a\n5 a.bmp <x;y>\n\n  6 b.bmp <x;y>\n7 c.bmp <x;y>\n");
  const InstructionRead read = read_instructions_from_line(in, kLastInt32Line);
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_EQ(read.notes[0].line, 2147483650);
  EXPECT_EQ(read.notes[0].text,
            "line 2147483650 starts with a blank and is skipped, but looks like a point set");
  EXPECT_FALSE(read.refusal);
  EXPECT_EQ(pointset_lines[0], 2147483648);
  EXPECT_EQ(pointset_lines[1], 2147483651);
}

// The faulty set is one line after 4294967295, and an unsigned 32-bit number would wrap to 0
// there.
TEST_F(LineNumbers, RefusalsNameLinesPastTheUint32Range) {
  const char* in = file_with("# a\n5 a.bmp <x>\n");
  const InstructionRead read = read_instructions_from_line(in, 4294967295);
  ASSERT_TRUE(read.refusal);
  EXPECT_EQ(read.refusal->line, 4294967296);
  EXPECT_EQ(read.refusal->message, "Line 4294967296: no \";\" between the X and Y expressions");
}

}  // namespace
