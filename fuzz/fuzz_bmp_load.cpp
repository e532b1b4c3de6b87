// Loads arbitrary bytes as a BMP file. Whatever loads must save, load back
// identical, and split into planes that merge back to the same pixels.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bmp16.h"

namespace {

std::string temp_name(const char* what) {
  return "/tmp/vortapix-fuzz-" + std::to_string(::getpid()) + "-" + what;
}

bool same_pixels(const BITMAP16* a, const BITMAP16* b) {
  if (a->width != b->width || a->height != b->height || a->bpp != b->bpp) return false;
  for (uint32_t y = 0; y < a->height; ++y)
    if (std::memcmp(a->lines[y], b->lines[y], a->linewidth) != 0) return false;
  return true;
}

void check_planes(const BITMAP16* bmp) {
  if (bmp->bpp != 4) return;
  BITMAP16 *red = nullptr, *green = nullptr, *blue = nullptr, *bright = nullptr;
  if (!bmp_split(bmp, &red, &green, &blue, &bright)) return;
  BITMAP16* merged = bmp_merge(red, green, blue, bright);
  if (merged) {
    for (uint32_t y = 0; y < bmp->height; ++y)
      for (uint32_t x = 0; x < bmp->width; ++x)
        if (bmp_getpixel(bmp, static_cast<int>(x), static_cast<int>(y)) !=
            bmp_getpixel(merged, static_cast<int>(x), static_cast<int>(y)))
          std::abort();
  }
  bmp_free(merged);
  bmp_free(red);
  bmp_free(green);
  bmp_free(blue);
  bmp_free(bright);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = temp_name("in.bmp");
  static const std::string saved = temp_name("saved.bmp");
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  BITMAP16* bmp = bmp_load(input.c_str());
  if (!bmp) return 0;
  // Keep the round trip to sizes a fuzzer input can describe cheaply.
  if (static_cast<uint64_t>(bmp->width) * bmp->height <= 1u << 20) {
    if (bmp_save(bmp, saved.c_str(), 0) != 1) std::abort();
    BITMAP16* again = bmp_load(saved.c_str());
    if (!again || !same_pixels(bmp, again)) std::abort();
    bmp_free(again);
    check_planes(bmp);
  }
  bmp_free(bmp);
  return 0;
}
