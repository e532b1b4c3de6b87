// Helpers shared by the bitmap tests: owned bitmaps, byte-vector file reads
// and writes, fixtures, and drawing from rows of hex digits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bmp16.h"
#include "temp_dir.h"

using Bitmap = BitmapPtr;

using Bytes = std::vector<uint8_t>;

inline Bytes read_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A file of tests/bitmap/data, from whichever test folder it is asked.
inline std::string fixture(const std::string& name) {
  return std::string(VORTAPIX_SOURCE_DIR) + "/tests/bitmap/data/" + name;
}

// A bitmap whose pixel (x, y) is the hex digit rows[y][x].
inline Bitmap bitmap_from_rows(const std::vector<std::string>& rows, int bpp) {
  const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  Bitmap bmp(bmp_create(width, static_cast<int>(rows.size()), bpp));
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    for (int x = 0; x < width; ++x)
      bmp_putpixel(bmp.get(), x, y, std::stoi(rows[y].substr(x, 1), nullptr, 16));
  }
  return bmp;
}

// The pixels of a bitmap as rows of hex digits.
inline std::vector<std::string> rows_of(const BITMAP16* bmp) {
  std::vector<std::string> rows;
  for (int y = 0; y < static_cast<int>(bmp->height); ++y) {
    std::string row;
    for (int x = 0; x < static_cast<int>(bmp->width); ++x)
      row += "0123456789ABCDEF"[bmp_getpixel(bmp, x, y)];
    rows.push_back(row);
  }
  return rows;
}

inline Bytes block_of(const BITMAP16* bmp) {
  return Bytes(bmp->bits, bmp->bits + static_cast<std::size_t>(bmp->height) * bmp->linewidth);
}
