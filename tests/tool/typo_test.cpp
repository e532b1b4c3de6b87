// A mistyped instruction file: what the run says about the line as it was
// read, and that a table of points it would replace by empty tables is kept.
#include <filesystem>
#include <string>

#include "tool_folder_test.h"

namespace {

// Each test gets its own fixture with the two bitmaps, and its tool runs share one folder, so what
// one run writes is there for the next to replace.
class Typos : public ToolFolderTest {
 protected:
  void SetUp() override {
    // Every even column is set, 160 of 320 across 200 rows, which makes 32000 set pixels: plenty
    // for the 5 points that the baseline line asks for.
    bitmap("half.bmp", 320, 200, 1, [](int x, int) { return x % 2 == 0; });
    bitmap("empty.bmp", 320, 200, 4, [](int, int) { return false; });
  }
};

bool ends_with(const std::string& text, const std::string& end) {
  // The size test has to come first: with a shorter text the unsigned subtraction would wrap and
  // compare would throw std::out_of_range instead of giving false.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Rows are filled by position, so the order of the fields matters. The two flags at the end are
// both bool, and swapping them in a row would still compile.
struct Case {
  const char* what;
  std::string instructions;
  int status;
  std::string err;          // all of standard error, or its end when `err_is_end`
  bool err_is_end = false;  // for messages that show random coordinates
  bool kept = false;        // the previous table is kept as out.msc.bak0
};

TEST_F(Typos, EachSaysHowTheLineWasReadAndNoTableOfPointsIsLost) {
  // These two are std::string rather than literals so that a row can append them with +. When a
  // row uses both, the backup message comes first, as the tool prints it.
  const std::string kept = "kept the previous out.msc as out.msc.bak0\n";
  const std::string empty =
      "Note: instruction file in.txt has no point set: the tables are all zero\n";
  const Case cases[] = {
      {"a letter l for the 1", "l00 half.bmp <x/40;y/40>\n", 0,
       "Note: line 1 ends the list of point sets (it does not start with a number), but looks "
       "like a point set\n" +
           kept + empty,
       false, true},
      {"a hexadecimal count", "# effect\n0x64 half.bmp <x/40;y/40>\n", 0,
       "Note: line 2: the count is read as 0 and the bitmap name as x64\n" + kept + empty, false,
       true},
      {"letters O for the zeros", "7OO half.bmp <x/40;y/40>\n", 1,
       "Note: line 1: the count is read as 7 and the bitmap name as OO\n\nERROR: Could not open "
       "bitmap OO of the point set in line 1: No such file or directory\n"},
      {"an exponent", "3 half.bmp <1;1>\n1e3 half.bmp <x/40;y/40>\n", 1,
       "Note: line 2: the count is read as 1 and the bitmap name as e3\n\nERROR: Could not open "
       "bitmap e3 of the point set in line 2: No such file or directory\n",
       true},
      {"a fraction", "100.5 half.bmp <x/40;y/40>\n", 1,
       "Note: line 1: the count is read as 100 and the bitmap name as .5\n\nERROR: Could not "
       "open bitmap .5 of the point set in line 1: No such file or directory\n"},
      {"words before the expressions", "5 half.bmp big ring.bmp <x/40;y/40>\n", 0,
       "Note: line 1: the count is read as 5 and the bitmap name as half.bmp; \"big ring.bmp\" "
       "before \"<\" is not used\n"},
      {"no closing bracket", "5 half.bmp <x/40;y/40\n", 1,
       "\nin the point set of line 1, on bitmap half.bmp\nline 1 has no \">\" after its Y "
       "expression, so the line end became part of it\n",
       true},
      {"blanks that make an expression too long",
       "5 half.bmp <x/40;" + std::string(150, ' ') + "y/40>\n", 1,
       "\nERROR: Line 1: Y expression longer than 127 characters\nit has 154 characters, 150 of "
       "them blanks: blanks count too, since the expression is kept as written\n"},
      {"a bitmap without set pixels", "5 empty.bmp <0;0>\n", 0,
       "Note: the point set in line 1 asks for 5 points, but bitmap empty.bmp has 0 set pixels: "
       "5 of the points stay at the top-left pixel\n" +
           kept,
       false, true},
  };
  for (const Case& c : cases) {
    // A backup left by an earlier row would make the existence check below fail for a row that
    // expects none.
    std::filesystem::remove(path("out.msc.bak0"));
    // This gives each row a table with points to lose. It is an ASSERT because the comparisons
    // below mean nothing without that table.
    ASSERT_EQ(run("5 half.bmp <x/40;y/40>\n").status, 0);
    // Read before the second run, which may replace the file.
    const std::string previous = output();
    const ProcessResult r = run(c.instructions);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.err_is_end) {
      EXPECT_TRUE(ends_with(r.err, c.err)) << c.what << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, c.err) << c.what;
    }
    EXPECT_EQ(output().size(), 32000u) << c.what;
    if (c.status != 0) {
      EXPECT_EQ(output(), previous) << c.what << ": a failed run writes nothing";
    }
    // Checked in both directions: a row that fails, or that replaces points by other points, must
    // leave no backup.
    EXPECT_EQ(std::filesystem::exists(path("out.msc.bak0")), c.kept) << c.what;
    if (c.kept) {
      EXPECT_EQ(read_file(path("out.msc.bak0")), previous) << c.what;
    }
  }
}

// The first run leaves tables without points, so the mistyped line in the second has nothing worth
// keeping to replace. Only the word "kept" is looked for, since other notes may still be printed.
TEST_F(Typos, EmptyTablesReplaceEmptyTablesWithoutABackup) {
  ASSERT_EQ(run("0 end\n").status, 0);
  const ProcessResult r = run("l00 half.bmp <x/40;y/40>\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("kept"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(path("out.msc.bak0")));
}

}  // namespace
