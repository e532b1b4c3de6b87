// The in-memory bitmap: creation and release, pixel access, rectangles,
// duplication and blitting between the two depths.
//
// A bitmap's rows have the byte layout of uncompressed BMP rows, so the file
// code moves whole rows without converting them:
//   1 bit per pixel:  pixel x is bit 7 - (x % 8) of byte x / 8 (leftmost = MSB);
//   4 bits per pixel: pixel x is in byte x / 2, even x in the high nibble.
// Each row is padded with zero fill bytes to a multiple of 4 bytes. Row 0 is
// the top row; all rows live in one block, and lines[y] points at row y.
#include "bmp16.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Sizes are computed in 32-bit arithmetic; a request whose width * bpp + 31,
// block size or row table does not fit is refused like a failed allocation.
constexpr uint32_t kMaxSize = std::numeric_limits<uint32_t>::max();

// A zero-byte request must succeed, whatever the C library does with size 0.
void* allocate_zeroed(uint32_t bytes) { return std::calloc(bytes == 0 ? 1 : bytes, 1); }

bool fits_row(uint32_t width, uint32_t bpp) { return width <= (kMaxSize - 31) / bpp; }

uint32_t row_bytes(uint32_t width, uint32_t bpp) { return ((width * bpp + 31) >> 3) & ~3u; }

bool fits_block(uint32_t height, uint32_t linewidth) {
  return linewidth == 0 || height <= kMaxSize / linewidth;
}

bool fits_row_table(uint32_t height) { return height <= kMaxSize / sizeof(uint8_t*); }

bool inside(const BITMAP16* bmp, int x, int y) {
  return x >= 0 && y >= 0 && static_cast<uint32_t>(x) < bmp->width &&
         static_cast<uint32_t>(y) < bmp->height;
}

// Clamps one direction of a blit to a bitmap of the given size. A start beyond
// the size moves back to the last pixel; one equal to the size stays and leaves
// nothing to copy. On an empty size there is no last pixel, so nothing is copied.
void clip(uint32_t& start, uint32_t& extent, uint32_t size) {
  if (start > size) {
    if (size == 0) {
      extent = 0;
      return;
    }
    start = size - 1;
  }
  if (start + extent > size) extent = size - start;
}

// The values of the eight pixels of one byte of a 1-bit row, leftmost pixel
// in the highest bit, and of the two pixels of one byte of a 4-bit row, the
// left pixel in the high half.
constexpr std::array<std::array<uint8_t, 8>, 256> kBitValues = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte)
    for (unsigned x = 0; x < 8; ++x) table[byte][x] = static_cast<uint8_t>((byte >> (7 - x)) & 1);
  return table;
}();
constexpr std::array<std::array<uint8_t, 2>, 256> kNibbleValues = [] {
  std::array<std::array<uint8_t, 2>, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte)
    table[byte] = {static_cast<uint8_t>(byte >> 4), static_cast<uint8_t>(byte & 15)};
  return table;
}();

void decode_row_1bit(const uint8_t* bytes, uint32_t width, uint8_t* values) {
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) std::memcpy(values + x, kBitValues[bytes[x / 8]].data(), 8);
  for (; x < width; ++x) values[x] = kBitValues[bytes[x / 8]][x % 8];
}

// Eight pixels from four bytes at a time: each byte is spread to a 16-bit
// lane, its high half to the lane's first byte in memory and its low half to
// the second (so on little-endian machines; others decode through the table).
void decode_row_4bit(const uint8_t* bytes, uint32_t width, uint8_t* values) {
  const uint32_t pairs = width / 2;
  uint32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= pairs; i += 4) {
      uint32_t four;
      std::memcpy(&four, bytes + i, sizeof four);
      uint64_t lanes = four;
      lanes = (lanes | lanes << 16) & 0x0000FFFF0000FFFFu;
      lanes = (lanes | lanes << 8) & 0x00FF00FF00FF00FFu;
      const uint64_t eight = (lanes >> 4 & 0x000F000F000F000Fu) | (lanes & 0x000F000F000F000Fu)
                                                                      << 8;
      std::memcpy(values + 2 * i, &eight, sizeof eight);
    }
  }
  for (; i < pairs; ++i) std::memcpy(values + 2 * i, kNibbleValues[bytes[i]].data(), 2);
  if (width % 2 != 0) values[width - 1] = kNibbleValues[bytes[pairs]][0];
}

