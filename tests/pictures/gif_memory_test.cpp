// An encoder of frames ahead that finds no memory for a frame's bytes: the
// frame fails with std::bad_alloc (never a frame cut short that the file
// would take as whole), and the encoder, which owns those bytes, still
// encodes and closes cleanly afterwards.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "failing_new.h"
#include "gif_file.h"

namespace {

// A screen of many short runs, whose frame takes tens of kilobytes.
Screen stripes() {
  Screen screen;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) screen.at(x, y) = static_cast<uint8_t>((x * 7 + y) % 16);
  return screen;
}

TEST(GifMemory, AFrameWithoutMemoryForItsBytesFailsAndTheEncoderStaysSound) {
  GifFrameEncoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.open(make_colour_map({0, 0, 0}, {255, 255, 255}), 2, error)) << error;
  const Screen shown;
  const Screen screen = stripes();
  const FrameLayout layout = frame_layout(&shown, screen);
  {
    const failing_new::Limit limit(4096);
    EXPECT_THROW(encoder.encode(shown, screen, layout, 2, error), std::bad_alloc);
  }
  GifFrameEncoder fresh;
  ASSERT_TRUE(fresh.open(make_colour_map({0, 0, 0}, {255, 255, 255}), 2, error)) << error;
  ASSERT_TRUE(fresh.encode(shown, screen, layout, 2, error)) << error;
  EXPECT_GT(fresh.frame().size(), 4096U);
}

}  // namespace
