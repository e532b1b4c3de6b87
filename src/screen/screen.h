// The screen that the whole system works on, the 320x200 pixels of the
// effect: column 0 at the left, row 0 at the top, and pixel index
// row * kScreenWidth + column counted row by row from the top-left pixel.
// Positions in the table file, the bitmaps' set pixels, the evaluator's
// screen constants and the preview's pictures all refer to it.
#pragma once

#include <cstdint>
#include <string>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr uint32_t kScreenPixels = uint32_t{kScreenWidth} * kScreenHeight;

// "320x200", as messages name the screen's size.
inline std::string screen_size_text() {
  return std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
}