int convert_depth(int c, uint32_t from_bpp, uint32_t to_bpp) {
  if (from_bpp == 1 && to_bpp == 4) return c == 1 ? 15 : 0;
  if (from_bpp == 4 && to_bpp == 1) return c > 7 ? 1 : 0;
  return c;
}

}  // namespace

BITMAP16* bmp_create(int width, int height, int bpp) {
  BitmapPtr bmp(static_cast<BITMAP16*>(std::calloc(1, sizeof(BITMAP16))));
  if (!bmp) return nullptr;
  bmp->width = static_cast<uint32_t>(width);
  bmp->height = static_cast<uint32_t>(height);
  bmp->bpp = (bpp == 1 || bpp == 4) ? static_cast<uint32_t>(bpp) : 4;
  bmp->colours = 1u << bmp->bpp;
  bmp->lines = nullptr;
  bmp->bits = nullptr;

  if (!fits_row(bmp->width, bmp->bpp)) return nullptr;
  bmp->linewidth = row_bytes(bmp->width, bmp->bpp);
  if (!fits_block(bmp->height, bmp->linewidth) || !fits_row_table(bmp->height)) return nullptr;

  bmp->bits = static_cast<uint8_t*>(allocate_zeroed(bmp->height * bmp->linewidth));
  if (!bmp->bits) return nullptr;
  bmp->lines = static_cast<uint8_t**>(
      allocate_zeroed(bmp->height * static_cast<uint32_t>(sizeof(uint8_t*))));
  if (!bmp->lines) return nullptr;

  uint8_t* row = bmp->bits;
  for (uint32_t y = 0; y < bmp->height; ++y, row += bmp->linewidth) bmp->lines[y] = row;
  return bmp.release();
}

void bmp_free(BITMAP16* bmp) {
  if (!bmp) return;
  std::free(bmp->lines);
  std::free(bmp->bits);
  std::free(bmp);
}

uint32_t bmp_getrow(const BITMAP16* bmp, uint32_t y, uint32_t count, uint8_t* values) {
  if (!bmp || y >= bmp->height) return 0;
  const uint32_t width = std::min(count, bmp->width);
  if (bmp->bpp == 1)
    decode_row_1bit(bmp->lines[y], width, values);
  else
    decode_row_4bit(bmp->lines[y], width, values);
  return width;
}

int bmp_putpixel(BITMAP16* bmp, int x, int y, int c) {
  if (!bmp || !inside(bmp, x, y)) return -1;
  if (bmp->bpp == 1) {
    uint8_t& byte = bmp->lines[y][x / 8];
    const int shift = 7 - x % 8;
    byte = static_cast<uint8_t>((byte & ~(1 << shift)) | ((c & 1) << shift));
  } else {
    uint8_t& byte = bmp->lines[y][x / 2];
    const int shift = x % 2 == 0 ? 4 : 0;
    byte = static_cast<uint8_t>((byte & ~(15 << shift)) | ((c & 15) << shift));
  }
  return c;
}

void bmp_rect(BITMAP16* bmp, int x1, int y1, int x2, int y2, int c) {
  // 64-bit counters, so that a corner at INT_MAX ends the loop instead of wrapping.
  for (int64_t y = y1; y <= y2; ++y) {
    for (int64_t x = x1; x <= x2; ++x) {
      bmp_putpixel(bmp, static_cast<int>(x), static_cast<int>(y), c);
    }
  }
}

BITMAP16* bmp_duplicate(const BITMAP16* bmp) {
  if (!bmp) return nullptr;
  BITMAP16* copy = bmp_create(static_cast<int>(bmp->width), static_cast<int>(bmp->height),
                              static_cast<int>(bmp->bpp));
  if (!copy) return nullptr;
  std::memcpy(copy->bits, bmp->bits, static_cast<std::size_t>(bmp->linewidth) * bmp->height);
  return copy;
}

void bmp_blit(const BITMAP16* src, uint32_t srcx, uint32_t srcy, BITMAP16* dest, uint32_t destx,
              uint32_t desty, uint32_t width, uint32_t height) {
  if (!src || !dest) return;
  clip(srcx, width, src->width);
  clip(srcy, height, src->height);
  clip(destx, width, dest->width);
  clip(desty, height, dest->height);

  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const int c = bmp_getpixel(src, static_cast<int>(srcx + x), static_cast<int>(srcy + y));
      bmp_putpixel(dest, static_cast<int>(destx + x), static_cast<int>(desty + y),
                   convert_depth(c, src->bpp, dest->bpp));
    }
  }
}
