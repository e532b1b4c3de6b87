// The ST screen of the 68000 effect, 32000 bytes, no header: each line of
// 320 pixels is 20 groups of 16 pixels, each group four big-endian words,
// one a bitplane (plane k holds bit k of the pixel's colour), the group's
// leftmost pixel in bit 15.
#include "planar_frame_file.h"

#include <array>
#include <vector>

#include "effect_screen.h"

void write_frame_planar(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                        const EntryColours& bitmap_colours, int64_t frame) {
  constexpr int kPlanes = 4;
  constexpr int kGroupPixels = 16;
  const std::vector<uint8_t> colours =
      effect_colours(tables, used, background, bitmap_colours, frame, 0);
  std::vector<uint8_t> bytes;
  bytes.reserve(colours.size() / 2);
  for (std::size_t group = 0; group < colours.size(); group += kGroupPixels) {
    std::array<uint16_t, kPlanes> words{};
    for (int i = 0; i < kGroupPixels; ++i) {
      const int bit = kGroupPixels - 1 - i;
      for (int plane = 0; plane < kPlanes; ++plane)
        words[plane] |= static_cast<uint16_t>((colours[group + i] >> plane & 1) << bit);
    }
    for (const uint16_t word : words)
      bytes.insert(bytes.end(), {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}
