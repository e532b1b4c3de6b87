// Point placement: the set's points go to distinct set pixels of its bitmap,
// chosen at random, and their start positions are stored in sub-pixel units.
//
// A pixel counts as set when bmp_getpixel would give anything but 0 there: a
// colour other than 0, a 1 bit, and also the -1 of a position outside a bitmap
// smaller than the screen. The rows are read whole with bmp_getrow rather than
// pixel by pixel through bmp_getpixel; the marks are the same.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "random_draws.h"
#include "utils.h"
#include "vortapix.h"

namespace {

// One byte per screen pixel, by pixel index: 1 for a set pixel, else 0.
using ScreenGrid = std::unique_ptr<uint8_t[]>;

// The grid is filled completely by mark_set_pixels, so it starts uncleared.
ScreenGrid allocate_screengrid() {
  try {
#ifdef __cpp_lib_smart_ptr_for_overwrite
    return std::make_unique_for_overwrite<uint8_t[]>(kScreenPixels);
#else  // the browser build's C++ library: the grid starts cleared there
    return std::make_unique<uint8_t[]>(kScreenPixels);
#endif
  } catch (const std::bad_alloc&) {
    quit("Out of memory for the marks of %u screen pixels", kScreenPixels);
  }
}

// The number of marks in a group of eight: multiplying by 0x0101010101010101
// adds all eight bytes (each 0 or 1) into the top byte, whatever the byte order.
uint32_t marks_in_group(const uint8_t* marks) {
  uint64_t group;
  std::memcpy(&group, marks, sizeof group);
  return static_cast<uint32_t>((group * 0x0101010101010101u) >> 56);
}

// Marks screen row y, the bitmap's pixels where it has them and set beyond
// them, and gives the number of set pixels in the row. The row's pixel values
// (0 to 15) become marks in place, eight at a time: each byte's four value
// bits are folded into its lowest bit.
uint32_t mark_row(const BITMAP16* bmp, uint32_t y, uint8_t* marks) {
  const uint32_t width = bmp_getrow(bmp, y, kScreenWidth, marks);
  std::fill(marks + width, marks + kScreenWidth, uint8_t{1});
  constexpr uint64_t kLowBits = 0x0101010101010101u;
  uint32_t count = 0;
  for (uint32_t x = 0; x < kScreenWidth; x += 8) {
    uint64_t group;
    std::memcpy(&group, marks + x, sizeof group);
    group = (group | group >> 1 | group >> 2 | group >> 3) & kLowBits;
    std::memcpy(marks + x, &group, sizeof group);
    count += marks_in_group(marks + x);
  }
  return count;
}

uint32_t mark_set_pixels(const BITMAP16* bmp, uint8_t* screengrid) {
  uint32_t pcnt = 0;
  for (uint32_t y = 0; y < kScreenHeight; ++y)
    pcnt += mark_row(bmp, y, screengrid + y * kScreenWidth);
  return pcnt;
}

// The candidates: the pixel indices of the marked pixels in increasing order,
// and a taken bit for each, set once a point of this call stands on it. The
// bits past the last candidate are set too, so that a search never stops there.
struct Candidates {
  std::vector<uint32_t> pixel;
  std::vector<uint64_t> taken;
};

constexpr uint32_t kWordBits = 64;

Candidates allocate_candidates(uint32_t pcnt) {
  Candidates c;
  try {
    c.pixel.resize(pcnt);
    c.taken.assign((pcnt + kWordBits - 1) / kWordBits, 0);
  } catch (const std::bad_alloc&) {
    quit("Out of memory for a list of %u candidate pixels", pcnt);
  }
  if (pcnt % kWordBits != 0) c.taken.back() = ~uint64_t{0} << (pcnt % kWordBits);
  return c;
}

// The grid is read eight marks at a time, and a group without a mark costs
// one test.
Candidates list_candidates(const uint8_t* screengrid, uint32_t pcnt) {
  Candidates c = allocate_candidates(pcnt);
  constexpr uint32_t kGroup = 8;
  static_assert(kScreenWidth % kGroup == 0);
  uint32_t* out = c.pixel.data();
  for (uint32_t index = 0; index < kScreenPixels; index += kGroup) {
    const uint8_t* marks = screengrid + index;
    if (marks_in_group(marks) == 0) continue;
    // Every index is written and only the marked ones are kept, without a branch.
    std::array<uint32_t, kGroup> found;
    uint32_t n = 0;
    for (uint32_t k = 0; k < kGroup; ++k) {
      found[n] = index + k;
      n += marks[k];
    }
    out = std::copy_n(found.begin(), n, out);
  }
  return c;
}

// A random start, then forward to the next free candidate, wrapping around.
// The taken bits are searched a word at a time: the first free bit at or
// after the start, in its word or a later one, else from the first word on.
// At least one candidate is free whenever this is called.
uint32_t draw_free_candidate(const Candidates& c) {
  const auto j = static_cast<uint32_t>(next_draw()) % static_cast<uint32_t>(c.pixel.size());
  std::size_t word = j / kWordBits;
  uint64_t free = ~c.taken[word] & (~uint64_t{0} << (j % kWordBits));
  while (free == 0) {
    if (++word == c.taken.size()) word = 0;
    free = ~c.taken[word];
  }
  return static_cast<uint32_t>(word * kWordBits + static_cast<uint32_t>(std::countr_zero(free)));
}

void take(Candidates& c, uint32_t j) { c.taken[j / kWordBits] |= uint64_t{1} << (j % kWordBits); }

}  // namespace

uint32_t import_points(const BITMAP16* bmp, uint32_t start, uint32_t pnum) {
  const ScreenGrid screengrid = allocate_screengrid();
  const uint32_t pcnt = mark_set_pixels(bmp, screengrid.get());
  Candidates candidates = list_candidates(screengrid.get(), pcnt);

  const uint32_t placed = std::min(pnum, pcnt);
  // The driver keeps every run inside the tables; this only guards the writes.
  const uint32_t room = start < kTableEntries ? kTableEntries - start : 0;
  for (uint32_t i = 0; i < std::min(placed, room); ++i) {
    const uint32_t j = draw_free_candidate(candidates);
    const uint32_t p = candidates.pixel[j];
    MSCposX[start + i] = position_of_pixel(p % kScreenWidth);
    MSCposY[start + i] = position_of_pixel(p / kScreenWidth);
    take(candidates, j);
  }
  std::printf("Put %d points at %d. (Found %d)\n", static_cast<int>(placed),
              static_cast<int>(start), static_cast<int>(pcnt));
  return pcnt;
}
