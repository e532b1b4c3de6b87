// 16-colour bitmaps: images of 1 or 4 bits per pixel whose rows have the byte
// layout of uncompressed BMP rows, BMP file reading and writing, and the split
// into and merge of the four colour planes (bit 0 blue, 1 green, 2 red, 3 bright).
//
// Every bitmap returned belongs to the caller and is released with bmp_free.
// Null stands for no bitmap; failures give null or 0 and print nothing
// (bmp_load_error and bmp_load_reason tell why a load failed).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct BITMAP16 {
  uint32_t width;      // pixels per row
  uint32_t height;     // rows
  uint32_t linewidth;  // bytes per row, padded to a multiple of 4
  uint32_t bpp;        // bits per pixel: 1 or 4
  uint32_t colours;    // palette entries of the depth: 2 or 16
  uint8_t** lines;     // lines[y] is the first byte of row y, row 0 at the top
  uint8_t* bits;       // all rows, height * linewidth bytes
};

// The fixed colours of the 16 colour indices, the palette of every 4-bit BMP
// file written here: bit 0 adds blue, bit 1 green, bit 2 red, each at 168, and
// bit 3 brightens all three by 84. Colour 6 is brown rather than dark yellow.
struct BMP_COLOUR {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

inline constexpr std::array<BMP_COLOUR, 16> bmp_palette = [] {
  std::array<BMP_COLOUR, 16> palette{};
  for (unsigned i = 0; i < palette.size(); ++i) {
    const auto level = [i](unsigned bit) {
      return static_cast<uint8_t>(((i >> bit) & 1 ? 168 : 0) + (i & 8 ? 84 : 0));
    };
    palette[i] = {.red = level(2), .green = level(1), .blue = level(0)};
  }
  palette[6].green = 84;
  return palette;
}();

BITMAP16* bmp_create(int width, int height, int bpp);
void bmp_free(BITMAP16* bmp);
// The pixel value at (x, y), or -1 outside the bitmap (and for no bitmap).
// Defined here so that scans over whole bitmaps can inline it.
inline int bmp_getpixel(const BITMAP16* bmp, int x, int y) {
  if (!bmp || x < 0 || y < 0 || static_cast<uint32_t>(x) >= bmp->width ||
      static_cast<uint32_t>(y) >= bmp->height)
    return -1;
  const uint8_t byte = bmp->lines[y][bmp->bpp == 1 ? x / 8 : x / 2];
  if (bmp->bpp == 1) return (byte >> (7 - x % 8)) & 1;
  return (byte >> (x % 2 == 0 ? 4 : 0)) & 15;
}
// The pixel values of row y, as bmp_getpixel gives them, one byte each from
// column 0 up to the smaller of count and the width; returns how many were
// written: 0 for a row outside the bitmap and for no bitmap. Decodes whole
// bytes of the row at a time, for scans over many rows.
uint32_t bmp_getrow(const BITMAP16* bmp, uint32_t y, uint32_t count, uint8_t* values);
int bmp_putpixel(BITMAP16* bmp, int x, int y, int c);
void bmp_rect(BITMAP16* bmp, int x1, int y1, int x2, int y2, int c);
BITMAP16* bmp_duplicate(const BITMAP16* bmp);
void bmp_blit(const BITMAP16* src, uint32_t srcx, uint32_t srcy, BITMAP16* dest, uint32_t destx,
              uint32_t desty, uint32_t width, uint32_t height);

BITMAP16* bmp_load(const char* fname);

// Largest picture a file may claim. Peers refuse headers of this order before
// they allocate (ImageMagick's default policy: 16,384 pixels a side and 128
// megapixels): far beyond any screen, and even at the limit a bitmap needs at
// most 64 MiB, so a damaged or hostile header cannot ask for gigabytes.
constexpr uint32_t kBmpMaxSide = 16384;
constexpr uint32_t kBmpMaxPixels = uint32_t{128} << 20;
// Rows missing at the end of a file load as 0, as long as they add up to no
// more than this: a screen-sized file cut short still loads, while a file of
// a few bytes cannot make the loader allocate and clear what it never holds.
constexpr uint32_t kBmpMaxMissingBytes = uint32_t{1} << 20;

// Why the last bmp_load of the calling thread failed: a code and a short text
// that never holds the file's name. The text is the system's reason for
// BMP_CANNOT_OPEN and BMP_READ_ERROR ("No such file or directory"), "out of
// memory" for BMP_OUT_OF_MEMORY, and for every other code a phrase to follow
// the file's name, such as "has 24 bits per pixel, where 1 or 4 are read".
// After a load that succeeded the code is BMP_OK and the text is empty.
enum BmpLoadError : int {
  BMP_OK = 0,
  BMP_CANNOT_OPEN,        // the name does not open
  BMP_NOT_REGULAR,        // a FIFO, a device, a directory: refused unread
  BMP_READ_ERROR,         // the system failed a read
  BMP_NOT_BMP,            // no "BM" signature (another format is named when known)
  BMP_HEADER_CUT,         // the file ends inside its headers
  BMP_OLD_HEADER,         // an info header shorter than 40 bytes (OS/2)
  BMP_PLANES,             // planes other than 1
  BMP_DEPTH,              // bits per pixel other than 1 or 4
  BMP_COMPRESSED,         // any compression
  BMP_TOP_DOWN,           // negative height: rows stored top-down
  BMP_NEGATIVE_WIDTH,     // negative width
  BMP_TOO_LARGE,          // beyond kBmpMaxSide or kBmpMaxPixels
  BMP_PIXELS_MISSING,     // more than kBmpMaxMissingBytes of rows beyond the file's end
  BMP_OUT_OF_MEMORY,      // the bitmap could not be allocated
  BMP_PIXELS_IN_HEADERS,  // the pixel offset points into the file's own headers
};
int bmp_load_error();
const char* bmp_load_reason();
// How a message words the last failure, so that every program says it alike:
// the action on the file that failed, "open" (BMP_CANNOT_OPEN), "read"
// (BMP_READ_ERROR) or "load" (BMP_OUT_OF_MEMORY), for a message of the form
// "could not <action> <file>: <reason>"; null when the file itself is
// refused, where the reason follows the file's name ("<file> <reason>"), and
// after a load that succeeded.
const char* bmp_load_action();
// The colour that the palette of the file last loaded by the calling thread
// gave pixel value `index`, as the file's maker saw it (the bitmap's own
// pixels keep their indices, and index 0 is what placement takes for
// background). False when that load failed or the file holds no such entry.
bool bmp_load_colour(int index, BMP_COLOUR* colour);
int bmp_save(const BITMAP16* bmp, const char* fname, int backup);

int bmp_split(const BITMAP16* bmp, BITMAP16** red, BITMAP16** green, BITMAP16** blue,
              BITMAP16** bright);
BITMAP16* bmp_merge(const BITMAP16* red, const BITMAP16* green, const BITMAP16* blue,
                    const BITMAP16* bright);

// Owner for C++ callers: releases the bitmap with bmp_free when it goes.
struct BitmapDeleter {
  void operator()(BITMAP16* bmp) const noexcept { bmp_free(bmp); }
};
using BitmapPtr = std::unique_ptr<BITMAP16, BitmapDeleter>;
