// Uncompressed BMP files of 1 or 4 bits per pixel.
//
// All fields are little-endian; the headers are read and written field by field.
//
// BITMAPFILEHEADER, 14 bytes at offset 0:
//    0  2  bfType           "BM"
//    2  4  bfSize           file length (ignored on reading)
//    6  2  bfReserved1      0 (ignored)
//    8  2  bfReserved2      0 (ignored)
//   10  4  bfOffBits        offset of the pixel rows
// BITMAPINFOHEADER, 40 bytes at offset 14 (longer info headers are read as
// their first 40 bytes; bfOffBits skips the rest):
//   14  4  biSize           40 when written (ignored)
//   18  4  biWidth          signed, must not be negative
//   22  4  biHeight         signed, must not be negative (top-down rows refused)
//   26  2  biPlanes         1
//   28  2  biBitCount       1 or 4
//   30  4  biCompression    0 (uncompressed)
//   34  4  biSizeImage      height * linewidth when written (ignored)
//   38  4  biXPelsPerMeter  0 (ignored)
//   42  4  biYPelsPerMeter  0 (ignored)
//   46  4  biClrUsed        0 (ignored)
//   50  4  biClrImportant   0 (ignored)
// Palette at offset 54 when written: 1 << bpp RGBQUAD entries of blue, green,
// red, reserved. Reading never looks at it: pixels keep their stored indices.
// Pixel rows at bfOffBits: linewidth bytes each, fill bytes included, bottom
// row of the picture first.
#include <array>
#include <cstdio>

#include "bmp16.h"
#include "file_handle.h"
#include "le.h"
#include "utils.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint16_t kSignatureBM = 0x4D42;  // the bytes 'B', 'M'

struct BITMAPFILEHEADER {
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

using FileHeaderBytes = std::array<uint8_t, kFileHeaderSize>;
using InfoHeaderBytes = std::array<uint8_t, kInfoHeaderSize>;

BITMAPFILEHEADER decode_file_header(const FileHeaderBytes& b) {
  return {.bfType = load_le16(&b[0]),
          .bfSize = load_le32(&b[2]),
          .bfReserved1 = load_le16(&b[6]),
          .bfReserved2 = load_le16(&b[8]),
          .bfOffBits = load_le32(&b[10])};
}

FileHeaderBytes encode_file_header(const BITMAPFILEHEADER& h) {
  FileHeaderBytes b{};
  store_le16(&b[0], h.bfType);
  store_le32(&b[2], h.bfSize);
  store_le16(&b[6], h.bfReserved1);
  store_le16(&b[8], h.bfReserved2);
  store_le32(&b[10], h.bfOffBits);
  return b;
}

BITMAPINFOHEADER decode_info_header(const InfoHeaderBytes& b) {
  return {.biSize = load_le32(&b[0]),
          .biWidth = load_le32s(&b[4]),
          .biHeight = load_le32s(&b[8]),
          .biPlanes = load_le16(&b[12]),
          .biBitCount = load_le16(&b[14]),
          .biCompression = load_le32(&b[16]),
          .biSizeImage = load_le32(&b[20]),
          .biXPelsPerMeter = load_le32s(&b[24]),
          .biYPelsPerMeter = load_le32s(&b[28]),
          .biClrUsed = load_le32(&b[32]),
          .biClrImportant = load_le32(&b[36])};
}

InfoHeaderBytes encode_info_header(const BITMAPINFOHEADER& h) {
  InfoHeaderBytes b{};
  store_le32(&b[0], h.biSize);
  store_le32(&b[4], static_cast<uint32_t>(h.biWidth));
  store_le32(&b[8], static_cast<uint32_t>(h.biHeight));
  store_le16(&b[12], h.biPlanes);
  store_le16(&b[14], h.biBitCount);
  store_le32(&b[16], h.biCompression);
  store_le32(&b[20], h.biSizeImage);
  store_le32(&b[24], static_cast<uint32_t>(h.biXPelsPerMeter));
  store_le32(&b[28], static_cast<uint32_t>(h.biYPelsPerMeter));
  store_le32(&b[32], h.biClrUsed);
  store_le32(&b[36], h.biClrImportant);
  return b;
}

// Checks in this order: planes, depth, compression, row order; a negative
// width has no meaning and is refused too.
bool supported(const BITMAPINFOHEADER& info) {
  return info.biPlanes == 1 && (info.biBitCount == 4 || info.biBitCount == 1) &&
         info.biCompression == 0 && info.biHeight >= 0 && info.biWidth >= 0;
}

constexpr std::array<RGBQUAD, 2> kMonoPalette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};

