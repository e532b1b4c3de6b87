// A binary PGM of the 320x200 screen: the header "P5\n320 200\n255\n",
// then one byte a pixel, row by row from the top left, the grey level of the
// pixel's colour (its luminance).
#include "pgm_file.h"

#include <algorithm>
#include <vector>

namespace {

// The grey of a colour as the eye sees its brightness (Rec. 601 weights).
uint8_t luminance(Rgb c) {
  return static_cast<uint8_t>((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000);
}

}  // namespace

void write_frame_pgm(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const PreviewSettings& settings, int64_t frame) {
  const Screen screen = frame_screen(tables, used, background, frame, settings.entry_colours);
  const ColourMap colours = picture_colours(settings);
  std::fprintf(out, "P5\n%d %d\n255\n", kScreenWidth, kScreenHeight);
  std::vector<uint8_t> greys(screen.pixels.size());
  std::transform(screen.pixels.begin(), screen.pixels.end(), greys.begin(),
                 [&colours](uint8_t index) { return luminance(colours[index]); });
  std::fwrite(greys.data(), 1, greys.size(), out);
}
