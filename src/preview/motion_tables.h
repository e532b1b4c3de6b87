// The table file that vortapix writes, read back for previewing, and the
// motion of its points frame by frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "vortapix.h"

constexpr std::size_t kTableBytes = kTableEntries * 2;   // one table of 16-bit entries
constexpr std::size_t kTableFileSize = 4 * kTableBytes;  // 32,000 bytes
constexpr int kSubpixels = 128;                          // positions and deltas are in 1/128 pixel

struct MotionTables {
  std::array<uint16_t, kTableEntries> posX{};  // start column
  std::array<int16_t, kTableEntries> delX{};   // column change per frame
  std::array<uint16_t, kTableEntries> posY{};  // start row
  std::array<int16_t, kTableEntries> delY{};   // row change per frame
};

// Reads a table file into `tables`. False, with a message for the user in
// `error`, when the file cannot be read or is not exactly kTableFileSize bytes.
bool read_table_file(const char* name, MotionTables& tables, std::string& error);

// The entries in use: all up to the last one in which any table is non-zero.
// The all-zero entries after it are the unused rest of the tables.
int used_entries(const MotionTables& tables);

struct Pixel {
  int64_t x;
  int64_t y;
};

// The pixel that a subpixel position lies in, rounding towards minus infinity
// so that positions left of or above the screen stay off it.
constexpr int64_t pixel_of(int64_t subpixel) { return subpixel >> 7; }

// Where entry `entry` is after `frame` frames: its start plus `frame` deltas.
constexpr Pixel position_at(const MotionTables& tables, int entry, int64_t frame) {
  return {pixel_of(tables.posX[entry] + frame * tables.delX[entry]),
          pixel_of(tables.posY[entry] + frame * tables.delY[entry])};
}

constexpr bool on_screen(Pixel p) {
  return p.x >= 0 && p.x < kScreenWidth && p.y >= 0 && p.y < kScreenHeight;
}
