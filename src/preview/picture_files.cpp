/*
 * Turns screens of palette indices into GIF and PNG data, and the motion tables into CSV text, on
 * a stream that the caller has opened. An animation runs GifWriter through open, add_frame for
 * each time step and finish, while a still is drawn once and passed to write_png. giflib pushes
 * its output through write_to_stream, which reaches the writer's GifSink by way of UserData, so
 * byte counts and the first system error collect there. Both picture paths enlarge pixels with
 * scale_row and take their palette from picture_colours, which keeps their colours alike.
 */
#include "picture_files.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// giflib calls this for its output and treats a count shorter than `length` as a failed write.
// Only the first errno is kept, since later writes, such as those made while closing, could
// replace the original reason.
int write_to_stream(GifFileType* gif, const GifByteType* data, int length) {
  auto* sink = static_cast<GifSink*>(gif->UserData);
  const std::size_t written = std::fwrite(data, 1, static_cast<std::size_t>(length), sink->out);
  sink->written += written;
  if (written != static_cast<std::size_t>(length) && sink->error == 0) sink->error = errno;
  return static_cast<int>(written);
}

// The system's reason when a write failed, else giflib's own.
std::string gif_error(const GifSink& sink, int code) {
  return std::string("cannot write GIF: ") +
         (sink.error != 0 ? std::strerror(sink.error) : GifErrorString(code));
}

// Returns false in every case, so a caller can set the message and fail in one statement. It reads
// the GIF handle, so it must run before that handle is closed.
bool gif_failed(const GifFileType* gif, std::string& error) {
  error = gif_error(*static_cast<const GifSink*>(gif->UserData), gif->Error);
  return false;
}

// The application extension that asks viewers to repeat the animation
// forever (a repeat count of 0).
bool put_loop_forever(GifFileType* gif) {
  static constexpr char kApplication[] = "NETSCAPE2.0";
  static constexpr std::array<GifByteType, 3> kRepeatForever{1, 0, 0};
  // The length leaves out the string's terminating zero: 11 bytes, not 12. In the data block, 1 is
  // the sub-block number and the two zeros are the 16-bit repeat count.
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kApplication - 1, kApplication) == GIF_OK &&
         EGifPutExtensionBlock(gif, kRepeatForever.size(), kRepeatForever.data()) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

struct ColourMapDeleter {
  void operator()(ColorMapObject* map) const noexcept { GifFreeMapObject(map); }
};

// Pixel indices of a screen enlarged `scale` times in both directions.
std::vector<uint8_t> scaled_pixels(const Screen& screen, int scale) {
  const std::size_t width = static_cast<std::size_t>(kScreenWidth) * scale;
  std::vector<uint8_t> pixels(width * kScreenHeight * scale);
  uint8_t* out = pixels.data();
  for (int y = 0; y < kScreenHeight; ++y) {
    // Only the first of the `scale` output lines is computed; the others are copies of it. At
    // scale 2 and 320 columns, row 1 is written at offset 1280 and copied to 1920.
    scale_row(screen, y, scale, out);
    for (int copy = 1; copy < scale; ++copy) std::copy_n(out, width, out + width * copy);
    out += width * scale;
  }
  return pixels;
}

ColourMap picture_colours(const PreviewSettings& settings) {
  return make_colour_map(settings.background, settings.point, !settings.entry_colours.empty());
}

}  // namespace

// Closes a GIF given up before finish, when the failure has already been reported. Closing may
// still write through sink_, so the stream must stay open until the writer is gone; sink_ is
// declared before gif_ and therefore outlives it.
void GifWriter::Closer::operator()(GifFileType* gif) const noexcept {
  int ignored = 0;
  EGifCloseFile(gif, &ignored);
}

bool GifWriter::open(FILE* out, const ColourMap& colours, int scale, std::string& error) {
  std::array<GifColorType, kColourMapSize> entries{};
  for (int i = 0; i < kColourMapSize; ++i) entries[i] = {colours[i].r, colours[i].g, colours[i].b};
  // giflib accepts only a power of two as the number of entries. The screen description takes its
  // own copy of the map, so this one can go when open returns.
  const std::unique_ptr<ColorMapObject, ColourMapDeleter> map(
      GifMakeMapObject(kColourMapSize, entries.data()));
  if (!map) {
    error = "cannot write GIF: out of memory";
    return false;
  }
  int code = 0;
  sink_ = GifSink{out, 0};
  gif_.reset(EGifOpen(&sink_, write_to_stream, &code));
  if (!gif_) {
    error = std::string("cannot write GIF: ") + GifErrorString(code);
    return false;
  }
  scale_ = scale;
  row_.resize(static_cast<std::size_t>(kScreenWidth) * scale);
  // The version goes out with the screen description, so it must be chosen first; extension blocks
  // need the 89a format.
  EGifSetGifVersion(gif_.get(), true);
  if (EGifPutScreenDesc(gif_.get(), kScreenWidth * scale, kScreenHeight * scale, 8,
                        kBackgroundIndex, map.get()) != GIF_OK ||
      !put_loop_forever(gif_.get())) {
    return gif_failed(gif_.get(), error);
  }
  return true;
}

