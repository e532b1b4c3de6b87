// The table file: what vortapix writes and vortapix-preview reads. Four tables
// of kTableEntries entries, one after the other, every entry a 16-bit
// little-endian integer, signed ones in two's complement. No header, count or
// trailer.
//
//   offset  bytes  table  entry
//        0   8000  posX   unsigned: start column in 1/128 pixel
//     8000   8000  delX   signed: column change per frame, positive to the right
//    16000   8000  posY   unsigned: start row in 1/128 pixel, row 0 at the top
//    24000   8000  delY   signed: row change per frame, positive down the screen
//
// Entry k of every table describes point k. Positions and deltas are in 1/128
// pixel: a pixel coordinate shifted left by kSubpixelBits. A start column of
// 319 is 40832, beyond the signed 16-bit range, hence unsigned positions.
//
// The motion model, which every picture of the preview draws and the include
// files explain to effects: after t frames point k is at posX[k] + t * delX[k]
// across and posY[k] + t * delY[k] down, computed wide enough never to
// overflow; its pixel is that position divided by kSubpixelsPerPixel, rounded
// down (pixel_of), and it is drawn only while the pixel is on the screen. A
// point moves in a straight line, so once off the screen it never returns;
// an effect that keeps positions in 16 bits must drop a point on the step
// whose sum leaves 0..65535, or the wrapped word would bring it back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "le.h"
#include "screen.h"

constexpr int kTableEntries = 4000;
constexpr std::size_t kEntryBytes = 2;
constexpr std::size_t kTableBytes = kTableEntries * kEntryBytes;
constexpr std::size_t kTableFileSize = 4 * kTableBytes;
static_assert(kTableFileSize == 32000);

constexpr int kSubpixelBits = 7;
constexpr int kSubpixelsPerPixel = 1 << kSubpixelBits;

using PositionTable = std::array<uint16_t, kTableEntries>;
using DeltaTable = std::array<int16_t, kTableEntries>;

// The start position of a whole pixel coordinate of the screen (screen.h).
constexpr uint16_t position_of_pixel(uint32_t pixel) {
  return static_cast<uint16_t>(pixel << kSubpixelBits);
}

// The pixel that a position lies in, rounding towards minus infinity, so that
// a point moved left of or above the screen stays off it.
constexpr int64_t pixel_of(int64_t subpixel) { return subpixel >> kSubpixelBits; }

// The offsets of the four tables in the file, in the order above.
constexpr std::size_t kPosXOffset = 0 * kTableBytes;
constexpr std::size_t kDelXOffset = 1 * kTableBytes;
constexpr std::size_t kPosYOffset = 2 * kTableBytes;
constexpr std::size_t kDelYOffset = 3 * kTableBytes;

template <typename Entry>
constexpr void encode_table(const std::array<Entry, kTableEntries>& table, uint8_t* out) {
  for (const Entry entry : table) {
    store_le16(out, static_cast<uint16_t>(entry));
    out += kEntryBytes;
  }
}

template <typename Entry>
constexpr void decode_table(const uint8_t* in, std::array<Entry, kTableEntries>& table) {
  for (Entry& entry : table) {
    entry = static_cast<Entry>(load_le16(in));
    in += kEntryBytes;
  }
}

// The kTableFileSize bytes of a table file at `file`, from the four tables.
constexpr void encode_table_file(const PositionTable& posX, const DeltaTable& delX,
                                 const PositionTable& posY, const DeltaTable& delY, uint8_t* file) {
  encode_table(posX, file + kPosXOffset);
  encode_table(delX, file + kDelXOffset);
  encode_table(posY, file + kPosYOffset);
  encode_table(delY, file + kDelYOffset);
}

// The four tables of the kTableFileSize bytes at `file`.
constexpr void decode_table_file(const uint8_t* file, PositionTable& posX, DeltaTable& delX,
                                 PositionTable& posY, DeltaTable& delY) {
  decode_table(file + kPosXOffset, posX);
  decode_table(file + kDelXOffset, delX);
  decode_table(file + kPosYOffset, posY);
  decode_table(file + kDelYOffset, delY);
}
