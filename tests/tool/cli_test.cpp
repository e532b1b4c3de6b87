// End-to-end runs of the built vortapix program on files written by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "tool_folder_test.h"

namespace {

using Vortapix = ToolFolderTest;

// Command line -------------------------------------------------------------

TEST_F(Vortapix, NoArgumentsPrintsUsage) {
  const ProcessResult r = run_args({});
  EXPECT_EQ(r.status, 1);
  // The usage stops right after <outfile>, without a newline; --help prints the same two lines and
  // goes on with a blank line and the options.
  EXPECT_EQ(r.out, "VORTAPIX.EXE USAGE:\nVORTAPIX.EXE <infile> <outfile>");
  EXPECT_EQ(r.err, "");
}

TEST_F(Vortapix, HelpAndVersionAsTheOnlyArgument) {
  for (const char* help : {"--help", "-h"}) {
    const ProcessResult r = run_args({help});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_TRUE(r.out.starts_with("VORTAPIX.EXE USAGE:\nVORTAPIX.EXE <infile> <outfile>\n\n"))
        << r.out;
    // Each option is searched for by itself, so the text and layout around them can change without
    // breaking this test.
    for (const char* option : {"--seed N", "-h, --help", "--version"})
      EXPECT_NE(r.out.find(option), std::string::npos) << option << " in " << r.out;
    EXPECT_EQ(r.err, "");
  }
  const ProcessResult version = run_args({"--version"});
  EXPECT_EQ(version.status, 0);
  // VORTAPIX_VERSION must expand to a string literal, because it is joined to its neighbours at
  // compile time.
  EXPECT_EQ(version.out, "vortapix " VORTAPIX_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST_F(Vortapix, WrongNumberOfArgumentsSaysWhichAndShowsTheUsage) {
  const struct {
    std::vector<std::string> args;
    std::string fault;
    // Two words are two names: a missing file named like an option gets
    // the same line after the reader's message.
    std::string first = "Incorrect number of arguments";
  } cases[] = {
      {{"in.txt"}, "the output file name is missing after in.txt"},
      {{"a", "b", "c"}, "3 names where two are read: <infile> <outfile>"},
      {{"--help", "a", "b"}, "--help is given alone, without names"},
      {{"--seed"}, "--seed needs a number, then <infile> and <outfile>"},
      {{"--seed", "5", "in.txt"}, "the output file name is missing after in.txt"},
      {{"--seed", "5", "a", "b", "c"}, "3 names where two are read: <infile> <outfile>"},
      {{"--seed=5", "in.txt", "out.msc"},
       "--seed takes its number as the next argument: --seed 5 <infile> <outfile>"},
      {{"--sed", "5", "in.txt", "out.msc"}, "unknown option --sed"},
      {{"--seed", "5"},
       "--seed 5 needs <infile> and <outfile> after it",
       "Could not find Instruction File\n--seed: No such file or directory"},
      {{"--seed=5", "in.txt"},
       "--seed takes its number as the next argument: --seed 5 <infile> <outfile>",
       "Could not find Instruction File\n--seed=5: No such file or directory"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run_args(c.args);
    EXPECT_EQ(r.status, 1);
    // The message is the first line, then the fault, then the usage. With exactly two words the
    // first line is the reader's own: {"--seed", "5"} takes --seed as the infile and 5 as the
    // outfile, and the fault line adds how the option is meant to be used.
    EXPECT_EQ(r.err, "\nERROR: " + c.first + "\n" + c.fault +
                         "\nUsage: vortapix [--seed N] <infile> <outfile>\n"
                         "       vortapix --help | -h | --version\n");
    EXPECT_EQ(r.out, "");
    // No case may leave a file behind, not even those with two words, where the second one (5 or
    // in.txt) stands in the place of the output name.
    EXPECT_TRUE(std::filesystem::is_empty(folder_)) << c.fault;
  }
}

TEST_F(Vortapix, AnInstructionFileThatDoesNotOpenIsNamedWithTheReason) {
  // Using a regular file as a folder makes the open fail for another reason than a missing name
  // does, so the two cases together show that the reason is not a fixed text.
  write_file(path("notes.txt"), "a file, not a folder");
  const struct {
    const char* infile;
    const char* reason;
  } cases[] = {
      {"missing.txt", "No such file or directory"},
      {"notes.txt/in.txt", "Not a directory"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run_args({c.infile, "out.msc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("\nERROR: Could not find Instruction File\n") + c.infile + ": " +
                         c.reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(path("out.msc")));
  }
}

// Output file --------------------------------------------------------------

TEST_F(Vortapix, NoSetsGiveZeroTables) {
  // The first text holds no set: a comment, a blank line and an indented line. In the second the
  // count 0 ends the list, so the set after it does not run; this test makes no never.bmp, and a
  // run that needed it would fail.
  for (const char* instructions : {"# only a comment\n\n   5 indented.bmp <x;y>\n",
                                   "0 ring.bmp <x;y>\n10 never.bmp <x;y>\n"}) {
    const ProcessResult r = run(instructions);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The file has its full size even without a set: 4 tables of 4000 entries of 2 bytes are 32000
    // bytes.
    EXPECT_EQ(output(), std::string(32000, '\0'));
  }
}

TEST_F(Vortapix, OutputFailuresEndTheRun) {
  // /dev/full can be opened but refuses what is written to it, so this run gets past creating the
  // output and fails in writing it. The missing folder further down fails one step earlier, at the
  // creation.
  const ProcessResult full = run("# nothing\n", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "\nERROR: Could not write output file /dev/full: No space left on device\n");
  const ProcessResult no_dir = run("# nothing\n", "no/such/out.msc");
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_EQ(no_dir.err,
            "\nERROR: Could not create output file no/such/out.msc: No such file or directory\n");
}

// The walk and the points limit ---------------------------------------------

TEST_F(Vortapix, SetsFollowEachOtherInTheTables) {
  bitmap("full.bmp", 320, 200, 1, [](int, int) { return true; });
  const ProcessResult r = run("10 full.bmp <1;0>\n20 full.bmp <0;1>\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The second set starts at entry 10, where the first one ended. Found counts the set pixels of
  // the bitmap, 320 * 200 = 64000, whatever number of points is asked for.
  EXPECT_EQ(r.out,
            "Put 10 points at 0. (Found 64000)\n"
            "Pointset at 0:\n\tX(x,y)=1\n\tY(x,y)=0\n"
            "Put 20 points at 10. (Found 64000)\n"
            "Pointset at 10:\n\tX(x,y)=0\n\tY(x,y)=1\n");
  const Tables t = tables();
  // Deltas are stored in 1/128 of a pixel, so a motion of 1 becomes 128. Y is stored with the
  // opposite sign, because y grows upward in the expressions and rows grow downward in the tables.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t.delX[i], 128) << i;
  for (int i = 10; i < 30; ++i) EXPECT_EQ(t.delY[i], -128) << i;
  // Entries after the last set must stay zero. ASSERT stops at the first wrong one instead of
  // reporting thousands.
  for (int i = 30; i < 4000; ++i)
    ASSERT_TRUE(t.posX[i] == 0 && t.posY[i] == 0 && t.delX[i] == 0 && t.delY[i] == 0) << i;
}

TEST_F(Vortapix, PointsLimitIs3999) {
  bitmap("half.bmp", 320, 200, 4, [](int x, int) { return x % 2 == 0; });
  // 3000 + 999 = 3999 is the most that fits. The last point is then entry 3998, and entry 3999,
  // the last of the table, stays zero.
  ASSERT_EQ(run("3000 half.bmp <0;0>\n999 half.bmp <1;1>\n").status, 0);
  EXPECT_EQ(tables().delX[3998], 128);
  EXPECT_EQ(tables().delX[3999], 0);

  const ProcessResult r = run_failing("3000 half.bmp <0;0>\n# more\n1000 half.bmp <1;1>\n");
  EXPECT_EQ(r.err,
            "\nERROR: Points limit exceeded!\nLine 3: the point sets up to this line ask for 4000 "
            "points, where at most 3999 fit\n");
  EXPECT_EQ(r.out, "Put 3000 points at 0. (Found 32000)\nPointset at 0:\n\tX(x,y)=0\n\tY(x,y)=0\n")
      << "the refused set prints nothing";
  // A count too large for an int is held at 2147483647. If it wrapped around instead, it could
  // come out small or negative and slip under the limit.
  EXPECT_EQ(run_failing("99999999999 half.bmp <0;0>\n").err,
            "\nERROR: Points limit exceeded!\nLine 1: the point sets up to this line ask for "
            "2147483647 points, where at most 3999 fit\n");
}

TEST_F(Vortapix, RefusedInstructionLinesPrintNothing) {
  const ProcessResult r = run_failing("# header\n5 full.bmp <x>\n");
  // This test makes no full.bmp, yet the message is about the missing ";": the line is checked
  // before its bitmap is opened.
  EXPECT_EQ(r.err, "\nERROR: Line 2: no \";\" between the X and Y expressions\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(Vortapix, UnusableBitmapsEndTheRunBeforeTheSetIsTouched) {
  write_file(path("junk.bmp"), "not a bitmap at all");
  EXPECT_EQ(run_failing("5 missing.bmp <x;y>\n").err,
            "\nERROR: Could not open bitmap missing.bmp of the point set in line 1: No such file "
            "or directory\n");
  const ProcessResult junk = run_failing("# a\n5 junk.bmp <x;y>\n");
  EXPECT_EQ(junk.err, "\nERROR: Bitmap junk.bmp of the point set in line 2 is not a BMP file\n");
  // The "Put" line of a set must not appear until its bitmap has been read.
  EXPECT_EQ(junk.out, "");
  std::filesystem::create_directory(path("folder.bmp"));
  EXPECT_EQ(run_failing("5 folder.bmp <x;y>\n").err,
            "\nERROR: Bitmap folder.bmp of the point set in line 1 is a directory, not a regular "
            "file\n");
}

TEST_F(Vortapix, AnInstructionFileThatCannotBeReadEndsTheRun) {
  // On Linux a directory can be opened for reading and only the read fails, so the message is
  // "Could not read" and not "Could not find".
  std::filesystem::create_directory(path("folder.txt"));
  write_file(path("out.msc"), "previous");
  const ProcessResult r = run_args({"folder.txt", "out.msc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\nERROR: Could not read Instruction File folder.txt\n");
  // An existing output file has to survive a run that fails on its input.
  EXPECT_EQ(output(), "previous");
}

// Placement ----------------------------------------------------------------

TEST_F(Vortapix, ACountThatCoversTheSetPixelsUsesEachOnce) {
  const std::set<std::pair<int, int>> pixels{{0, 0},     {319, 0}, {0, 199},  {319, 199},
                                             {160, 100}, {5, 7},   {300, 150}};
  screen("seven.bmp", pixels);
  const ProcessResult r = run("10 seven.bmp <x/10;y/10>\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the first line of the report is compared. 10 points are asked for, but the 7 pixels found
  // limit how many are put.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Put 7 points at 0. (Found 7)\n");
  const Tables t = tables();
  std::set<std::pair<int, int>> used;
  for (int i = 0; i < 7; ++i) {
    // Positions are whole pixels in units of 128, so a remainder would mean a point between two
    // pixels.
    ASSERT_EQ(t.posX[i] % 128, 0);
    ASSERT_EQ(t.posY[i] % 128, 0);
    used.insert({t.posX[i] / 128, t.posY[i] / 128});
  }
  // Seven entries that give seven different pixels prove that each pixel was used exactly once.
  EXPECT_EQ(used, pixels);
  // Entries that got no pixel stay at the top-left and move as if there.
  for (int i = 7; i < 10; ++i) {
    EXPECT_EQ(t.posX[i], 0);
    EXPECT_EQ(t.posY[i], 0);
    // The top-left pixel is x = -160, y = 100 in the expressions: -160 / 10 * 128 = -2048, and 100
    // / 10 * -128 = -1280.
    EXPECT_EQ(t.delX[i], -2048);
    EXPECT_EQ(t.delY[i], -1280);
  }
}

TEST_F(Vortapix, FewerPointsThanPixelsGoToDistinctSetPixels) {
  // The same function draws the ring and later checks the positions, so the two cannot disagree
  // about its edge.
  auto ring = [](int x, int y) {
    const double r = std::hypot(x - 160, y - 100);
    return r > 40 && r < 60;
  };
  bitmap("ring.bmp", 320, 200, 4, ring, 12);
  ASSERT_EQ(run("500 ring.bmp <0;0>\n").status, 0);
  const Tables t = tables();
  std::set<std::pair<int, int>> used;
  for (int i = 0; i < 500; ++i) {
    const int x = t.posX[i] / 128;
    const int y = t.posY[i] / 128;
    EXPECT_TRUE(ring(x, y)) << x << "," << y;
    used.insert({x, y});
  }
  // The ring has several thousand pixels, so there is room for 500 points and a pixel used twice
  // would be an error.
  EXPECT_EQ(used.size(), 500u);
}

TEST_F(Vortapix, PositionsOutsideASmallBitmapCountAsSet) {
  bitmap("small.bmp", 10, 10, 4, [](int, int) { return false; });
  const ProcessResult r = run("50 small.bmp <0;0>\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The 100 pixels of the bitmap are all unset, and the rest of the screen counts as set: 64000 -
  // 100 = 63900.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Put 50 points at 0. (Found 63900)");
  const Tables t = tables();
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(t.posX[i] >= 10 * 128 || t.posY[i] >= 10 * 128);
}

TEST_F(Vortapix, OneBitAndFourBitBitmaps) {
  // With a single set pixel the position of the one point is certain. The pixels lie off the
  // centre, so a bitmap read upside down or mirrored would give other coordinates.
  bitmap("one.bmp", 320, 200, 1, [](int x, int y) { return x == 3 && y == 4; });
  bitmap(
      "four.bmp", 320, 200, 4, [](int x, int y) { return x == 318 && y == 198; }, 15);
  ASSERT_EQ(run("1 one.bmp <0;0>\n1 four.bmp <0;0>\n").status, 0);
  const Tables t = tables();
  EXPECT_EQ(t.posX[0], 3 * 128);
  EXPECT_EQ(t.posY[0], 4 * 128);
  EXPECT_EQ(t.posX[1], 318 * 128);
  EXPECT_EQ(t.posY[1], 198 * 128);
}

// Motions -----------------------------------------------------------------

TEST_F(Vortapix, DeltasFollowTheExpressionsAtEachPosition) {
  bitmap("full.bmp", 320, 200, 4, [](int, int) { return true; });
  ASSERT_EQ(run("300 full.bmp <x/10+y/100;y/10-x/1000>\n").status, 0);
  const Tables t = tables();
  for (int i = 0; i < 300; ++i) {
    // This turns the stored position back into the expressions' coordinates, with the origin at
    // column 160, row 100. Column 170 is stored as 21760, and 21760 / 128 - 160 = 10.
    const double x = t.posX[i] / 128.0 - 160.0;
    const double y = t.posY[i] / -128.0 + 100.0;
    // The cast drops the fraction, as the program has to do; rounding would differ by one in many
    // entries.
    EXPECT_EQ(t.delX[i], static_cast<int16_t>((x / 10 + y / 100) * 128.0)) << i;
    EXPECT_EQ(t.delY[i], static_cast<int16_t>((y / 10 - x / 1000) * -128.0)) << i;
  }
}

TEST_F(Vortapix, EvaluatorStateCarriesAcrossPointsAndSets) {
  screen("dot.bmp", {{170, 90}});  // x = 10, y = 10
  // ans is y in X, and X's result in Y; variables live on into later sets.
  ASSERT_EQ(run("1 dot.bmp <ans/2;ans*2>\n1 dot.bmp <q=x/5;q+1>\n1 dot.bmp <q;n=0>\n"
                "3 dot.bmp <n=n+1;n>\n")
                .status,
            0);
  const Tables t = tables();
  // ans is 10 (y) when X starts, so X is 10 / 2 = 5; Y then starts with ans = 5 and gives 10.
  EXPECT_EQ(t.delX[0], 5 * 128);
  EXPECT_EQ(t.delY[0], 10 * -128);
  // q = 10 / 5 = 2 is set in X and read in Y as 2 + 1 = 3. The next set reads q again and still
  // gets 2.
  EXPECT_EQ(t.delX[1], 2 * 128);
  EXPECT_EQ(t.delY[1], 3 * -128);
  EXPECT_EQ(t.delX[2], 2 * 128);
  // The last set's entries 1 and 2 have no pixel and sit at the top-left.
  EXPECT_EQ(t.delY[3], 1 * -128);
  // n was set to 0 by the set before and grows by 1 at each point, so the points must be evaluated
  // in order, those without a pixel included.
  EXPECT_EQ(t.delY[4], 2 * -128);
  EXPECT_EQ(t.delY[5], 3 * -128);
}

TEST_F(Vortapix, TruncationTowardZero) {
  screen("dot.bmp", {{160, 100}});
  ASSERT_EQ(run("1 dot.bmp <0.01;-0.01>\n1 dot.bmp <-0.01;0.005>\n").status, 0);
  const Tables t = tables();
  // 0.01 * 128 = 1.28 becomes 1, and so does -0.01 * -128. -1.28 becomes -1, where rounding down
  // would give -2, and 0.005 * -128 = -0.64 becomes 0.
  EXPECT_EQ(t.delX[0], 1);
  EXPECT_EQ(t.delY[0], 1);
  EXPECT_EQ(t.delX[1], -1);
  EXPECT_EQ(t.delY[1], 0);
  // The X deltas are the second table and start at byte 8000, so entry 1 is at bytes 8002 and
  // 8003. -1 is FF FF in two's complement.
  EXPECT_EQ(static_cast<uint8_t>(output()[8002]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(output()[8003]), 0xFF);
}

TEST_F(Vortapix, ImproperExpressionsNameThePointAndTheSet) {
  screen("dot.bmp", {{170, 90}});
  bitmap("half.bmp", 320, 200, 4, [](int x, int) { return x % 2 == 0; });
  // The first set leaves p at 0. In the second, p is 1 at point 40, 2 at point 41 and 3 at point
  // 42, where 1/(p-3) divides by zero. Point 42 has no pixel, so its coordinates are those of the
  // top-left.
  const ProcessResult y = run_failing("40 half.bmp <p=0;0>\n5 dot.bmp <p=p+1;1/(p-3)>\n");
  EXPECT_EQ(y.err,
            "Note: the point set in line 2 asks for 5 points, but bitmap dot.bmp has 1 set "
            "pixel: 4 of the points stay at the top-left pixel\n"
            "\nERROR: Improper Y component in 1/(p-3)\nDivide by zero at char 6\n"
            "Point=42 X=-160 Y=100\nin the point set of line 2, on bitmap dot.bmp\n");
  EXPECT_EQ(y.out.find("Pointset at 40"), std::string::npos) << "the failed set reports nothing";

  // Positions in an expression count from 0, and an empty text is reported at -1.
  EXPECT_EQ(run_failing("1 dot.bmp <;y>\n").err,
            "\nERROR: Improper X component in \nEmpty expression at char -1\n"
            "Point=0 X=10 Y=10\nin the point set of line 1, on bitmap dot.bmp\n");
}

// A name that is known in another letter case gets the known spelling; any
// other unknown name the nearest known ones, if any are near, and where all
// are listed.
TEST_F(Vortapix, UnknownNamesGetTheKnownOnesNearThem) {
  screen("dot.bmp", {{170, 90}});
  const std::string functions =
      "every function is listed under \"Functions\" in the README and under EXPRESSIONS in man "
      "vortapix\n";
  const std::string names =
      "the names are x, y, the variables assigned before and those listed under \"Constants\" "
      "in the README and under EXPRESSIONS in man vortapix\n";
  // A name that differs only in letter case gets one suggestion and no list. Otherwise the nearest
  // names come first, if there are any, and then where to find all; zz has none near it and gets
  // only the latter. The reported char is the last one of the name, or the one just before "(": in
  // "x+Sqrt (4)" that is the space at 6.
  const struct {
    const char* x;
    const char* message;
    std::string hint;
  } cases[] = {
      {"pi", "Unknown variable at char 1", "did you mean Pi?\n"},
      {"2*INFINITY", "Unknown variable at char 9", "did you mean Infinity?\n"},
      {"SIN(x)", "Unrecognized function at char 2", "did you mean sin?\n"},
      {"x+Sqrt (4)", "Unrecognized function at char 6", "did you mean sqrt?\n"},
      {"sinn(x)", "Unrecognized function at char 3",
       "nearest known functions: sin, sinh\n" + functions},
      {"cosine(y)", "Unrecognized function at char 5",
       "nearest known functions: cos\n" + functions},
      {"atan2(y,x)", "Unrecognized function at char 4",
       "nearest known functions: atan, atanh\n" + functions},
      {"max(x,1)", "Unrecognized function at char 2", "nearest known functions: tan\n" + functions},
      {"zz+1", "Unknown variable at char 1", names},
      {"pie", "Unknown variable at char 2", "nearest known names: Pi\n" + names},
      {"velocity", "Unknown variable at char 7", "nearest known names: VelocityOfLight\n" + names},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_failing(std::string("1 dot.bmp <") + c.x + ";y>\n").err,
              std::string("\nERROR: Improper X component in ") + c.x + "\n" + c.message +
                  "\nPoint=0 X=10 Y=10\n" + c.hint +
                  "in the point set of line 1, on bitmap dot.bmp\n")
        << c.x;
  }
}

// The set's points are evaluated together, but what ends the run is what
// ends it point by point: a delta out of range at an earlier point comes
// before an evaluation that fails at a later one, and a Y text that fails
// comes before the X delta of its own point.
TEST_F(Vortapix, TheFirstPointsFailureEndsTheRun) {
  screen("dot.bmp", {{170, 90}});  // point 0 at (10, 10), the others at (-160, 100)
  // At point 0, x = 10 gives 1/170 + 300 = 300.006, which is out of range. At points 1 and 2, x =
  // -160 divides by zero, but they come later and must not be the ones reported.
  EXPECT_EQ(run_failing("3 dot.bmp <1/(x+160)+(x-9)*300;0>\n").err,
            "Note: the point set in line 1 asks for 3 points, but bitmap dot.bmp has 1 set "
            "pixel: 2 of the points stay at the top-left pixel\n"
            "\nERROR: Improper X component in 1/(x+160)+(x-9)*300\nValue 300.006 is beyond the "
            "16-bit delta range\nPoint=0 X=10 Y=10\nin the point set of line 1, on bitmap "
            "dot.bmp\n");
  // 300 alone would be refused as an X delta, but the Y text divides by zero at x = 10 and is
  // reported first.
  EXPECT_EQ(run_failing("1 dot.bmp <300;1/(x-10)>\n").err,
            "\nERROR: Improper Y component in 1/(x-10)\nDivide by zero at char 7\n"
            "Point=0 X=10 Y=10\nin the point set of line 1, on bitmap dot.bmp\n");
}

TEST_F(Vortapix, VelocitiesBeyondSixteenBitsEndTheRun) {
  screen("dot.bmp", {{170, 90}});
  // 256 * 128 = 32768 is one more than a signed 16-bit value can hold.
  EXPECT_EQ(run_failing("1 dot.bmp <256;0>\n").err,
            "\nERROR: Improper X component in 256\nValue 256 is beyond the 16-bit delta range\n"
            "Point=0 X=10 Y=10\nin the point set of line 1, on bitmap dot.bmp\n");
  // Infinity times 0 is not a number, which no comparison with the range limits would catch as too
  // large or too small.
  EXPECT_EQ(run_failing("1 dot.bmp <0;(Infinity*2)*0>\n").err,
            "\nERROR: Improper Y component in (Infinity*2)*0\nValue is not a number\n"
            "Point=0 X=10 Y=10\nin the point set of line 1, on bitmap dot.bmp\n");
  // 255.99 * 128 = 32766.72 is cut to 32766. Y may reach 256 where X may not, because its sign is
  // turned: 256 * -128 = -32768 just fits.
  ASSERT_EQ(run("1 dot.bmp <255.99;256>\n").status, 0) << "the edges still fit";
  EXPECT_EQ(tables().delX[0], 32766);
  EXPECT_EQ(tables().delY[0], -32768);
}

}  // namespace
