/*
 * Checks the colours, the trails and the decimal text that pictures of the tables are made of. The
 * trail tests build small tables, draw them on a fresh screen, which starts out in the background
 * index, and then look at single pixels. Counts over the whole screen complement these, as they
 * also find pixels drawn where no check looks.
 */
#include "render.h"

#include <algorithm>

#include "csv_file.h"
#include "preview_test_support.h"

using preview_test::tables_of;

namespace {

long count(const Screen& screen, uint8_t index) {
  return std::count(screen.pixels.begin(), screen.pixels.end(), index);
}

}  // namespace

// Bits 0 to 2 add 168 to blue, green and red, and bit 3 adds 84 to all three: 12 gives 168 + 84 =
// 252 red with 84 green and blue. By that rule 6 would be (168, 168, 0); its green is halved.
TEST(Palette, IsBuiltFromTheBitsOfTheIndexWithEntrySixBrown) {
  const struct {
    int index;
    Rgb colour;
  } cases[] = {{0, {0, 0, 0}},       {1, {0, 0, 168}},     {2, {0, 168, 0}},  {4, {168, 0, 0}},
               {6, {168, 84, 0}},    {7, {168, 168, 168}}, {8, {84, 84, 84}}, {12, {252, 84, 84}},
               {14, {252, 252, 84}}, {15, {252, 252, 252}}};
  for (const auto& c : cases) EXPECT_EQ(palette_colour(c.index), c.colour) << c.index;
  const ColourMap map = make_colour_map({0, 0, 100}, {255, 255, 255});
  EXPECT_EQ(map[6], palette_colour(6));
  EXPECT_EQ(map[kBackgroundIndex], (Rgb{0, 0, 100}));
  EXPECT_EQ(map[kPointIndex], (Rgb{255, 255, 255}));
  // The mean of background and point, rounded down: (0 + 255) / 2 = 127 and (100 + 255) / 2 = 177.
  EXPECT_EQ(map[kTrailIndex], (Rgb{127, 127, 177}));
}

TEST(Colours, ParseSixHexDigitsWithOptionalHash) {
  EXPECT_EQ(parse_colour("ff8000"), (Rgb{255, 128, 0}));
  EXPECT_EQ(parse_colour("#0a0B0c"), (Rgb{10, 11, 12}));
  // A sign or a space must fail too, though the usual number parsers of the C library accept them
  // in front of the digits.
  for (const char* bad : {"", "#", "ff800", "ff80000", "gg0000", "#ff 800", "+f8000", "##ff8000"}) {
    EXPECT_FALSE(parse_colour(bad)) << bad;
  }
}

TEST(Trails, RunFromTheStartPositionAlongTheMotion) {
  // One pixel right and a quarter down per frame: a line from (10,10) to (18,12).
  MotionTables tables = tables_of({preview_test::point(10, 10, 128, 32)});
  Screen screen;
  EXPECT_EQ(draw_trails(tables, 1, 8, screen), 1);
  EXPECT_EQ(screen.at(10, 10), kPointIndex);
  EXPECT_EQ(screen.at(11, 10), kTrailIndex);
  EXPECT_EQ(screen.at(14, 11), kTrailIndex);
  EXPECT_EQ(screen.at(18, 12), kTrailIndex);
  EXPECT_EQ(screen.at(19, 12), kBackgroundIndex);
  EXPECT_EQ(screen.at(9, 10), kBackgroundIndex);
  EXPECT_EQ(count(screen, kTrailIndex), 8);
}

TEST(Trails, StopAtTheEdgeOfTheScreen) {
  MotionTables tables = tables_of({
      preview_test::point(316, 50, 32767, 0),  // fast to the right: clipped, not wrapped
      preview_test::point(5, 5, -32768, -32768),
      {330 * 128, -128, 10 * 128, 0},  // starts off the screen: nothing drawn
      preview_test::point(100, 100),   // standing still: only the point
  });
  Screen screen;
  // The result counts the points that start on the screen. The third one moves left and would
  // reach column 319 after 11 of the 1000 frames, yet stays undrawn.
  EXPECT_EQ(draw_trails(tables, 4, 1000, screen), 3);
  EXPECT_EQ(screen.at(316, 50), kPointIndex);
  for (int x = 317; x < kScreenWidth; ++x) EXPECT_EQ(screen.at(x, 50), kTrailIndex) << x;
  EXPECT_EQ(screen.at(0, 51), kBackgroundIndex);
  EXPECT_EQ(screen.at(0, 0), kTrailIndex);
  EXPECT_EQ(screen.at(100, 100), kPointIndex);
  // Columns 317 to 319 of the first point, and the diagonal from (4,4) to (0,0) of the second.
  EXPECT_EQ(count(screen, kTrailIndex), 3 + 5);
  EXPECT_EQ(count(screen, kPointIndex), 3);
}

TEST(Trails, NeverHideAStartPosition) {
  // The second point starts on the first one's trail.
  MotionTables tables =
      tables_of({preview_test::point(10, 10, 128, 0), preview_test::point(12, 10)});
  Screen screen;
  draw_trails(tables, 2, 5, screen);
  EXPECT_EQ(screen.at(12, 10), kPointIndex);
  EXPECT_EQ(screen.at(15, 10), kTrailIndex);
}

// A pixel is 128 units, so seven decimals are enough for an exact value. Raw values between -128
// and 0 need their sign although the whole part is 0.
TEST(Csv, PixelValuesAreExactDecimals) {
  const struct {
    int32_t raw;
    const char* text;
  } cases[] = {{0, "0"},
               {128, "1"},
               {1, "0.0078125"},
               {-1, "-0.0078125"},
               {-64, "-0.5"},
               {192, "1.5"},
               {-160, "-1.25"},
               {40832, "319"},
               {32767, "255.9921875"},
               {-32768, "-256"},
               {65535, "511.9921875"}};
  for (const auto& c : cases) EXPECT_EQ(in_pixels(c.raw), c.text) << c.raw;
}
