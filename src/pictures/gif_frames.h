// What the frames of an animated GIF hold, apart from the encoder that
// writes them: which animation frames become GIF frames and for how long,
// and the rectangle and transparent colour that each one stores. The
// preview's GIF writer (picture_files.cpp, with giflib) and the studio's
// module, which hands the frames to the page's own encoder, share it, so
// that both GIFs show the same frames.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "render.h"

// The transparent colour index of a frame that has none (giflib's
// NO_TRANSPARENT_COLOR).
constexpr int kNoTransparentColour = -1;

// A rectangle of screen pixels, right and bottom exclusive; empty when it
// holds no pixel.
struct ScreenArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  int64_t pixels() const { return empty() ? 0 : int64_t{right - left} * (bottom - top); }
  friend bool operator==(ScreenArea, ScreenArea) = default;
};

// The smallest rectangle that holds every pixel in which the two screens
// differ; empty when they are the same.
ScreenArea changed_area(const Screen& before, const Screen& after);

// What one frame of a GIF stores: the pixels of `area`, with those that the
// frame before shows already as the colour index `transparent`, unless that
// is kNoTransparentColour. `runs` counts the runs of equal stored pixels along its rows, which
// is what the compression pays for.
struct FrameLayout {
  ScreenArea area;
  int transparent = kNoTransparentColour;
  int64_t runs = 0;
};

// The frame that turns `shown` into `screen`, or that shows `screen` whole
// when `shown` is null: the rectangle that changed (one pixel when nothing
// did), its unchanged pixels transparent when that makes fewer runs and a
// colour index is free to mean it.
FrameLayout frame_layout(const Screen* shown, const Screen& screen);

// The GIF delay field holds 16 bits of hundredths of a second.
constexpr int kMaxGifDelay = 65535;

// One frame of the GIF: animation frame `frame`, shown for `delay`
// hundredths of a second.
struct GifFrame {
  int frame;
  int delay;
};

struct GifPlan {
  std::vector<GifFrame> frames;
  int64_t later_runs = 0;  // of the frames after the first
};

// Draws animation frame t onto the screen given.
using DrawAnimationFrame = std::function<void(int t, Screen& screen)>;

// The frames of the GIF of `frames` animation frames of `delay` each, drawn
// by `draw`: a frame equal to the one before lengthens its delay instead,
// as long as the delay field holds it and the delay is long enough (2
// hundredths) for viewers to keep it.
GifPlan plan_gif_frames(const DrawAnimationFrame& draw, int frames, int delay);

// Row `y` of the screen.
inline const uint8_t* screen_row(const Screen& screen, int y) {
  return screen.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth;
}
