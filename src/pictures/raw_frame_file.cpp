// The DOS effect's FRAME.BIN: 64000 bytes, no header, the 320x200 screen
// row by row from the top left, one VGA colour index a pixel.
#include "raw_frame_file.h"

#include <algorithm>
#include <vector>

#include "render.h"

void write_frame_raw(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     int64_t frame) {
  constexpr uint8_t kVgaPoint = 15;  // the DOS effect's point colour, bright white
  const Screen screen = frame_screen(tables, used, background, frame, {});
  std::vector<uint8_t> bytes(screen.pixels.size());
  std::transform(screen.pixels.begin(), screen.pixels.end(), bytes.begin(), [](uint8_t index) {
    if (index < kPaletteColours) return index;
    return index == kBackgroundIndex ? uint8_t{0} : kVgaPoint;
  });
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}
