// The DOS effect's FRAME.BIN: 64000 bytes, no header, the 320x200 screen
// row by row from the top left, one VGA colour index a pixel.
#include "raw_frame_file.h"

#include <vector>

#include "effect_screen.h"

void write_frame_raw(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const EntryColours& bitmap_colours, int64_t frame) {
  constexpr uint8_t kVgaBitmapColours = 16;  // the DOS effect's first colour of the bitmaps
  const std::vector<uint8_t> bytes =
      effect_colours(tables, used, background, bitmap_colours, frame, kVgaBitmapColours);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}
