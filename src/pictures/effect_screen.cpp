#include "effect_screen.h"

namespace {

constexpr uint8_t kPointColour = 15;  // bright white, as the effects draw a point
// The screen's indices of the points in their bitmaps' colours: above every
// index a picture uses, so that they stay apart from a background bitmap's.
constexpr uint8_t kFirstBitmapMark = kColourMapSize - kPaletteColours;

}  // namespace

std::vector<uint8_t> effect_colours(const MotionTables& tables, int used,
                                    const BITMAP16* background, const EntryColours& bitmap_colours,
                                    int64_t frame, uint8_t bitmap_base) {
  EntryColours marks(bitmap_colours.size());
  for (std::size_t k = 0; k < marks.size(); ++k)
    marks[k] = static_cast<uint8_t>(kFirstBitmapMark + bitmap_colours[k]);
  const Screen screen = frame_screen(tables, used, background, frame, marks);
  std::vector<uint8_t> colours(screen.pixels.size());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const uint8_t index = screen.pixels[i];
    if (index < kPaletteColours)
      colours[i] = index;
    else if (index >= kFirstBitmapMark)
      colours[i] = static_cast<uint8_t>(bitmap_base + index - kFirstBitmapMark);
    else
      colours[i] = index == kPointIndex ? kPointColour : uint8_t{0};
  }
  return colours;
}
