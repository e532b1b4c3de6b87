// What the live preview learns of a run of the tool: the notes and the error
// of its run report, each with the instruction file's line it is about, as
// the tool itself gives them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "live_preview.h"
#include "run_report.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

// Runs the built tool in a folder of the test's own, beside a copy of the
// ring example.
class LiveReport : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::filesystem::path(VORTAPIX_SOURCE_DIR) / "examples/ring.bmp",
                               dir_.path() / "ring.bmp");
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { std::filesystem::current_path(back_); }

  RunReport run(const std::string& instructions) {
    write_file("in.txt", instructions);
    result_ = run_tool(VORTAPIX_EXE, "in.txt", 1, 30000);
    return read_run_report(result_.report);
  }

  TempDir dir_;
  std::filesystem::path back_ = std::filesystem::current_path();
  ToolProcessResult result_;
};

TEST_F(LiveReport, TheErrorComesWithItsLine) {
  const struct {
    const char* instructions;
    const char* error;
    int64_t line;
  } cases[] = {
      {"# c\n\n1 ring.bmp <x;y>\n3 a.bmp x;y\n", "Line 4: no \"<\" before the X expression", 4},
      {"1 ring.bmp <x;y>\n1 nothing.bmp <x;y>\n",
       "Could not open bitmap nothing.bmp of the point set in line 2: No such file or directory",
       2},
      // An expression that fails at a point: the line of the point's set.
      {"40 ring.bmp <x;y>\n\n20 ring.bmp <x/0;1>\n",
       "Improper X component in x/0\nDivide by zero at char 2\nPoint=40 X=", 3},
      // The set that takes the total past the limit.
      {"3000 ring.bmp <x;y>\n# c\n3000 ring.bmp <x;y>\n", "Points limit exceeded!\nLine 3: ", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instructions);
    const RunReport report = run(c.instructions);
    EXPECT_FALSE(result_.ok);
    EXPECT_TRUE(report.error.text.starts_with(c.error)) << report.error.text;
    EXPECT_EQ(report.error.line, c.line);
    // The same words as on standard error, for a person.
    EXPECT_NE(result_.err.find("\nERROR: " + report.error.text + "\n"), std::string::npos);
  }
}

TEST_F(LiveReport, NotesComeInOrderWithTheirLines) {
  const RunReport report = run("  4 ring.bmp <x;y>\nl00 ring.bmp <x;y>\n0 end\n5 ring.bmp <x;y>\n");
  EXPECT_TRUE(result_.ok);
  EXPECT_TRUE(report.error.text.empty());
  ASSERT_EQ(report.notes.size(), 3u);
  EXPECT_EQ(report.notes[0].line, 1);
  EXPECT_EQ(report.notes[0].text,
            "line 1 starts with a blank and is skipped, but looks like a point set");
  EXPECT_EQ(report.notes[1].line, 2);
  EXPECT_EQ(report.notes[1].text,
            "line 2 ends the list of point sets (it does not start with a number): the 2 set "
            "lines after it are not used");
  EXPECT_EQ(report.notes[2].line, 0);
  EXPECT_EQ(report.notes[2].text,
            "instruction file in.txt has no point set: the tables are all zero");
}

TEST(RunReportRecords, AnyTextReadsBackAndACutRecordEndsTheList) {
  const std::string report =
      "note 3 12\nline\nbreak 1\nerror 0 14\nERROR: 100% ok\nnote 7 20\ncut short";
  const std::vector<ReportRecord> records = read_report_records(report);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, ReportKind::kNote);
  EXPECT_EQ(records[0].line, 3);
  EXPECT_EQ(records[0].text, "line\nbreak 1");
  EXPECT_EQ(records[1].kind, ReportKind::kError);
  EXPECT_EQ(records[1].line, 0);
  EXPECT_EQ(records[1].text, "ERROR: 100% ok");
  for (const char* bad : {"warning 1 1\nx\n", "note -1 1\nx\n", "note 1 5\nx\n", "note 1\n"})
    EXPECT_TRUE(read_report_records(bad).empty()) << bad;
}

}  // namespace
