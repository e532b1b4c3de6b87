// Helpers of the preview tests: table files written byte by byte, and
// pictures decoded with giflib and libpng into plain RGB pixels.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render.h"

inline void PrintTo(Rgb c, std::ostream* os) {
  *os << "rgb(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

namespace preview_test {

// One entry of the four tables, in raw 1/128-pixel units.
struct Entry {
  uint16_t posX = 0;
  int16_t delX = 0;
  uint16_t posY = 0;
  int16_t delY = 0;
};

// A point starting on pixel (column, row) and moving by (dx, dy) 1/128 pixel a frame.
inline Entry point(int column, int row, int dx = 0, int dy = 0) {
  return {static_cast<uint16_t>(column * 128), static_cast<int16_t>(dx),
          static_cast<uint16_t>(row * 128), static_cast<int16_t>(dy)};
}

// The bytes of a table file: four tables of 4000 little-endian 16-bit entries
// in the order start column, column delta, start row, row delta.
inline std::string table_bytes(const std::vector<Entry>& entries) {
  std::string bytes(32000, 0);
  const auto put = [&bytes](std::size_t table, std::size_t k, uint16_t value) {
    bytes[table * 8000 + 2 * k] = static_cast<char>(value & 0xFF);
    bytes[table * 8000 + 2 * k + 1] = static_cast<char>(value >> 8);
  };
  for (std::size_t k = 0; k < entries.size(); ++k) {
    put(0, k, entries[k].posX);
    put(1, k, static_cast<uint16_t>(entries[k].delX));
    put(2, k, entries[k].posY);
    put(3, k, static_cast<uint16_t>(entries[k].delY));
  }
  return bytes;
}

// The four tables of `entries`, as a table file of them reads back.
inline MotionTables tables_of(const std::vector<Entry>& entries) {
  MotionTables tables;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    tables.posX[k] = entries[k].posX;
    tables.delX[k] = entries[k].delX;
    tables.posY[k] = entries[k].posY;
    tables.delY[k] = entries[k].delY;
  }
  return tables;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct Animation {
  std::vector<Picture> frames;  // as a viewer shows them, each composed over the last
  std::vector<int> delays;      // hundredths of a second
};

inline Animation read_gif(const std::filesystem::path& path) {
  Animation animation;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    ADD_FAILURE() << "cannot open GIF: " << GifErrorString(error);
    return animation;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot decode GIF: " << GifErrorString(gif->Error);
  } else {
    Picture canvas{gif->SWidth, gif->SHeight,
                   std::vector<Rgb>(static_cast<std::size_t>(gif->SWidth) * gif->SHeight)};
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const GifImageDesc& desc = image.ImageDesc;
      const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(gif, i, &control);
      for (int y = 0; y < desc.Height; ++y) {
        for (int x = 0; x < desc.Width; ++x) {
          const int index = image.RasterBits[y * desc.Width + x];
          if (index == control.TransparentColor) continue;
          const GifColorType c = map->Colors[index];
          canvas.pixels[static_cast<std::size_t>(desc.Top + y) * canvas.width + desc.Left + x] = {
              c.Red, c.Green, c.Blue};
        }
      }
      animation.frames.push_back(canvas);
      animation.delays.push_back(control.DelayTime);
    }
  }
  DGifCloseFile(gif, &error);
  return animation;
}

// The frames of the animation one by one, as it was rendered with frames of
// `delay` hundredths of a second: a GIF frame shown n times as long stands
// for n equal frames (with a delay under 2 no frame is merged into another).
inline std::vector<Picture> frame_by_frame(const Animation& animation, int delay = 2) {
  std::vector<Picture> frames;
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    const int shows = delay < 2 ? 1 : std::max(1, animation.delays[i] / delay);
    for (int n = 0; n < shows; ++n) frames.push_back(animation.frames[i]);
  }
  return frames;
}

inline Picture read_png(const std::filesystem::path& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "cannot open PNG: " << image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    ADD_FAILURE() << "cannot decode PNG: " << image.message;
    return picture;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    picture.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
  }
  return picture;
}

}  // namespace preview_test
