// Splitting a 4-bit bitmap into its four 1-bit colour planes and merging them
// back. Plane p holds bit p of every colour index: bit 0 blue, 1 green, 2 red,
// 3 bright, the order in which both operations work inside.
#include <array>

#include "bmp16.h"
#include "bmp16_internal.h"

namespace {

constexpr int kPlanes = 4;

BitmapPtr extract_plane(const BITMAP16* bmp, int bit) {
  BitmapPtr plane(bmp_create(static_cast<int>(bmp->width), static_cast<int>(bmp->height), 1));
  if (!plane) return nullptr;
  for (uint32_t y = 0; y < bmp->height; ++y) {
    for (uint32_t x = 0; x < bmp->width; ++x) {
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      bmp_putpixel(plane.get(), px, py, (bmp_getpixel(bmp, px, py) >> bit) & 1);
    }
  }
  return plane;
}

}  // namespace

int bmp_split(const BITMAP16* bmp, BITMAP16** red, BITMAP16** green, BITMAP16** blue,
              BITMAP16** bright) {
  if (!bmp || bmp->bpp != 4) return 0;
  std::array<BitmapPtr, kPlanes> planes;
  for (int bit = 0; bit < kPlanes; ++bit) {
    planes[bit] = extract_plane(bmp, bit);
    if (!planes[bit]) return 0;
  }
  *blue = planes[0].release();
  *green = planes[1].release();
  *red = planes[2].release();
  *bright = planes[3].release();
  return 1;
}

// The result takes its width from the blue plane and its height from the green
// one. Sizes are not compared: where a plane does not reach, its reading is -1,
// whose lowest bit is set.
BITMAP16* bmp_merge(const BITMAP16* red, const BITMAP16* green, const BITMAP16* blue,
                    const BITMAP16* bright) {
  const std::array<const BITMAP16*, kPlanes> planes = {blue, green, red, bright};
  for (const BITMAP16* plane : planes) {
    if (!plane || plane->bpp != 1) return nullptr;
  }
  BitmapPtr merged(bmp_create(static_cast<int>(blue->width), static_cast<int>(green->height), 4));
  if (!merged) return nullptr;
  for (uint32_t y = 0; y < merged->height; ++y) {
    for (uint32_t x = 0; x < merged->width; ++x) {
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      int c = 0;
      for (int bit = 0; bit < kPlanes; ++bit) c |= (bmp_getpixel(planes[bit], px, py) & 1) << bit;
      bmp_putpixel(merged.get(), px, py, c);
    }
  }
  return merged.release();
}
