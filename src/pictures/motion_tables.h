// The table file that vortapix writes, read back for previewing, and the
// motion of its points frame by frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "table_format.h"

struct MotionTables {
  PositionTable posX{};  // start column
  DeltaTable delX{};     // column change per frame
  PositionTable posY{};  // start row
  DeltaTable delY{};     // row change per frame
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

// Where entry `entry` is after `frame` frames: its start plus `frame` deltas,
// in the motion model of table_format.h.
constexpr Pixel position_at(const MotionTables& tables, int entry, int64_t frame) {
  return {pixel_of(tables.posX[entry] + frame * tables.delX[entry]),
          pixel_of(tables.posY[entry] + frame * tables.delY[entry])};
}

constexpr bool on_screen(Pixel p) {
  return p.x >= 0 && p.x < kScreenWidth && p.y >= 0 && p.y < kScreenHeight;
}
