/*
 * Turns table entries into screens of colour-map indices, and builds the map that gives those
 * indices their colours. A picture starts as background_screen; draw_points or draw_trails then
 * writes over it, so whatever is drawn later wins a shared pixel. Both take an entry's place from
 * position_at and skip entries that start, or stand, off the screen. scale_row enlarges a finished
 * row for a writer.
 */
#include "render.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The sum is computed as int, so it cannot overflow a byte; halves round down, 255 and 0 giving
// 127.
uint8_t halfway(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) / 2); }

// Plots the line from `from` to `to` (Bresenham) as long as it stays on the
// screen. `from` is on the screen; a straight line that has left a rectangle
// never comes back, so the rest of it is skipped, however long it is.
void draw_line_from(Pixel from, Pixel to, uint8_t colour, Screen& screen) {
  const int64_t dx = std::llabs(to.x - from.x);
  const int64_t dy = -std::llabs(to.y - from.y);
  const int64_t sx = from.x < to.x ? 1 : -1;
  const int64_t sy = from.y < to.y ? 1 : -1;
  // The error term decides which axis moves. From (0,0) to (4,2), dx is 4, dy is -2 and err starts
  // at 2; the line visits (1,1), (2,1), (3,2) and (4,2).
  int64_t err = dx + dy;
  Pixel p = from;
  while (on_screen(p)) {
    screen.at(p.x, p.y) = colour;
    if (p.x == to.x && p.y == to.y) break;
    // Taken once for both tests: the first changes err, and the second must still judge the old
    // value for a diagonal step to come out right.
    const int64_t twice = 2 * err;
    if (twice >= dy) {
      err += dy;
      p.x += sx;
    }
    if (twice <= dx) {
      err += dx;
      p.y += sy;
    }
  }
}

}  // namespace

ColourMap make_colour_map(Rgb background, Rgb point, bool set_colours) {
  ColourMap map{};
  for (int i = 0; i < kPaletteColours; ++i) map[i] = palette_colour(i);
  const auto trail = [background](Rgb colour) {
    return Rgb{halfway(background.r, colour.r), halfway(background.g, colour.g),
               halfway(background.b, colour.b)};
  };
  // Without set colours, indices 19 to 42 stay zero, which is black.
  if (set_colours) {
    for (std::size_t k = 0; k < kSetColours.size(); ++k) {
      map[kFirstSetIndex + k] = kSetColours[k];
      map[kFirstSetTrailIndex + k] = trail(kSetColours[k]);
    }
  }
  map[kBackgroundIndex] = background;
  map[kPointIndex] = point;
  map[kTrailIndex] = trail(point);
  return map;
}

std::optional<Rgb> parse_colour(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  // Exactly six characters keep the indices below in range. "#ff8000" loses its '#' and gives 255,
  // 128, 0; a second '#' fails as a digit.
  if (text.size() != 6) return std::nullopt;
  std::array<uint8_t, 3> channels{};
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

std::string hex_colour(Rgb colour) {
  // Room for '#', six digits and the terminating null.
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text.data();
}

Screen background_screen(const BITMAP16* bitmap) {
  Screen screen;
  if (!bitmap) return screen;
  // A bitmap larger than the screen is cropped at the right and bottom.
  const int width = std::min<int64_t>(bitmap->width, kScreenWidth);
  const int height = std::min<int64_t>(bitmap->height, kScreenHeight);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int value = bmp_getpixel(bitmap, x, y);
      // The result stays within 0 to 15, below kBackgroundIndex, so bitmap pixels and bare
      // background remain distinguishable.
      screen.at(x, y) = static_cast<uint8_t>(bitmap->bpp == 1 ? value * 15 : value & 15);
    }
  }
  return screen;
}

int draw_points(const MotionTables& tables, int used, int64_t frame, Screen& screen,
                const EntryColours& colours) {
  int drawn = 0;
  for (int entry = 0; entry < used; ++entry) {
    const Pixel p = position_at(tables, entry, frame);
    if (!on_screen(p)) continue;
    const auto k = static_cast<std::size_t>(entry);
    screen.at(p.x, p.y) = k < colours.size() ? colours[k] : kPointIndex;
    // Counts entries, not pixels: two points on one pixel count twice, and the later entry's
    // colour shows.
    ++drawn;
  }
  return drawn;
}

int draw_trails(const MotionTables& tables, int used, int steps, Screen& screen,
                const EntryColours& colours) {
  for (int entry = 0; entry < used; ++entry) {
    const Pixel start = position_at(tables, entry, 0);
    // draw_line_from needs a start on the screen, so a point that would only move into view later
    // gets no trail.
    if (on_screen(start)) {
      const auto k = static_cast<std::size_t>(entry);
      const uint8_t colour = k < colours.size() ? colours[k] : kPointIndex;
      draw_line_from(start, position_at(tables, entry, steps), trail_index_of(colour), screen);
    }
  }
  // Points come after all the trails, or a later entry's trail could cover an earlier entry's
  // point.
  return draw_points(tables, used, 0, screen, colours);
}

void scale_row(const Screen& screen, int y, int scale, uint8_t* out) {
  const uint8_t* row = &screen.pixels[static_cast<std::size_t>(y) * kScreenWidth];
  if (scale == 1) {
    std::copy_n(row, kScreenWidth, out);
    return;
  }
  // fill_n returns the position after its run, so each pixel continues where the last ended: at
  // scale 2, indices 5, 7 become 5, 5, 7, 7.
  for (int x = 0; x < kScreenWidth; ++x) out = std::fill_n(out, scale, row[x]);
}

Screen frame_screen(const MotionTables& tables, int used, const BITMAP16* background, int64_t frame,
                    const EntryColours& colours) {
  Screen screen = background_screen(background);
  draw_points(tables, used, frame, screen, colours);
  return screen;
}