constexpr RGBQUAD quad_of(BMP_COLOUR c) {
  return {.rgbBlue = c.blue, .rgbGreen = c.green, .rgbRed = c.red, .rgbReserved = 0};
}

// The palette of the depth as file bytes; only the first 4 << bpp are used.
std::array<uint8_t, 4 * 16> palette_bytes(uint32_t bpp) {
  std::array<uint8_t, 4 * 16> bytes{};
  for (uint32_t i = 0; i < (1u << bpp); ++i) {
    const RGBQUAD entry = bpp == 1 ? kMonoPalette[i] : quad_of(bmp_palette[i]);
    bytes[4 * i] = entry.rgbBlue;
    bytes[4 * i + 1] = entry.rgbGreen;
    bytes[4 * i + 2] = entry.rgbRed;
    bytes[4 * i + 3] = entry.rgbReserved;
  }
  return bytes;
}

bool write_all(const void* data, std::size_t size, FILE* f) {
  return std::fwrite(data, 1, size, f) == size;
}

bool write_bitmap(const BITMAP16* bmp, FILE* f) {
  const uint32_t palette_size = 4u << bmp->bpp;
  const uint32_t offbits = kFileHeaderSize + kInfoHeaderSize + palette_size;
  const uint32_t image_size = bmp->height * bmp->linewidth;

  const BITMAPFILEHEADER file_header{.bfType = kSignatureBM,
                                     .bfSize = offbits + image_size,
                                     .bfReserved1 = 0,
                                     .bfReserved2 = 0,
                                     .bfOffBits = offbits};
  const BITMAPINFOHEADER info_header{.biSize = kInfoHeaderSize,
                                     .biWidth = static_cast<int32_t>(bmp->width),
                                     .biHeight = static_cast<int32_t>(bmp->height),
                                     .biPlanes = 1,
                                     .biBitCount = static_cast<uint16_t>(bmp->bpp),
                                     .biCompression = 0,
                                     .biSizeImage = image_size,
                                     .biXPelsPerMeter = 0,
                                     .biYPelsPerMeter = 0,
                                     .biClrUsed = 0,
                                     .biClrImportant = 0};
  if (!write_all(encode_file_header(file_header).data(), kFileHeaderSize, f)) return false;
  if (!write_all(encode_info_header(info_header).data(), kInfoHeaderSize, f)) return false;
  if (!write_all(palette_bytes(bmp->bpp).data(), palette_size, f)) return false;
  for (uint32_t y = bmp->height; y-- > 0;) {
    if (!write_all(bmp->lines[y], bmp->linewidth, f)) return false;
  }
  return true;
}

}  // namespace

BITMAP16* bmp_load(const char* fname) {
  FilePtr f = open_file(fname, "rb");
  if (!f) return nullptr;

  FileHeaderBytes file_bytes;
  if (std::fread(file_bytes.data(), 1, file_bytes.size(), f.get()) != file_bytes.size()) {
    return nullptr;
  }
  const BITMAPFILEHEADER file_header = decode_file_header(file_bytes);
  if (file_header.bfType != kSignatureBM) return nullptr;

  InfoHeaderBytes info_bytes;
  if (std::fread(info_bytes.data(), 1, info_bytes.size(), f.get()) != info_bytes.size()) {
    return nullptr;
  }
  const BITMAPINFOHEADER info = decode_info_header(info_bytes);
  if (!supported(info)) return nullptr;

  BitmapPtr bmp(bmp_create(info.biWidth, info.biHeight, info.biBitCount));
  if (!bmp) return nullptr;
  if (std::fseek(f.get(), static_cast<long>(file_header.bfOffBits), SEEK_SET) != 0) {
    return nullptr;
  }

  // A file that ends early leaves the rows nearest the top at zero. Rows of
  // width 0 hold nothing, however many a header claims.
  for (uint32_t y = bmp->linewidth > 0 ? bmp->height : 0; y-- > 0;) {
    if (std::fread(bmp->lines[y], 1, bmp->linewidth, f.get()) != bmp->linewidth) break;
  }
  return bmp.release();
}

int bmp_save(const BITMAP16* bmp, const char* fname, int backup) {
  if (!bmp) return 0;
  FilePtr f(openfile(fname, "wb", backup));
  if (!f) return 0;
  const bool written = write_bitmap(bmp, f.get());
  // Closing flushes the last buffered bytes, so its result counts as a write.
  const bool closed = std::fclose(f.release()) == 0;
  return written && closed ? 1 : 0;
}
