// The colours of the points in their bitmaps (vortapix-preview --sets): each
// entry takes the colour index of its set's bitmap at its start pixel, and
// the sets' bitmaps give the palette, for the include files' colour tables
// and for pictures drawn in the bitmaps' colours.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "motion_tables.h"
#include "point_sets.h"
#include "render.h"

// The colour index that a point takes on a start position beyond its
// bitmap's right or bottom edge, which placement counts as a set pixel.
constexpr uint8_t kBeyondBitmapColour = 15;

struct BitmapColours {
  // The colour index, 0 to 15, of each of the first `used` entries; 0 for
  // an entry that no set covers.
  std::vector<uint8_t> entry;
  // The 16 colours of the first set's bitmap, as its file gives them (the
  // fixed palette where the file holds fewer, as a 1-bit bitmap does).
  std::array<Rgb, 16> palette{};
  // Said when the sets' bitmaps disagree on their palettes; else empty.
  std::string note;
};

enum class ColoursRead {
  kRead,
  kBitmapNotLoaded,  // a set's bitmap does not load (missing, unreadable, refused)
  kNotTheTables,     // a placed point's start pixel is off the screen or background
};

// Opens each set's bitmap, by its name as vortapix opens it, and reads the
// colour under each of the first `used` entries' start pixel into
// `colours`. A point that its set could not place (on the top-left pixel,
// beyond the set pixels the bitmap has) takes the colour there, whatever it
// is. Else a message in `error` that names the set (and the entry): a bitmap
// did not load, or a placed point's start pixel is off the screen or
// background (colour 0), so that the bitmap is not the one the tables were
// made from.
ColoursRead read_bitmap_colours(const PointSets& sets, const MotionTables& tables, int used,
                                BitmapColours& colours, std::string& error);

// What an include file `picture` written without its colour tables says:
// the tables are left out, and why (the error of kBitmapNotLoaded).
std::string colours_left_out(std::string_view picture, std::string_view why);

// The colour tables for `picture` as the preview takes them, in `colours`:
// read when every set's bitmap loads. When one does not, they are left out
// (`colours` empty, and `said` the line colours_left_out words) unless
// `needed`, which makes that a refusal. False for a refusal, with the reason
// in `said`; else `said` holds what to tell (the line, or the palettes'
// note), or is empty.
bool read_colours_for(const PointSets& sets, const MotionTables& tables, int used,
                      std::string_view picture, bool needed, std::optional<BitmapColours>& colours,
                      std::string& said);
