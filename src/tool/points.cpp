// Point placement: the set's points go to distinct set pixels of its bitmap,
// chosen at random, and their start positions are stored in sub-pixel units.
//
// A pixel counts as set when bmp_getpixel would give anything but 0 there: a
// colour other than 0, a 1 bit, and also the -1 of a position outside a bitmap
// smaller than the screen. The rows are decoded straight from the bitmap's
// bytes rather than pixel by pixel through bmp_getpixel; the marks are the same.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "utils.h"
#include "vortapix.h"

namespace {

constexpr uint32_t kScreenPixels = kScreenWidth * kScreenHeight;

// One byte per screen pixel, indexed y * 320 + x: 1 for a set pixel, else 0.
using ScreenGrid = std::unique_ptr<uint8_t[]>;

// The grid is filled completely by mark_set_pixels, so it starts uncleared.
ScreenGrid allocate_screengrid() {
  try {
    return std::make_unique_for_overwrite<uint8_t[]>(kScreenPixels);
  } catch (const std::bad_alloc&) {
    quit("Out of memory for the marks of %u screen pixels", kScreenPixels);
  }
}

// The eight marks of the eight pixels of one byte of a 1-bit row, leftmost
// pixel in the highest bit.
constexpr std::array<std::array<uint8_t, 8>, 256> make_bit_marks() {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte)
    for (unsigned x = 0; x < 8; ++x) table[byte][x] = (byte >> (7 - x)) & 1;
  return table;
}
constexpr auto kBitMarks = make_bit_marks();

void mark_row_1bit(const uint8_t* bytes, uint32_t width, uint8_t* marks) {
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) std::memcpy(marks + x, kBitMarks[bytes[x / 8]].data(), 8);
  for (; x < width; ++x) marks[x] = kBitMarks[bytes[x / 8]][x % 8];
}

// A 4-bit row holds two pixels a byte, the left one in the high half.
void mark_row_4bit(const uint8_t* bytes, uint32_t width, uint8_t* marks) {
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t byte = bytes[x / 2];
    marks[x] = (x % 2 == 0 ? byte >> 4 : byte & 15) != 0;
  }
}

// Marks screen row y: the bitmap's pixels where it has them, set beyond them.
void mark_row(const BITMAP16* bmp, uint32_t y, uint8_t* marks) {
  const uint32_t width = bmp && y < bmp->height ? std::min<uint32_t>(bmp->width, kScreenWidth) : 0;
  if (width > 0) {
    if (bmp->bpp == 1)
      mark_row_1bit(bmp->lines[y], width, marks);
    else
      mark_row_4bit(bmp->lines[y], width, marks);
  }
  std::fill(marks + width, marks + kScreenWidth, uint8_t{1});
}

uint32_t mark_set_pixels(const BITMAP16* bmp, uint8_t* screengrid) {
  for (uint32_t y = 0; y < kScreenHeight; ++y) mark_row(bmp, y, screengrid + y * kScreenWidth);
  return static_cast<uint32_t>(std::count(screengrid, screengrid + kScreenPixels, uint8_t{1}));
}

// A candidate that a point of this call already stands on carries this bit
// beside its pixel index, which never reaches it.
constexpr uint32_t kTaken = 1u << 31;
static_assert(kScreenPixels < kTaken);

// The pixel indices of the marked pixels in increasing order, all free. The
// grid is read eight marks at a time, and a group without a mark costs one test.
std::vector<uint32_t> list_candidates(const uint8_t* screengrid, uint32_t pcnt) {
  std::vector<uint32_t> candidates;
  try {
    candidates.resize(pcnt);
  } catch (const std::bad_alloc&) {
    quit("Out of memory for a list of %u candidate pixels", pcnt);
  }
  constexpr uint32_t kGroup = 8;
  static_assert(kScreenPixels % kGroup == 0);
  uint32_t* out = candidates.data();
  for (uint32_t index = 0; index < kScreenPixels; index += kGroup) {
    const uint8_t* marks = screengrid + index;
    uint64_t group;
    std::memcpy(&group, marks, sizeof group);
    if (group == 0) continue;
    // Every index is written and only the marked ones are kept, without a branch.
    std::array<uint32_t, kGroup> found;
    uint32_t n = 0;
    for (uint32_t k = 0; k < kGroup; ++k) {
      found[n] = index + k;
      n += marks[k];
    }
    out = std::copy_n(found.begin(), n, out);
  }
  return candidates;
}

// A random start, then forward to the next free candidate, wrapping around.
// At least one candidate is free whenever this is called.
uint32_t draw_free_candidate(const std::vector<uint32_t>& candidates) {
  const auto count = static_cast<uint32_t>(candidates.size());
  uint32_t j = static_cast<uint32_t>(std::rand()) % count;
  while (candidates[j] & kTaken)
    if (++j == count) j = 0;
  return j;
}

}  // namespace

void import_points(const BITMAP16* bmp, uint32_t start, uint32_t pnum) {
  const ScreenGrid screengrid = allocate_screengrid();
  const uint32_t pcnt = mark_set_pixels(bmp, screengrid.get());
  std::vector<uint32_t> candidates = list_candidates(screengrid.get(), pcnt);

  const uint32_t placed = std::min(pnum, pcnt);
  // The driver keeps every run inside the tables; this only guards the writes.
  const uint32_t room = start < kTableEntries ? kTableEntries - start : 0;
  for (uint32_t i = 0; i < std::min(placed, room); ++i) {
    const uint32_t j = draw_free_candidate(candidates);
    const uint32_t p = candidates[j];
    MSCposX[start + i] = position_of_pixel(p % kScreenWidth);
    MSCposY[start + i] = position_of_pixel(p / kScreenWidth);
    candidates[j] |= kTaken;
  }
  std::printf("Put %d points at %d. (Found %d)\n", static_cast<int>(placed),
              static_cast<int>(start), static_cast<int>(pcnt));
}
