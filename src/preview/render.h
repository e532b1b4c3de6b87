// Drawing the points of a table file on the 320x200 screen, as pictures of
// colour-map indices that the picture writers turn into files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bmp16.h"
#include "motion_tables.h"

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  friend bool operator==(Rgb, Rgb) = default;
};

// Colour-map layout shared by every picture: the fixed 16-colour palette of
// the bitmaps first, then the preview's own colours. A GIF colour map has a
// power-of-two size, so the rest is padding.
constexpr int kPaletteColours = static_cast<int>(bmp_palette.size());
constexpr uint8_t kBackgroundIndex = 16;
constexpr uint8_t kPointIndex = 17;
constexpr uint8_t kTrailIndex = 18;
constexpr int kColourMapSize = 32;
using ColourMap = std::array<Rgb, kColourMapSize>;

// Entry `index` (0 to 15) of the bitmaps' fixed palette.
constexpr Rgb palette_colour(int index) {
  const BMP_COLOUR& c = bmp_palette[static_cast<std::size_t>(index)];
  return {c.red, c.green, c.blue};
}

// The trail is drawn halfway between the point and the background colour.
ColourMap make_colour_map(Rgb background, Rgb point);

// "RRGGBB" or "#RRGGBB" in hexadecimal digits; nothing for anything else.
std::optional<Rgb> parse_colour(std::string_view text);

// A screen-sized picture of colour-map indices, row 0 at the top.
struct Screen {
  std::vector<uint8_t> pixels =
      std::vector<uint8_t>(kScreenWidth * kScreenHeight, kBackgroundIndex);
  uint8_t& at(int64_t x, int64_t y) { return pixels[y * kScreenWidth + x]; }
  uint8_t at(int64_t x, int64_t y) const { return pixels[y * kScreenWidth + x]; }
};

// The picture behind the points: the background colour, or a bitmap drawn in
// the fixed palette from the top-left corner (a 1-bit bitmap in black and
// bright white), the background colour wherever the bitmap does not reach.
Screen background_screen(const BITMAP16* bitmap);

// Draws frame `frame` of the first `used` entries onto `screen` (a copy of the
// background): every point that is on the screen then, in the point colour.
// Returns the number of points drawn.
int draw_points(const MotionTables& tables, int used, int64_t frame, Screen& screen);

// Draws each on-screen point's path over its next `steps` frames as a line
// from its start position, in the trail colour, then the points themselves
// on top. Returns the number of points drawn.
int draw_trails(const MotionTables& tables, int used, int steps, Screen& screen);

// Row `y` of the screen enlarged `scale` times across, into `out` (which
// holds kScreenWidth * scale indices).
void scale_row(const Screen& screen, int y, int scale, uint8_t* out);
