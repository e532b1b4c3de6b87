// The program as a user runs it: table files in, pictures out, decoded again
// with giflib and libpng and checked pixel by pixel.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "preview_cli.h"
#include "preview_run.h"

using namespace preview_test;

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// The colour of screen pixel (x, y) in a picture enlarged `scale` times,
// checking that the whole enlarged block has it.
Rgb screen_pixel(const Picture& picture, int x, int y, int scale) {
  // The block's top left pixel is the reference for the rest. A mismatch is recorded without
  // ending the test, so the caller still gets this colour to compare.
  const Rgb colour = picture.at(x * scale, y * scale);
  for (int dy = 0; dy < scale; ++dy) {
    for (int dx = 0; dx < scale; ++dx) {
      EXPECT_EQ(picture.at(x * scale + dx, y * scale + dy), colour) << x << "," << y;
    }
  }
  return colour;
}

// Counts pixels of the enlarged picture: at scale 2 one point on the screen adds 4.
long count_colour(const Picture& picture, Rgb colour) {
  return std::count(picture.pixels.begin(), picture.pixels.end(), colour);
}

using PreviewProgram = PreviewRun;

// Deltas are in 1/128 pixel per frame, so 128 is a whole pixel and -64 half a pixel to the left.
// Two points leave the screen during the run, to show that they are neither wrapped round nor held
// at the edge.
TEST_F(PreviewProgram, AnimationFramesShowThePointsMovedByWholeDeltas) {
  const std::string tables = table({
      point(10, 20, 128, 0),     // one pixel right per frame
      point(100, 50, -64, 256),  // half a pixel left, two down
      point(318, 5, 128, 0),     // leaves the right edge at frame 2
      point(7, 1, 0, -128),      // leaves the top edge at frame 2
  });
  const ProcessResult r =
      run({"--frames", "4", "--scale", "2", "--delay", "7", tables, path("a.gif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "4 points in 4 frames written to " + path("a.gif") + "\n");

  const Animation gif = read_gif(path("a.gif"));
  ASSERT_EQ(gif.frames.size(), 4u);
  for (const Picture& frame : gif.frames) {
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 400);
  }
  // Some point changes its pixel in every frame here, so no two neighbouring frames are equal and
  // none are folded into one with a longer delay.
  EXPECT_EQ(gif.delays, (std::vector<int>{7, 7, 7, 7}));
  // Fractions are cut off downwards: the second point's column runs 100, 99.5, 99, 98.5 and is
  // drawn at 100, 99, 99, 98. In frame 2 the third point would be in column 320 and the fourth in
  // row -1, both just off the screen, so two points remain.
  const struct {
    int frame;
    std::vector<std::pair<int, int>> points;
  } expected[] = {
      {0, {{10, 20}, {100, 50}, {318, 5}, {7, 1}}},
      {1, {{11, 20}, {99, 52}, {319, 5}, {7, 0}}},
      {2, {{12, 20}, {99, 54}}},
      {3, {{13, 20}, {98, 56}}},
  };
  for (const auto& e : expected) {
    const Picture& frame = gif.frames[e.frame];
    for (const auto& [x, y] : e.points) {
      EXPECT_EQ(screen_pixel(frame, x, y, 2), kWhite)
          << "frame " << e.frame << " at " << x << "," << y;
    }
    // Nothing else: points off the screen are not drawn anywhere.
    EXPECT_EQ(count_colour(frame, kWhite), static_cast<long>(4 * e.points.size()))
        << "frame " << e.frame;
    // With the white count above, this leaves no room for a third colour: frame 0 has 16 white
    // pixels and 255984 black ones.
    EXPECT_EQ(count_colour(frame, kBlack), 640 * 400 - count_colour(frame, kWhite));
  }
}

TEST_F(PreviewProgram, AnimationUsesTheChosenColoursAndDefaults) {
  // Opposite corners of the screen, so that an error of one in either direction would lose a point
  // or move it.
  const std::string tables = table({point(0, 0), point(319, 199)});
  const ProcessResult r =
      run({"-p", "#ff0000", "--background-colour", "0000ff", tables, path("a.gif")});
  ASSERT_EQ(r.status, 0) << r.err;
  const Animation gif = read_gif(path("a.gif"));
  // The default 100 frames of 2 hundredths, at the default scale 2; as the
  // points stand still, they are one frame shown for all that time.
  ASSERT_EQ(gif.frames.size(), 1u);
  // 100 frames of 2 hundredths each add up to 200.
  EXPECT_EQ(gif.delays, std::vector<int>{200});
  const Picture& last = gif.frames.back();
  ASSERT_EQ(last.width, 640);
  EXPECT_EQ(screen_pixel(last, 0, 0, 2), (Rgb{255, 0, 0}));
  EXPECT_EQ(screen_pixel(last, 319, 199, 2), (Rgb{255, 0, 0}));
  // The middle of the screen is far from both points and shows the plain background.
  EXPECT_EQ(screen_pixel(last, 160, 100, 2), (Rgb{0, 0, 255}));
}

TEST_F(PreviewProgram, StillDrawsTrailsFromTheStartPositions) {
  // In four frames the first point moves 4 pixels right, to column 54, and the second 8 pixels up,
  // to row 92.
  const std::string tables = table({point(50, 60, 128, 0), point(200, 100, 0, -256)});
  const ProcessResult r = run({"--trail", "4", "--scale", "1", tables, path("s.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 points with trails of 4 frames written to " + path("s.png") + "\n");
  const Picture png = read_png(path("s.png"));
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 200);
  const Rgb trail{127, 127, 127};  // halfway between point and background
  EXPECT_EQ(png.at(50, 60), kWhite);
  for (int x = 51; x <= 54; ++x) EXPECT_EQ(png.at(x, 60), trail) << x;
  EXPECT_EQ(png.at(55, 60), kBlack);
  EXPECT_EQ(png.at(49, 60), kBlack);
  EXPECT_EQ(png.at(200, 100), kWhite);
  // The second point moves two rows a frame, yet the rows between its positions are coloured too:
  // the trail is a closed line and not a row of dots.
  for (int y = 92; y <= 99; ++y) EXPECT_EQ(png.at(200, y), trail) << y;
  EXPECT_EQ(png.at(200, 91), kBlack);
  // Counted over the whole picture, 4 pixels of one trail and 8 of the other, so a stray trail
  // pixel elsewhere would show.
  EXPECT_EQ(count_colour(png, trail), 4 + 8);
  EXPECT_EQ(count_colour(png, kWhite), 2);
}

TEST_F(PreviewProgram, CsvValuesRoundTripToTheTableFile) {
  // The first entry has the last column and row of the screen, 319 * 128 and 199 * 128, with the
  // two extreme deltas of 16 bits. The empty second entry must still be listed because used ones
  // follow it, and 127 and 129 lie just either side of a whole pixel.
  std::vector<Entry> entries = {
      {40832, -32768, 25472, 32767}, {}, {1, -1, 127, 129}, point(160, 100, 300, -45)};
  const std::string tables = table(entries);
  const ProcessResult r = run({tables, path("t.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "4 entries written to " + path("t.csv") + "\n");

  std::istringstream csv(read_file(path("t.csv")));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line,
            "entry,column,row,column_delta,row_delta,"
            "column_raw,row_raw,column_delta_raw,row_delta_raw");
  std::size_t k = 0;
  for (; std::getline(csv, line); ++k) {
    // This has to stop the test before entries[k] is read past the end.
    ASSERT_LT(k, entries.size()) << "only used entries are listed: " << line;
    double value[9];
    ASSERT_EQ(
        std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &value[0], &value[1],
                    &value[2], &value[3], &value[4], &value[5], &value[6], &value[7], &value[8]),
        9)
        << line;
    // The CSV puts both positions before both deltas, while an Entry alternates position and
    // delta, hence the reordering.
    const double raw[] = {double(entries[k].posX), double(entries[k].posY), double(entries[k].delX),
                          double(entries[k].delY)};
    EXPECT_EQ(value[0], double(k));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(value[5 + i], raw[i]) << line;
      // Exact comparison works because 1/128 is a power of two: a raw 1 is 0.0078125, which a
      // double holds without rounding. A CSV with fewer decimals would fail here.
      EXPECT_EQ(value[1 + i] * 128, raw[i]) << line;
    }
  }
  // Catches a listing that ends too early, which the loop by itself would accept.
  EXPECT_EQ(k, entries.size());
}

TEST_F(PreviewProgram, HelpDescribesTheUsage) {
  const ProcessResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("vortapix-preview [OPTIONS] tablefile picture"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--frames"), std::string::npos);
  EXPECT_NE(r.out.find(".csv"), std::string::npos);
  // Every kind of picture with its extensions, in the columns of the list.
  EXPECT_NE(
      r.out.find("The picture's extension chooses what is written:\n"
                 "  .gif  an animation of the points in motion, frame t showing each point\n"
                 "        at its start position plus t deltas\n"
                 "  .png  the start positions, each with a trail of its motion\n"
                 "  .csv  the used table entries as text, in pixels and in 1/128 pixel\n"
                 "  .html a player for the browser: play, step, scrub and inspect points\n"
                 "  .h    the used table entries as a C header of four arrays\n"
                 "  .inc, .asm  the same as NASM dw lines\n"
                 "  .i    the same as dc.w lines for 68000 assemblers (Atari ST, Amiga)\n"
                 "  .pgm  with --frame N: frame N of the screen in grey levels (a .png\n"
                 "        is then frame N in colour)\n"
                 "  .bin  with --frame N: frame N as the DOS effect's FRAME.BIN, 64000 bytes\n"
                 "        of VGA colour indices row by row (0 background, 15 a point)\n"
                 "  .planar  with --frame N: frame N as the 68000 effect's screen, the ST's\n"
                 "        32000 bytes of four interleaved bitplanes (colour 15 a point)\n"),
      std::string::npos)
      << r.out;
  // Both descriptions are sought as unbroken text, so a help that wrapped them over two lines
  // would fail.
  EXPECT_NE(
      r.out.find("Picture to write: a .gif, .png, .csv, .html, .h, .inc, .asm, .i, .pgm, .bin or "
                 ".planar file"),
      std::string::npos);
  EXPECT_NE(r.out.find("Write all 4000 entries to a .csv, .h, .inc, .asm or .i file"),
            std::string::npos);
}

// Status 1 stands for a file that cannot be read or written, status 2 for a command line that is
// wrong in itself. The messages are matched as fragments, since some of them go with paths that
// change from run to run.
TEST_F(PreviewProgram, FailuresGiveAMessageAndWriteNothing) {
  const std::string good = table({point(1, 1)});
  // One byte short of a whole table, the nearest miss.
  write_file(path("short.msc"), std::string(31999, 0));
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{path("missing.msc"), path("a.gif")}, 1, "cannot open table file"},
      {{path("short.msc"), path("a.gif")}, 1, "holds 31999 bytes instead of 32000"},
      {{good, path("a.bmp")},
       2,
       "use a .gif, .png, .csv, .html, .h, .inc, .asm, .i, .pgm, .bin or .planar extension"},
      {{good}, 2, "picture is required"},
      {{"--scale", "0", good, path("a.gif")}, 2, "--scale"},
      {{"--frames", "many", good, path("a.gif")}, 2, "--frames"},
      {{"--point-colour", "red", good, path("a.gif")}, 2, "not a colour"},
      {{"--sparkle", good, path("a.gif")}, 2, "--sparkle"},
      {{"--background", path("missing.bmp"), good, path("a.gif")},
       1,
       "cannot open background bitmap"},
      {{good, path("no-such-folder/a.gif")}, 1, "cannot create"},
      {{good, path("full.gif")}, 1, "cannot write"},
  };
  // The link must exist before the loop reaches its case. Opening it succeeds and the writing
  // fails, so the expected message is "cannot write" and not "cannot create".
  std::filesystem::create_symlink("/dev/full", path("full.gif"));  // a disk that is always full
  for (const auto& c : cases) {
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(path("a.gif")));
    EXPECT_FALSE(std::filesystem::exists(path("a.bmp")));
  }
  std::vector<std::string> left;
  for (const auto& file : std::filesystem::directory_iterator(dir_.path())) {
    left.push_back(file.path().filename().string());
  }
  // A directory iterator gives names in no particular order, so they are sorted before the
  // comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"full.gif", "short.msc", "t.msc"}))
      << "no temporary files";
}

// Numbers are read as decimal, as the tool's --seed is: leading zeros are
// no octal, and another base is refused.
TEST_F(PreviewProgram, NumbersAreDecimal) {
  const std::string tables = table({point(1, 1)});
  // Read as octal, 010 would give 8 frames instead of 10, and 08 would not be a number at all. The
  // value is quoted as it was given, so " 0x2" with its leading space makes two spaces in the
  // message, and a short option is reported under its long name.
  const struct {
    std::vector<std::string> options;
    const char* picture;
    int status;
    std::string said;  // the start of standard output, or of standard error
  } cases[] = {
      {{"-n", "010"}, "a.gif", 0, "1 points in 10 frames written to "},
      {{"--frames", "08"}, "a.html", 0, "1 points in a player of 8 frames written to "},
      {{"-t", "0012"}, "a.png", 0, "1 points with trails of 12 frames written to "},
      {{"--frame", "08"}, "a.png", 0, "1 points in frame 8 written to "},
      {{"--frame", "010"}, "a.pgm", 0, "1 points in frame 10 written to "},
      {{"--frame", "000"}, "a.png", 0, "1 points in frame 0 written to "},
      {{"--frame", "0x10"}, "a.png", 2, "--frame: Value 0x10 is not a decimal number\n"},
      {{"-n", "0X10"}, "a.gif", 2, "--frames: Value 0X10 is not a decimal number\n"},
      {{"-s", " 0x2"}, "a.gif", 2, "--scale: Value  0x2 is not a decimal number\n"},
      {{"--frames", "many"}, "a.gif", 2, "--frames: Value many not in range 1 to 10000\n"},
      {{"-n", "1e3"}, "a.gif", 2, "--frames: Value 1e3 not in range 1 to 10000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    std::vector<std::string> args = c.options;
    args.push_back(tables);
    args.push_back(path(c.picture));
    const ProcessResult r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE((c.status == 0 ? r.out : r.err).starts_with(c.said)) << r.out << r.err;
    // Several cases share a picture name, so each starts without the file of the one before. Where
    // the run was refused there is nothing to remove, which is no error.
    std::filesystem::remove(path(c.picture));
  }
}

TEST_F(PreviewProgram, NeverOverwritesItsInputUnderAnotherName) {
  // The table itself is named .gif so that its own name passes as a picture and the run gets as
  // far as comparing the two files.
  const std::string tables = table({point(1, 1)}, "t.gif");
  const std::string before = table_bytes({point(1, 1)});
  // A hard link has a path of its own that resolves to nothing else, so comparing paths cannot
  // reveal it; the files themselves must be compared.
  std::filesystem::create_hard_link(tables, path("hard.csv"));
  std::filesystem::create_symlink(tables, path("soft.png"));
  for (const char* picture : {"t.gif", "hard.csv", "soft.png", "./t.gif"}) {
    const ProcessResult r = run({tables, (dir_.path() / picture).string()});
    EXPECT_EQ(r.status, 1) << picture;
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
  }
  // All four names lead to the same file, so one read covers every case.
  EXPECT_EQ(read_file(tables), before);
}

TEST_F(PreviewProgram, BackgroundBitmapIsDrawnInTheFixedPaletteBehindThePoints) {
  // Both fixtures are described in data/README.md.
  const auto stripes = [](int x, int y) { return palette_colour((x + y) % 16); };
  // The leftmost pixel is the highest bit, hence 7 - x: row 0 is set at x = 0, 2, 3 and 7. The
  // rows are declared inside because a lambda that captures nothing can become the plain function
  // pointer in the table below.
  const auto mask = [](int x, int y) {
    constexpr int kRows[] = {0b10110001, 0b01001110};
    return palette_colour((kRows[y] >> (7 - x)) & 1 ? 15 : 0);
  };
  const struct {
    const char* fixture;
    int width;
    int height;
    Rgb (*colour)(int x, int y);
  } cases[] = {{"stripes16x4.bmp", 16, 4, stripes}, {"mask8x2.bmp", 8, 2, mask}};
  const Rgb background{0x33, 0x66, 0x99};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // The point starts at (3, 1) and is at (4, 1) in frame 1, inside both bitmaps.
    const std::string tables = table({point(3, 1, 128, 0)});
    const ProcessResult r =
        run({"--frames", "2", "--scale", "1", "-b", "336699", "--background",
             std::string(VORTAPIX_TEST_DATA) + "/" + c.fixture, tables, path("b.gif")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Animation gif = read_gif(path("b.gif"));
    ASSERT_EQ(gif.frames.size(), 2u);
    // Frame 1 is checked because the point has moved by then: the loop also covers (3, 1), where
    // the bitmap must have come back.
    const Picture& frame = gif.frames[1];
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // The point covers this pixel, which has its own check after the loop.
        if (x == 4 && y == 1) continue;
        EXPECT_EQ(frame.at(x, y), c.colour(x, y)) << x << "," << y;
      }
    }
    EXPECT_EQ(frame.at(4, 1), kWhite) << "the point on top";
    EXPECT_EQ(gif.frames[0].at(4, 1), c.colour(4, 1)) << "the bitmap where the point was";
    // The first pixel past each edge, for instance column 16 and row 4 for the stripes: the bitmap
    // is neither repeated nor stretched.
    EXPECT_EQ(frame.at(c.width, 0), background) << "right of the bitmap";
    EXPECT_EQ(frame.at(0, c.height), background) << "below the bitmap";
  }
}

}  // namespace
