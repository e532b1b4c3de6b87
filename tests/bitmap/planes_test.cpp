/*
 * Checks that a 4-bit bitmap can be taken apart into four 1-bit planes and put together again,
 * using small bitmaps made in memory. Blue carries bit 0 of the colour index, green bit 1, red bit
 * 2 and bright bit 3, while both calls take the planes in the order red, green, blue, bright.
 * Round trips go through split() and then bmp_merge; the remaining tests cover refused input and
 * planes of unequal size.
 */
#include <gtest/gtest.h>

#include <array>

#include "bmp16.h"
#include "test_support.h"

namespace {

struct Planes {
  Bitmap red, green, blue, bright;
};

Planes split(const BITMAP16* bmp) {
  // The pointers start null, so if bmp_split fails without setting them, the Planes returned hold
  // null; EXPECT lets the caller carry on.
  BITMAP16 *red = nullptr, *green = nullptr, *blue = nullptr, *bright = nullptr;
  EXPECT_EQ(bmp_split(bmp, &red, &green, &blue, &bright), 1);
  return {Bitmap(red), Bitmap(green), Bitmap(blue), Bitmap(bright)};
}

TEST(BitmapSplit, EachPlaneHoldsOneBitOfTheColourIndex) {
  // D is 8+4+1, so its pixel is set in bright, red and blue but not in green.
  Bitmap bmp = bitmap_from_rows({"0D", "F0"}, 4);
  Planes p = split(bmp.get());
  EXPECT_EQ(rows_of(p.blue.get()), (std::vector<std::string>{"01", "10"}));
  EXPECT_EQ(rows_of(p.green.get()), (std::vector<std::string>{"00", "10"}));
  EXPECT_EQ(rows_of(p.red.get()), (std::vector<std::string>{"01", "10"}));
  EXPECT_EQ(rows_of(p.bright.get()), (std::vector<std::string>{"01", "10"}));

  Bitmap merged(bmp_merge(p.red.get(), p.green.get(), p.blue.get(), p.bright.get()));
  EXPECT_EQ(rows_of(merged.get()), (std::vector<std::string>{"0D", "F0"}));
}

TEST(BitmapSplit, MergingTheSplitGivesBackEveryPixelWithZeroFill) {
  Bitmap bmp(bmp_create(19, 4, 4));
  for (int y = 0; y < 4; ++y) {
    // 7 is odd, so the first 16 pixels of each row already take all 16 colour indices.
    for (int x = 0; x < 19; ++x) bmp_putpixel(bmp.get(), x, y, (x * 7 + y * 3) & 15);
  }
  Planes p = split(bmp.get());
  for (const Bitmap* plane : {&p.red, &p.green, &p.blue, &p.bright}) {
    ASSERT_NE(*plane, nullptr);
    EXPECT_EQ((*plane)->bpp, 1u);
    EXPECT_EQ((*plane)->width, 19u);
    EXPECT_EQ((*plane)->height, 4u);
  }
  Bitmap merged(bmp_merge(p.red.get(), p.green.get(), p.blue.get(), p.bright.get()));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->bpp, 4u);
  // Compares whole lines of linewidth bytes, so whatever follows the 19th pixel must match too.
  EXPECT_EQ(block_of(merged.get()), block_of(bmp.get()));
}

TEST(BitmapSplit, OneBitSourceIsRefusedAndOutputsAreUntouched) {
  Bitmap mono(bmp_create(4, 4, 1));
  std::array<BITMAP16, 4> sentinels{};
  // Non-null markers reveal even a reset to null. They are not heap bitmaps, so no Bitmap may own
  // them.
  BITMAP16 *red = &sentinels[0], *green = &sentinels[1], *blue = &sentinels[2],
           *bright = &sentinels[3];
  EXPECT_EQ(bmp_split(mono.get(), &red, &green, &blue, &bright), 0);
  EXPECT_EQ(red, &sentinels[0]);
  EXPECT_EQ(green, &sentinels[1]);
  EXPECT_EQ(blue, &sentinels[2]);
  EXPECT_EQ(bright, &sentinels[3]);
}

TEST(BitmapMerge, MissingOrFourBitPlaneGivesNull) {
  Bitmap mono(bmp_create(4, 4, 1));
  Bitmap colour(bmp_create(4, 4, 4));
  for (int bad = 0; bad < 4; ++bad) {
    for (const BITMAP16* wrong : std::array<const BITMAP16*, 2>{nullptr, colour.get()}) {
      std::array<const BITMAP16*, 4> planes = {mono.get(), mono.get(), mono.get(), mono.get()};
      planes[bad] = wrong;
      EXPECT_EQ(bmp_merge(planes[0], planes[1], planes[2], planes[3]), nullptr)
          << "plane " << bad << (wrong ? " at 4 bits" : " missing");
    }
  }
}

TEST(BitmapMerge, SizeComesFromBlueAndGreenAndShortPlanesReadAsSet) {
  Bitmap red(bmp_create(20, 20, 1));
  Bitmap green(bmp_create(10, 10, 1));
  Bitmap blue(bmp_create(20, 20, 1));
  Bitmap bright(bmp_create(5, 5, 1));
  Bitmap merged(bmp_merge(red.get(), green.get(), blue.get(), bright.get()));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->width, 20u);
  EXPECT_EQ(merged->height, 10u);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Past its edge green adds 2 and bright adds 8: (3,3) gives 0, (7,2) gives 8 and (12,3)
      // gives 10.
      const int expected = (x >= 10 ? 2 : 0) | (x >= 5 || y >= 5 ? 8 : 0);
      EXPECT_EQ(bmp_getpixel(merged.get(), x, y), expected) << x << "," << y;
    }
  }
}

TEST(BitmapMerge, SamePlaneFourTimesGivesOnlyBlackAndWhite) {
  Bitmap plane = bitmap_from_rows({"1010", "0110"}, 1);
  Bitmap merged(bmp_merge(plane.get(), plane.get(), plane.get(), plane.get()));
  EXPECT_EQ(rows_of(merged.get()), (std::vector<std::string>{"F0F0", "0FF0"}));
}

}  // namespace
