/*
 * Checks how import_points chooses pixels for points, through the global position tables, its
 * printed report and the number of random draws it uses. Positions are stored as pixel coordinates
 * times 128, so dividing by 128 leads back to the pixel. Tests that depend on the draws call
 * seed_draws first, because the generator is shared and keeps its state between calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "random_draws.h"
#include "vortapix.h"

namespace {

using Bitmap = BitmapPtr;

// A full-screen 1-bit bitmap with the given pixel indices set.
Bitmap screen_with(const std::vector<int>& indices) {
  Bitmap bmp(bmp_create(320, 200, 1));
  for (int p : indices) bmp_putpixel(bmp.get(), p % 320, p / 320, 1);
  return bmp;
}

// Clears both position tables before placing, so entries outside the placed range read as zero
// afterwards.
std::string place(const BITMAP16* bmp, uint32_t start, uint32_t pnum) {
  MSCposX = {};
  MSCposY = {};
  testing::internal::CaptureStdout();
  import_points(bmp, start, pnum);
  return testing::internal::GetCapturedStdout();
}

TEST(ImportPoints, TheTopLeftPixelIsACandidateLikeAnyOther) {
  const Bitmap only_top_left = screen_with({0});
  MSCposX[0] = MSCposY[0] = 1;
  EXPECT_EQ(place(only_top_left.get(), 0, 1), "Put 1 points at 0. (Found 1)\n");
  EXPECT_EQ(MSCposX[0], 0);
  EXPECT_EQ(MSCposY[0], 0);

  // Every seed must end with all three pixels used, index 0 among them.
  const Bitmap three = screen_with({0, 321, 63999});
  for (unsigned seed = 1; seed <= 20; ++seed) {
    seed_draws(seed);
    place(three.get(), 5, 3);
    std::vector<int> used;
    for (int i = 5; i < 8; ++i) used.push_back(MSCposY[i] / 128 * 320 + MSCposX[i] / 128);
    // The seed decides which point gets which pixel, so only the sorted set can be compared.
    std::sort(used.begin(), used.end());
    EXPECT_EQ(used, (std::vector<int>{0, 321, 63999})) << "seed " << seed;
  }
}

TEST(ImportPoints, DrawsOneRandomNumberPerPointAndProbesForward) {
  const Bitmap two = screen_with({10, 20});
  seed_draws(7);
  const int first = next_draw();
  next_draw();
  const int after_two = next_draw();

  // Seeding again rewinds the sequence. Two points must use up two values, which leaves the third,
  // after_two, as the next one.
  seed_draws(7);
  EXPECT_EQ(place(two.get(), 0, 2), "Put 2 points at 0. (Found 2)\n");
  EXPECT_EQ(next_draw(), after_two) << "exactly one draw per point placed";
  // The draw modulo two picks the candidate: even gives pixel 10, odd gives 20. Both lie in row 0,
  // so the column alone identifies them, and 30 minus one is the other.
  const uint32_t first_pixel = first % 2 == 0 ? 10 : 20;
  EXPECT_EQ(MSCposX[0], first_pixel * 128);
  EXPECT_EQ(MSCposX[1], (30 - first_pixel) * 128) << "the taken candidate is skipped";
}

TEST(ImportPoints, NoSetPixelDrawsNothing) {
  const Bitmap empty = screen_with({});
  seed_draws(3);
  const int next = next_draw();
  seed_draws(3);
  EXPECT_EQ(place(empty.get(), 120, 50), "Put 0 points at 120. (Found 0)\n");
  // The first value after seeding is still unused.
  EXPECT_EQ(next_draw(), next);
  EXPECT_EQ(MSCposX[120], 0);
}

TEST(ImportPoints, ABitmapLargerThanTheScreenIsCutToIt) {
  Bitmap big(bmp_create(400, 300, 4));
  // The two rectangles fill everything right of column 319 and below row 199, so the single pixel
  // at 319, 199 is the only one set on the screen. It is stored as 319 * 128 = 40832 and 199 * 128
  // = 25472; the first would not fit a signed 16-bit value.
  bmp_rect(big.get(), 320, 0, 399, 299, 5);
  bmp_rect(big.get(), 0, 200, 399, 299, 5);
  bmp_putpixel(big.get(), 319, 199, 1);
  EXPECT_EQ(place(big.get(), 0, 10), "Put 1 points at 0. (Found 1)\n");
  EXPECT_EQ(MSCposX[0], 40832);
  EXPECT_EQ(MSCposY[0], 25472);
}

}  // namespace
