#include "gif_frames.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr ScreenArea kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

constexpr uint64_t kLow7Bits = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kByteOnes = 0x0101010101010101ULL;

// 1 in each byte of `word` that is not zero, 0 in the others, without a
// branch per byte.
uint64_t nonzero_bytes(uint64_t word) {
  // The top bit of each byte ends up set exactly where the byte is not zero.
  return ((((word & kLow7Bits) + kLow7Bits) | word) >> 7) & kByteOnes;
}

// The sum of the eight bytes of `ones`, each 0 or 1.
int byte_sum(uint64_t ones) { return static_cast<int>((ones * kByteOnes) >> 56); }

uint64_t load_word(const uint8_t* from) {
  uint64_t word = 0;
  std::memcpy(&word, from, sizeof word);
  return word;
}

// The runs of equal pixels in `count` pixels from `row`: one, and one more
// wherever a pixel differs from the one before, eight pixels at a time.
int64_t runs_in(const uint8_t* row, int count) {
  int64_t runs = 1;
  int x = 1;
  for (; x + 8 <= count; x += 8)
    runs += byte_sum(nonzero_bytes(load_word(row + x) ^ load_word(row + x - 1)));
  for (; x < count; ++x) runs += row[x] != row[x - 1];
  return runs;
}

// `count` pixels of `is` into `stored`, with 255 (no index of the colour map)
// wherever `was` has the same pixel already.
void mark_unchanged(const uint8_t* was, const uint8_t* is, int count, uint8_t* stored) {
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const uint64_t pixels = load_word(is + x);
    const uint64_t changed = nonzero_bytes(pixels ^ load_word(was + x)) * 0xFF;
    const uint64_t marked = (pixels & changed) | ~changed;
    std::memcpy(stored + x, &marked, sizeof marked);
  }
  for (; x < count; ++x) stored[x] = was[x] == is[x] ? 255 : is[x];
}

// Viewers show a frame of a shorter delay for about a tenth of a second, so
// equal frames of such delays stay frames of their own.
constexpr int kShortestMergedDelay = 2;

}  // namespace

ScreenArea changed_area(const Screen& before, const Screen& after) {
  const auto same_row = [&](int y) {
    return std::equal(screen_row(before, y), screen_row(before, y) + kScreenWidth,
                      screen_row(after, y));
  };
  int top = 0;
  while (top < kScreenHeight && same_row(top)) ++top;
  if (top == kScreenHeight) return {};
  int bottom = kScreenHeight;
  while (same_row(bottom - 1)) --bottom;
  // Each row needs looking at only outside the columns found so far.
  int left = kScreenWidth;
  int right = 0;
  for (int y = top; y < bottom; ++y) {
    const uint8_t* was = screen_row(before, y);
    const uint8_t* is = screen_row(after, y);
    for (int x = 0; x < left; ++x) {
      if (was[x] != is[x]) left = x;
    }
    for (int x = kScreenWidth - 1; x >= right; --x) {
      if (was[x] != is[x]) right = x + 1;
    }
  }
  return {left, top, right, bottom};
}

FrameLayout frame_layout(const Screen* shown, const Screen& screen) {
  if (!shown) {
    FrameLayout whole{kWholeScreen, kNoTransparentColour, 0};
    for (int y = 0; y < kScreenHeight; ++y)
      whole.runs += runs_in(screen_row(screen, y), kScreenWidth);
    return whole;
  }
  ScreenArea area = changed_area(*shown, screen);
  // A frame needs a pixel; a transparent one shows the frame before.
  if (area.empty()) area = {0, 0, 1, 1};
  const int columns = area.right - area.left;
  int64_t runs = 0;
  int64_t runs_with_transparency = 0;
  std::array<uint8_t, kScreenWidth> stored{};
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t* is = screen_row(screen, y) + area.left;
    const uint8_t* was = screen_row(*shown, y) + area.left;
    mark_unchanged(was, is, columns, stored.data());
    runs += runs_in(is, columns);
    runs_with_transparency += runs_in(stored.data(), columns);
  }
  if (runs_with_transparency >= runs) return {area, kNoTransparentColour, runs};
  std::array<bool, 256> used{};
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t* is = screen_row(screen, y) + area.left;
    for (int x = 0; x < columns; ++x) used[is[x]] = true;
  }
  for (int index = kGifColourMapSize - 1; index >= 0; --index) {
    if (!used[static_cast<std::size_t>(index)]) return {area, index, runs_with_transparency};
  }
  return {area, kNoTransparentColour, runs};
}

GifPlan plan_gif_frames(const DrawAnimationFrame& draw, int frames, int delay) {
  GifPlan plan;
  const bool merge = delay >= kShortestMergedDelay;
  Screen previous;
  Screen current;
  for (int t = 0; t < frames; ++t) {
    draw(t, current);
    if (t == 0) {
      plan.frames.push_back({0, delay});
    } else if (merge && changed_area(previous, current).empty() &&
               plan.frames.back().delay <= kMaxGifDelay - delay) {
      plan.frames.back().delay += delay;
    } else {
      plan.frames.push_back({t, delay});
      plan.later_runs += frame_layout(&previous, current).runs;
    }
    std::swap(previous, current);
  }
  return plan;
}
