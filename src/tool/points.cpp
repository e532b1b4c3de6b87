// Point placement: the set's points go to distinct set pixels of its bitmap,
// chosen at random, and their start positions are stored in 1/128 pixel.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "utils.h"
#include "vortapix.h"

namespace {

constexpr uint32_t kScreenPixels = kScreenWidth * kScreenHeight;
constexpr uint16_t kSubpixels = 128;  // positions are whole pixels shifted left by 7

// A pixel counts as set when the bitmap gives anything but 0 there, also the -1
// of a position outside a bitmap smaller than the screen.
uint32_t mark_set_pixels(const BITMAP16* bmp, std::vector<uint8_t>& screengrid) {
  uint32_t pcnt = 0;
  uint32_t index = 0;  // y * 320 + x: rows from the top, each from the left
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x, ++index) {
      if (bmp_getpixel(bmp, x, y) != 0) {
        screengrid[index] = 1;
        ++pcnt;
      }
    }
  }
  return pcnt;
}

// Candidate pixel indices in increasing order, each free until a point takes it.
struct Candidates {
  std::vector<uint32_t> pixel;
  std::vector<uint8_t> taken;
};

Candidates list_candidates(const std::vector<uint8_t>& screengrid, uint32_t pcnt) {
  Candidates c;
  try {
    c.pixel.reserve(pcnt);
    c.taken.assign(pcnt, 0);
  } catch (const std::bad_alloc&) {
    quit("Out of memory for a list of %u candidate pixels", pcnt);
  }
  for (uint32_t index = 0; index < kScreenPixels; ++index)
    if (screengrid[index]) c.pixel.push_back(index);
  return c;
}

// A random start, then forward to the next free candidate, wrapping around.
// At least one candidate is free whenever this is called.
uint32_t draw_free_candidate(const Candidates& c) {
  const auto count = static_cast<uint32_t>(c.pixel.size());
  uint32_t j = static_cast<uint32_t>(std::rand()) % count;
  while (c.taken[j]) j = (j + 1) % count;
  return j;
}

// The scratch grid of marks, one per screen pixel, all clear.
std::vector<uint8_t> clear_screengrid() {
  try {
    return std::vector<uint8_t>(kScreenPixels, 0);
  } catch (const std::bad_alloc&) {
    quit("Out of memory for the marks of %u screen pixels", kScreenPixels);
  }
}

}  // namespace

uint32_t import_points(const BITMAP16* bmp, uint32_t start, uint32_t pnum) {
  std::vector<uint8_t> screengrid = clear_screengrid();
  const uint32_t pcnt = mark_set_pixels(bmp, screengrid);
  Candidates candidates = list_candidates(screengrid, pcnt);

  const uint32_t placed = std::min(pnum, pcnt);
  // The driver keeps every run inside the tables; this only guards the writes.
  const uint32_t room = start < kTableEntries ? kTableEntries - start : 0;
  for (uint32_t i = 0; i < std::min(placed, room); ++i) {
    const uint32_t j = draw_free_candidate(candidates);
    const uint32_t p = candidates.pixel[j];
    MSCposX[start + i] = static_cast<uint16_t>(p % kScreenWidth * kSubpixels);
    MSCposY[start + i] = static_cast<uint16_t>(p / kScreenWidth * kSubpixels);
    candidates.taken[j] = 1;
  }
  std::printf("Put %d points at %d. (Found %d)\n", static_cast<int>(placed),
              static_cast<int>(start), static_cast<int>(pcnt));
  return pcnt;
}
