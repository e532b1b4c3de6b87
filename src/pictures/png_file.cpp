// A PNG of the screen as libpng's simplified interface writes it: 8-bit
// colour-mapped, the palette the colour map's entries up to the trail colour
// (or up to the highest index drawn), every screen pixel enlarged to a square
// of `scale` pixels, rows top to bottom.
#include "png_file.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Pixel indices of a screen enlarged `scale` times in both directions.
std::vector<uint8_t> scaled_pixels(const Screen& screen, int scale) {
  const std::size_t width = static_cast<std::size_t>(kScreenWidth) * scale;
  std::vector<uint8_t> pixels(width * kScreenHeight * scale);
  uint8_t* out = pixels.data();
  for (int y = 0; y < kScreenHeight; ++y) {
    scale_row(screen, y, scale, out);
    for (int copy = 1; copy < scale; ++copy) std::copy_n(out, width, out + width * copy);
    out += width * scale;
  }
  return pixels;
}

}  // namespace

bool write_png(FILE* out, const Screen& screen, const ColourMap& colours, int scale,
               std::string& error) {
  const int highest = *std::max_element(screen.pixels.begin(), screen.pixels.end());
  const int used_colours = std::max<int>(kTrailIndex, highest) + 1;
  std::array<uint8_t, 3 * kColourMapSize> colour_bytes{};
  for (int i = 0; i < used_colours; ++i) {
    colour_bytes[3 * i] = colours[i].r;
    colour_bytes[3 * i + 1] = colours[i].g;
    colour_bytes[3 * i + 2] = colours[i].b;
  }
  const std::vector<uint8_t> pixels = scaled_pixels(screen, scale);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(kScreenWidth * scale);
  image.height = static_cast<png_uint_32>(kScreenHeight * scale);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(used_colours);
  // libpng says only "Write Error" when the stream fails: the system's
  // reason is the errno of that write, which libpng leaves alone.
  errno = 0;
  const bool written =
      png_image_write_to_stdio(&image, out, 0, pixels.data(), 0, colour_bytes.data()) != 0;
  const int system_error = std::ferror(out) ? errno : 0;
  if (!written) {
    error = std::string("cannot write PNG: ") +
            (system_error != 0 ? std::strerror(system_error) : image.message);
  }
  png_image_free(&image);
  return written;
}

bool write_still(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                 const PreviewSettings& settings, std::string& error) {
  Screen still = background_screen(background);
  draw_trails(tables, used, settings.trail, still, settings.entry_colours);
  return write_png(out, still, picture_colours(settings), settings.scale, error);
}

bool write_frame_png(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const PreviewSettings& settings, int64_t frame, std::string& error) {
  const Screen screen = frame_screen(tables, used, background, frame, settings.entry_colours);
  return write_png(out, screen, picture_colours(settings), settings.scale, error);
}
