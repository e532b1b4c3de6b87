// Loads arbitrary bytes as a BMP file and checks the result against the file
// itself: a header the loader accepts (pixel rows after both headers among
// its rules) must give a bitmap of its size whose rows are the file's rows
// from bfOffBits on, bottom row first, with every
// byte past the end of the file 0; any other header must give null. Whatever
// loads must save, load back identical, and split into planes that merge
// back to the same pixels.
//
// The loader accepts files that end inside their pixel rows, but only up to
// kBmpMaxMissingBytes of rows beyond the file's end, and only sizes within
// kBmpMaxSide and kBmpMaxPixels, so no input here can ask for more than a
// few MiB. Should a request still fail, the sanitizer's allocator is told to
// refuse requests above kAllocationLimit by returning null (see
// __asan_default_options below), which the loader must turn into null.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bmp16.h"
#include "fuzz_support.h"
#include "le.h"

namespace {

constexpr uint64_t kAllocationLimit = uint64_t{64} << 20;  // max_allocation_size_mb below
// The checks that walk every pixel or byte are kept to small bitmaps, which
// reach the same code: a fuzzer's time is better spent on many inputs.
constexpr uint64_t kCheckedPixels = 1u << 14;
constexpr uint64_t kCheckedBytes = 1u << 16;

struct Header {
  bool valid = false;  // a header the loader must accept
  bool fits = false;   // and a block and row table the allocator may give
  uint32_t offbits = 0, width = 0, height = 0, bpp = 0, linewidth = 0;
};

Header read_header(const uint8_t* data, size_t size) {
  Header h;
  if (size < 54 || data[0] != 'B' || data[1] != 'M' || load_le32(data + 14) < 40) return h;
  h.offbits = load_le32(data + 10);
  const int32_t width = load_le32s(data + 18);
  const int32_t height = load_le32s(data + 22);
  const uint16_t planes = load_le16(data + 26);
  h.bpp = load_le16(data + 28);
  const uint32_t compression = load_le32(data + 30);
  if (planes != 1 || (h.bpp != 1 && h.bpp != 4) || compression != 0 || height < 0 || width < 0)
    return h;
  // The pixel rows begin after both headers, however long the info header.
  if (h.offbits < uint64_t{14} + load_le32(data + 14)) return h;
  h.width = static_cast<uint32_t>(width);
  h.height = static_cast<uint32_t>(height);
  if (h.width > kBmpMaxSide || h.height > kBmpMaxSide ||
      uint64_t{h.width} * h.height > kBmpMaxPixels)
    return h;
  const uint64_t row_bits = uint64_t{h.width} * h.bpp + 31;
  h.linewidth = static_cast<uint32_t>((row_bits >> 3) & ~uint64_t{3});
  const uint64_t block = uint64_t{h.height} * h.linewidth;
  const uint64_t held = size > h.offbits ? size - h.offbits : 0;
  if (block > held + kBmpMaxMissingBytes) return h;
  h.valid = true;
  const uint64_t table = uint64_t{h.height} * sizeof(uint8_t*);
  h.fits = block <= kAllocationLimit && table <= kAllocationLimit;
  return h;
}

// Row y holds the linewidth bytes that start (height - 1 - y) rows after
// bfOffBits, and 0 for each of them beyond the end of the file.
void check_rows(const BITMAP16* bmp, const Header& h, const uint8_t* data, size_t size) {
  const bool check_all = uint64_t{h.height} * h.linewidth <= kCheckedBytes;
  for (uint32_t k = 0; k < h.height; ++k) {
    const uint64_t start = h.offbits + uint64_t{k} * h.linewidth;
    if (start >= size && !check_all) break;
    const uint8_t* row = bmp->lines[h.height - 1 - k];
    for (uint32_t i = 0; i < h.linewidth; ++i) {
      const uint64_t at = start + i;
      if (row[i] != (at < size ? data[at] : 0)) std::abort();
    }
  }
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

void check_round_trip(const BITMAP16* bmp) {
  static const std::string saved = scratch_file("saved.bmp");
  if (bmp_save(bmp, saved.c_str(), 0) != 1) std::abort();
  BITMAP16* again = bmp_load(saved.c_str());
  if (!again || !same_pixels(bmp, again)) std::abort();
  bmp_free(again);
  check_planes(bmp);
}

}  // namespace

extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = scratch_file("in.bmp");
  if (!write_input(input, data, size)) std::abort();

  const Header h = read_header(data, size);
  BITMAP16* bmp = bmp_load(input.c_str());
  if (!bmp) {
    if (h.fits) std::abort();  // a header it must accept, and memory enough
    if (bmp_load_error() == BMP_OK || *bmp_load_reason() == '\0') std::abort();  // and why not
    return 0;
  }
  if (!h.valid || bmp->width != h.width || bmp->height != h.height || bmp->bpp != h.bpp ||
      bmp->linewidth != h.linewidth)
    std::abort();
  check_rows(bmp, h, data, size);
  // An empty dimension still costs a step per row or column.
  if (uint64_t{std::max(bmp->width, 1u)} * std::max(bmp->height, 1u) <= kCheckedPixels)
    check_round_trip(bmp);
  bmp_free(bmp);
  return 0;
}
