// What the preview's pictures look like, the same for every kind of them
// (animation, still, frame, player page, live page): the frames, their
// speed, the enlargement, the trails and the colours.
#pragma once

#include <array>
#include <optional>

#include "render.h"

// What the pictures look like; the defaults are the program's.
struct PreviewSettings {
  int frames = 100;  // frames of the animation
  int delay = 2;     // hundredths of a second per frame, at most kMaxGifDelay (gif_frames.h)
  int scale = 2;     // enlargement of the 320x200 screen
  int trail = 8;     // frames of motion that the still's trails show
  Rgb point{255, 255, 255};
  Rgb background{0, 0, 0};
  EntryColours entry_colours;  // the point sets' colours, when they are told apart
  // The bitmaps' 16 colours at colour-map indices 0 to 15, for points drawn
  // in their bitmaps' colours (entry_colours then their indices).
  std::optional<std::array<Rgb, 16>> palette;
};

// The colour map of the pictures drawn with `settings`: its background and
// point colours, the sets' colours when entries have colours of their own,
// and the bitmaps' palette when points take their bitmaps' colours.
ColourMap picture_colours(const PreviewSettings& settings);
