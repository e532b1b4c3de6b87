/*
 * Finds the colour that each table entry's point has in the bitmap of its set. The sets are taken
 * in order: each one's bitmap is loaded, its palette read, and the pixel under each entry's start
 * position looked up. The loader answers about the file it loaded last, so palette and failure
 * reason must be fetched before the next load. Set 0's palette serves the whole result. The lookup
 * also shows whether tables and bitmaps still belong together, and read_colours_for decides
 * whether a failure stops the caller or only costs the colours.
 */
#include "bitmap_colours.h"

#include <algorithm>

#include "bmp16.h"
#include "table_format.h"

namespace {

// The 16 colours of the file last loaded, entries it does not hold from the
// fixed palette.
std::array<Rgb, 16> loaded_palette() {
  std::array<Rgb, 16> palette{};
  for (int i = 0; i < 16; ++i) {
    // The fixed colour has to go in first: what bmp_load_colour returns is not looked at, so an
    // entry that it leaves alone keeps this default.
    BMP_COLOUR colour = bmp_palette[static_cast<std::size_t>(i)];
    bmp_load_colour(i, &colour);
    palette[static_cast<std::size_t>(i)] = {colour.red, colour.green, colour.blue};
  }
  return palette;
}

// Builds one of two sentences. With an action the reason follows a colon; without one the reason
// itself completes the sentence after the bitmap's name.
std::string load_failure(const std::string& name) {
  const char* action = bmp_load_action();
  const std::string reason = bmp_load_reason();
  if (action)
    return "cannot " + std::string(action) + " bitmap '" + one_line(name) + "': " + reason;
  return "bitmap '" + one_line(name) + "' " + reason;
}

// The set pixels of the screen that placement finds in `bitmap`.
int64_t set_pixels(const BITMAP16* bitmap) {
  // The test is for not 0, so a negative answer, which read_set_colours treats as beyond the
  // bitmap, is counted as well.
  int64_t count = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) count += bmp_getpixel(bitmap, x, y) != 0;
  return count;
}

std::string where(const PointSets& sets, std::size_t set, int64_t k) {
  return "set " + std::to_string(set) + " (line " + std::to_string(sets.runs[set].line) + ", '" +
         one_line(sets.runs[set].bitmap) + "'), entry " + std::to_string(k);
}

// The colours of set `set`'s entries below `used`, from its loaded bitmap.
bool read_set_colours(const PointSets& sets, std::size_t set, const BITMAP16* bitmap,
                      const MotionTables& tables, int used, BitmapColours& colours,
                      std::string& error) {
  const SetRun& run = sets.runs[set];
  // A set may have more entries than its bitmap has set pixels, and only the first `placed` of
  // them must start on one. With a count of 40 and 30 set pixels, entries 0 to 29 of the set are
  // held to it and the other 10 may lie on colour 0.
  const int64_t placed = std::min<int64_t>(run.count, set_pixels(bitmap));
  // Cuts the set off at `used`: a first of 40 and a count of 40 with 60 entries used reads entries
  // 40 to 59. A set that starts at or after `used` reads none.
  const int64_t end = std::min<int64_t>(run.first + run.count, used);
  for (int64_t k = run.first; k < end; ++k) {
    const auto entry = static_cast<std::size_t>(k);
    // The tables hold positions in subpixels; the whole-number division drops the fraction and
    // leaves the pixel the point starts in.
    const int x = tables.posX[entry] / kSubpixelsPerPixel;
    const int y = tables.posY[entry] / kSubpixelsPerPixel;
    if (x >= kScreenWidth || y >= kScreenHeight) {
      error = where(sets, set, k) + " starts off the screen, at pixel " + std::to_string(x) + ", " +
              std::to_string(y) + ": the tables did not come from this bitmap";
      return false;
    }
    const int pixel = bmp_getpixel(bitmap, x, y);
    const bool is_placed = k - run.first < placed;
    if (pixel == 0 && is_placed) {
      error = where(sets, set, k) + " starts on pixel " + std::to_string(x) + ", " +
              std::to_string(y) +
              ", which is background (colour 0) in the bitmap: it has changed since the "
              "tables were made; run vortapix again";
      return false;
    }
    // A negative pixel has no palette index, so it gets a colour value of its own instead of being
    // narrowed to a byte.
    colours.entry[entry] = pixel < 0 ? kBeyondBitmapColour : static_cast<uint8_t>(pixel);
  }
  return true;
}

}  // namespace

ColoursRead read_bitmap_colours(const PointSets& sets, const MotionTables& tables, int used,
                                BitmapColours& colours, std::string& error) {
  colours = {};
  // Entries that belong to no set keep colour 0, and a negative `used` counts as none.
  colours.entry.assign(static_cast<std::size_t>(std::max(used, 0)), 0);
  for (std::size_t set = 0; set < sets.runs.size(); ++set) {
    const std::string& name = sets.runs[set].bitmap;
    const BitmapPtr bitmap(bmp_load(name.c_str()));
    if (!bitmap) {
      error = "set " + std::to_string(set) + " (line " + std::to_string(sets.runs[set].line) +
              "): " + load_failure(name);
      return ColoursRead::kBitmapNotLoaded;
    }
    const std::array<Rgb, 16> palette = loaded_palette();
    if (set == 0) {
      colours.palette = palette;
    } else if (palette != colours.palette && colours.note.empty()) {
      // Only the first difference is noted. The entries of such a set keep their own bitmap's
      // indices, which are then shown in set 0's colours.
      colours.note = "the bitmaps' palettes differ: '" + one_line(name) + "' of set " +
                     std::to_string(set) + " has not the palette of '" +
                     one_line(sets.runs[0].bitmap) + "' of set 0; the colours use set 0's";
    }
    if (!read_set_colours(sets, set, bitmap.get(), tables, used, colours, error))
      return ColoursRead::kNotTheTables;
  }
  if (sets.runs.empty()) {
    // Without sets no bitmap was loaded to take a palette from, so the fixed one fills in.
    for (int i = 0; i < 16; ++i) colours.palette[static_cast<std::size_t>(i)] = palette_colour(i);
  }
  return ColoursRead::kRead;
}

std::string colours_left_out(std::string_view picture, std::string_view why) {
  return "the colour tables are left out of '" + std::string(picture) + "': " + std::string(why);
}

// True means that the caller can go on, not that there are colours: `colours` is empty when an
// optional bitmap could not be loaded. `said` then tells why; after a full read it holds the
// palette note or nothing, and after false the error.
bool read_colours_for(const PointSets& sets, const MotionTables& tables, int used,
                      std::string_view picture, bool needed, std::optional<BitmapColours>& colours,
                      std::string& said) {
  colours.emplace();
  std::string why;
  const ColoursRead read = read_bitmap_colours(sets, tables, used, *colours, why);
  if (read == ColoursRead::kRead) {
    said = colours->note;
    return true;
  }
  // A failed read may have filled in some sets already, so the partial result is dropped before
  // either way out.
  colours.reset();
  // Only a bitmap that did not load can be passed over. Tables that do not fit their bitmap are an
  // error even when the colours are not needed.
  if (read == ColoursRead::kBitmapNotLoaded && !needed) {
    said = colours_left_out(picture, why);
    return true;
  }
  said = why;
  return false;
}
