// What the live preview makes of the tool's standard error: the notes and the
// error in the tool's words, each with the instruction file's line it is
// about, found in the message or through the failing entry's set.
#include <gtest/gtest.h>

#include "live_preview.h"

namespace {

const std::vector<SetRun> kSets = {
    {0, 40, 3, "ring.bmp", "x/10", "y/10"},
    {40, 20, 7, "spray.bmp", "x/0", "1"},
    {60, 3950, 9, "logo.bmp", "1", "1"},
};

TEST(LiveReport, EachMessageGetsItsLine) {
  const struct {
    const char* err;
    const char* error;
    int64_t error_line;
  } cases[] = {
      {"\nERROR: Line 5: no \"<\" before the X expression\n",
       "Line 5: no \"<\" before the X expression", 5},
      {"\nERROR: Could not open bitmap a.bmp of the point set in line 12: No such file or "
       "directory\n",
       "Could not open bitmap a.bmp of the point set in line 12: No such file or directory", 12},
      // An expression fails at an entry: the line is that of the entry's set.
      {"\nERROR: Improper X component in x/0\nDivide by zero at char 2\nPoint=45 X=-3 Y=100\n\n",
       "Improper X component in x/0\nDivide by zero at char 2\nPoint=45 X=-3 Y=100", 7},
      {"\nERROR: Improper X component in x\nMath Error at char 1\nPoint=5000 X=0 Y=0\n", nullptr,
       0},
      // The set that takes the total past the limit.
      {"\nERROR: Points limit exceeded!\n", "Points limit exceeded!", 9},
      {"\nERROR: Could not find Instruction File\n", "Could not find Instruction File", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const RunReport report = read_run_report(c.err, kSets);
    if (c.error) {
      EXPECT_EQ(report.error.text, c.error);
    }
    EXPECT_EQ(report.error.line, c.error_line);
    EXPECT_TRUE(report.notes.empty());
  }
}

TEST(LiveReport, NotesBeforeAnErrorAreKeptInOrder) {
  const RunReport report = read_run_report(
      "Note: line 4 starts with a blank and is skipped, but looks like a point set\n"
      "Note: the point set in line 3 asks for 40 points, but bitmap ring.bmp has 7 set pixels: "
      "33 of the points stay at the top-left pixel\n"
      "Note: instruction file in.txt has no point set: the tables are all zero\n"
      "\nERROR: Line 9: negative point count -5\n",
      kSets);
  ASSERT_EQ(report.notes.size(), 3u);
  EXPECT_EQ(report.notes[0].line, 4);
  EXPECT_EQ(report.notes[0].text.rfind("line 4 starts with a blank", 0), 0u);
  EXPECT_EQ(report.notes[1].line, 3);
  EXPECT_EQ(report.notes[2].line, 0);
  EXPECT_EQ(report.error.text, "Line 9: negative point count -5");
  EXPECT_EQ(report.error.line, 9);
}

}  // namespace