bool GifWriter::add_frame(const Screen& screen, int delay, std::string& error) {
  // Each frame covers the whole screen without transparency, so the previous one can be left in
  // place. This block applies to the image that follows it and must be written before the image
  // description.
  const GraphicsControlBlock timing{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
  std::array<GifByteType, 4> control{};
  const auto control_size = static_cast<int>(EGifGCBToExtension(&timing, control.data()));
  GifFileType* gif = gif_.get();
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, control_size, control.data()) != GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, kScreenWidth * scale_, kScreenHeight * scale_, false, nullptr) !=
          GIF_OK) {
    return gif_failed(gif, error);
  }
  const int width = static_cast<int>(row_.size());
  for (int y = 0; y < kScreenHeight; ++y) {
    scale_row(screen, y, scale_, row_.data());
    // Each enlarged line is sent `scale_` times, so the lines add up to the height promised in the
    // image description: 200 rows at scale 2 give 400.
    for (int copy = 0; copy < scale_; ++copy) {
      if (EGifPutLine(gif, row_.data(), width) != GIF_OK) return gif_failed(gif, error);
    }
  }
  return true;
}

bool GifWriter::finish(std::string& error) {
  int code = 0;
  // Ownership is released first, so Closer cannot close the handle a second time. The handle is
  // gone after this call, which is why the message comes from sink_ and `code` rather than
  // gif_failed.
  if (EGifCloseFile(gif_.release(), &code) != GIF_OK) {
    error = gif_error(sink_, code);
    return false;
  }
  return true;
}

bool write_png(FILE* out, const Screen& screen, const ColourMap& colours, int scale,
               std::string& error) {
  const int highest = *std::max_element(screen.pixels.begin(), screen.pixels.end());
  // Indices count from 0, hence the added one. The palette must reach the highest index drawn, or
  // pixels would refer to colours it lacks.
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
  const bool written =
      png_image_write_to_stdio(&image, out, 0, pixels.data(), 0, colour_bytes.data()) != 0;
  if (!written) error = std::string("cannot write PNG: ") + image.message;
  png_image_free(&image);
  return written;
}

bool write_animation(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const PreviewSettings& settings, std::string& error,
                     const FrameWatch& after_frame) {
  GifWriter gif;
  if (!gif.open(out, picture_colours(settings), settings.scale, error)) {
    return false;
  }
  const Screen base = background_screen(background);
  Screen frame;
  for (int t = 0; t < settings.frames; ++t) {
    // Restoring the background erases the points of the previous frame. The background is
    // converted only once, before the loop.
    frame.pixels = base.pixels;
    draw_points(tables, used, t, frame, settings.entry_colours);
    if (!gif.add_frame(frame, settings.delay, error)) return false;
    // An empty watch is skipped. A watch that returns false ends the animation without finish, and
    // its own message in `error` is what the caller gets.
    if (after_frame && !after_frame(t + 1, gif.bytes_written(), error)) return false;
  }
  return gif.finish(error);
}

bool write_still(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                 const PreviewSettings& settings, std::string& error) {
  Screen still = background_screen(background);
  draw_trails(tables, used, settings.trail, still, settings.entry_colours);
  return write_png(out, still, picture_colours(settings), settings.scale, error);
}

std::string in_pixels(int32_t raw) {
  // Widening to 64 bits lets the lowest int32_t be negated. The sign is added separately because
  // the whole part may be 0: -64 must give "-0.5".
  const int64_t magnitude = std::llabs(raw);
  std::string text = (raw < 0 ? "-" : "") + std::to_string(magnitude / kSubpixelsPerPixel);
  // A sub-pixel is 0.0078125 pixel, so every fraction has at most seven decimals.
  static_assert(kSubpixelsPerPixel * 78125 == 10'000'000);
  int64_t fraction = magnitude % kSubpixelsPerPixel * 78125;
  // Without this return, a whole number would lose all its decimals below and end in a bare point,
  // as "3.".
  if (fraction == 0) return text;
  std::string decimals(7, '0');
  // Digits are filled in from the right, so leading zeros remain. For raw -192 the remainder 64
  // gives 5000000, trimmed to "5", and the result is "-1.5"; for raw 1 it gives 78125, stored as
  // "0078125".
  for (auto digit = decimals.rbegin(); digit != decimals.rend(); ++digit, fraction /= 10) {
    *digit = static_cast<char>('0' + fraction % 10);
  }
  decimals.erase(decimals.find_last_not_of('0') + 1);
  return text + '.' + decimals;
}

void write_csv(FILE* out, const MotionTables& tables, int used, const PointSets* sets) {
  std::fputs(
      "entry,column,row,column_delta,row_delta,"
      "column_raw,row_raw,column_delta_raw,row_delta_raw",
      out);
  std::fputs(sets ? ",set,set_line\n" : "\n", out);
  const std::vector<int> owners = sets ? set_of_entries(*sets, used) : std::vector<int>();
  for (int k = 0; k < used; ++k) {
    // This order must match the header line, which names the same four values twice: first in
    // pixels, then raw.
    const int32_t raw[] = {tables.posX[k], tables.posY[k], tables.delX[k], tables.delY[k]};
    std::string line = std::to_string(k);
    for (const int32_t value : raw) line += ',' + in_pixels(value);
    for (const int32_t value : raw) line += ',' + std::to_string(value);
    if (sets) {
      // A negative owner marks an entry outside every set; it gets two empty fields, so each line
      // has as many columns as the header.
      const int set = owners[static_cast<std::size_t>(k)];
      line += set < 0 ? std::string(",,")
                      : ',' + std::to_string(set) + ',' +
                            std::to_string(sets->runs[static_cast<std::size_t>(set)].line);
    }
    line += '\n';
    std::fputs(line.c_str(), out);
  }
}
