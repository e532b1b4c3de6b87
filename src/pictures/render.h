// Drawing the points of a table file on the 320x200 screen, as pictures of
// colour-map indices that the picture writers turn into files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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
// power-of-two size, so the rest is padding. The GIF's frames draw no trails,
// so its map stops before the trail colours of the point sets.
constexpr int kPaletteColours = static_cast<int>(bmp_palette.size());
constexpr uint8_t kBackgroundIndex = 16;
constexpr uint8_t kPointIndex = 17;
constexpr uint8_t kTrailIndex = 18;
constexpr int kGifColourMapSize = 32;
constexpr int kColourMapSize = 64;
using ColourMap = std::array<Rgb, kColourMapSize>;

// The points of point sets (vortapix-preview --sets) take these colours in
// turn, set k colour k mod 12, at the colour-map indices after the trail's.
// They are bright enough for a black background and told apart from the
// default white points.
constexpr uint8_t kFirstSetIndex = kTrailIndex + 1;
constexpr std::array<Rgb, 12> kSetColours{{
    {0xff, 0x5a, 0x5a},  // red
    {0x5a, 0xb4, 0xff},  // blue
    {0xff, 0xd2, 0x3c},  // yellow
    {0x5a, 0xdc, 0x5a},  // green
    {0xd2, 0x78, 0xff},  // violet
    {0xff, 0x96, 0x32},  // orange
    {0x3c, 0xdc, 0xd2},  // teal
    {0xff, 0x78, 0xc8},  // pink
    {0xb4, 0xb4, 0xff},  // lavender
    {0xb4, 0xff, 0x50},  // lime
    {0xc8, 0x96, 0x64},  // tan
    {0x64, 0xc8, 0xa0},  // sea green
}};
static_assert(kFirstSetIndex + kSetColours.size() <= kGifColourMapSize);
// Each set's trail, halfway between its colour and the background, follows.
constexpr uint8_t kFirstSetTrailIndex = kFirstSetIndex + kSetColours.size();
static_assert(kFirstSetTrailIndex + kSetColours.size() <= kColourMapSize);

constexpr uint8_t set_colour_index(std::size_t set) {
  return static_cast<uint8_t>(kFirstSetIndex + set % kSetColours.size());
}
// The trail colour of the point colour at `index`: a set's own, else kTrailIndex.
constexpr uint8_t trail_index_of(uint8_t index) {
  const bool set = index >= kFirstSetIndex && index < kFirstSetTrailIndex;
  return set ? static_cast<uint8_t>(index + kSetColours.size()) : kTrailIndex;
}
constexpr Rgb set_colour(std::size_t set) { return kSetColours[set % kSetColours.size()]; }

// The colour-map index of each entry's point, for pictures that tell point
// sets apart. Entries beyond its end, all of them when it is empty, are
// drawn in the point colour.
using EntryColours = std::vector<uint8_t>;

// Entry `index` (0 to 15) of the bitmaps' fixed palette.
constexpr Rgb palette_colour(int index) {
  const BMP_COLOUR& c = bmp_palette[static_cast<std::size_t>(index)];
  return {c.red, c.green, c.blue};
}

// The trail is drawn halfway between the point and the background colour,
// a set's trail halfway between the set's colour and the background. The set
// colours are in the map only when asked for, so that pictures without sets
// keep their colour map.
ColourMap make_colour_map(Rgb background, Rgb point, bool set_colours = false);

// "RRGGBB" or "#RRGGBB" in hexadecimal digits; nothing for anything else.
std::optional<Rgb> parse_colour(std::string_view text);

// The colour as "#rrggbb", in lower-case hexadecimal digits.
std::string hex_colour(Rgb colour);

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
// background): every point that is on the screen then, in its colour of
// `colours`. Returns the number of points drawn.
int draw_points(const MotionTables& tables, int used, int64_t frame, Screen& screen,
                const EntryColours& colours = {});

// Draws each on-screen point's path over its next `steps` frames as a line
// from its start position, in the trail colour of its colour in `colours`,
// then the points themselves on top. Returns the number of points drawn.
int draw_trails(const MotionTables& tables, int used, int steps, Screen& screen,
                const EntryColours& colours = {});

// Row `y` of the screen enlarged `scale` times across, into `out` (which
// holds kScreenWidth * scale indices).
void scale_row(const Screen& screen, int y, int scale, uint8_t* out);

// Frame `frame` of the first `used` entries on the background bitmap (or the
// background colour), each point at its start plus `frame` deltas, in
// `colours` (or the point colour).
Screen frame_screen(const MotionTables& tables, int used, const BITMAP16* background, int64_t frame,
                    const EntryColours& colours);
