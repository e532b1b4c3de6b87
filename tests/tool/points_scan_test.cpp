// Point placement reads the bitmap's rows itself. Whatever the depth, width or
// fill bytes, it must find exactly the pixels for which bmp_getpixel gives
// anything but 0 on the 320 x 200 screen, and place points only there.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "random_draws.h"
#include "vortapix.h"

namespace {

using Bitmap = BitmapPtr;

// The set pixels by their definition, one bmp_getpixel call per screen pixel.
std::set<uint32_t> set_pixels_of(const BITMAP16* bmp) {
  std::set<uint32_t> set;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (bmp_getpixel(bmp, x, y) != 0) set.insert(static_cast<uint32_t>(y * kScreenWidth + x));
  return set;
}

std::string place_all(const BITMAP16* bmp, uint32_t pnum) {
  MSCposX = {};
  MSCposY = {};
  testing::internal::CaptureStdout();
  import_points(bmp, 0, pnum);
  return testing::internal::GetCapturedStdout();
}

std::string report(uint32_t placed, std::size_t found) {
  char line[64];
  std::snprintf(line, sizeof line, "Put %u points at 0. (Found %zu)\n", placed, found);
  return line;
}

// Sets every bit of every byte of each row beyond the bitmap's own pixels.
void fill_padding(BITMAP16* bmp) {
  const uint32_t used_bits = bmp->width * bmp->bpp;
  for (uint32_t y = 0; y < bmp->height; ++y) {
    for (uint32_t bit = used_bits; bit < bmp->linewidth * 8; ++bit)
      bmp->lines[y][bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  }
}

Bitmap make(int width, int height, int bpp, const std::function<int(int, int)>& colour) {
  Bitmap bmp(bmp_create(width, height, bpp));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bmp_putpixel(bmp.get(), x, y, colour(x, y));
  fill_padding(bmp.get());
  return bmp;
}

TEST(PlacementScan, FindsThePixelsThatBmpGetpixelCallsSet) {
  struct Case {
    const char* what;
    Bitmap bmp;
  };
  Case cases[] = {
      {"4 bits, colours in both halves of a byte",
       make(320, 200, 4, [](int x, int y) { return (x * 7 + y * 3) % 11 < 4 ? (x + y) % 16 : 0; })},
      {"1 bit, a pattern that differs within each byte",
       make(320, 200, 1, [](int x, int y) { return (x * x + y) % 5 == 0; })},
      {"1 bit, width 13: the last pixels of a row share a byte with fill bits",
       make(13, 200, 1, [](int x, int y) { return x >= 8 && (x + y) % 3 == 0; })},
      {"4 bits, odd width 7: the last pixel shares a byte with fill bits",
       make(7, 200, 4, [](int x, int y) { return x == 6 && y % 2 == 0 ? 5 : 0; })},
      {"smaller than the screen both ways: everything beyond it is set",
       make(100, 50, 4, [](int, int) { return 0; })},
      {"wider and taller than the screen: only the screen's part counts",
       make(333, 207, 1, [](int x, int y) { return x >= 320 || y >= 200 || x == y; })},
      {"no rows", Bitmap(bmp_create(320, 0, 4))},
      {"no bitmap", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t expected = set_pixels_of(c.bmp.get()).size();
    EXPECT_EQ(place_all(c.bmp.get(), 1), report(expected ? 1 : 0, expected));
  }
}

std::set<uint32_t> placed_pixels(std::size_t count) {
  std::set<uint32_t> placed;
  for (std::size_t i = 0; i < count; ++i)
    placed.insert(
        static_cast<uint32_t>(pixel_of(MSCposY[i]) * kScreenWidth + pixel_of(MSCposX[i])));
  return placed;
}

Bitmap screen_with(const std::set<uint32_t>& pixels, int bpp) {
  return make(320, 200, bpp, [&](int x, int y) {
    return pixels.count(static_cast<uint32_t>(y * kScreenWidth + x)) ? (bpp == 1 ? 1 : 9) : 0;
  });
}

TEST(PlacementScan, EveryPointStandsOnASetPixelAndEachSetPixelGetsOne) {
  // Pixels at the ends of rows and at every offset within a group of eight
  // marks, of both depths.
  const std::set<uint32_t> chosen = {0, 1, 7, 8, 9, 15, 16, 319, 320, 639, 12345, 63992, 63999};
  for (int bpp : {1, 4}) {
    SCOPED_TRACE(bpp);
    const Bitmap bmp = screen_with(chosen, bpp);
    ASSERT_EQ(set_pixels_of(bmp.get()), chosen);
    EXPECT_EQ(place_all(bmp.get(), 100), report(13, 13));
    EXPECT_EQ(placed_pixels(chosen.size()), chosen);
  }
}

TEST(PlacementScan, AsManyPointsAsCandidatesUseEachOnceAcrossManyTakenRuns) {
  // 130 candidates: more than two words of taken marks, the last one partly
  // used, so the search for a free candidate crosses words and wraps around.
  std::set<uint32_t> chosen;
  for (uint32_t k = 0; k < 130; ++k) chosen.insert(k * 491 % 64000);
  const Bitmap bmp = screen_with(chosen, 4);
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    seed_draws(seed);
    EXPECT_EQ(place_all(bmp.get(), 130), report(130, 130));
    EXPECT_EQ(placed_pixels(130), chosen);
  }
}

}  // namespace
