// Point placement: the set's points go to distinct set pixels of its bitmap,
// chosen at random, and their start positions are stored in sub-pixel units.
// The bitmap is scanned once into marks of the screen's set pixels, one bit a
// pixel, which every set that names the same bitmap places its points from.
//
// A pixel counts as set when bmp_getpixel would give anything but 0 there: a
// colour other than 0, a 1 bit, and also the -1 of a position outside a bitmap
// smaller than the screen. The rows are read as they are stored, a word of
// 64 pixels at a time, rather than pixel by pixel through bmp_getpixel; the
// marks are the same.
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

constexpr uint32_t kWordBits = 64;
// Each screen row is five whole words of marks.
constexpr uint32_t kRowWords = kScreenWidth / kWordBits;
static_assert(kScreenWidth % kWordBits == 0);

// Eight bytes as a little-endian word: byte k at bits 8k to 8k + 7.
uint64_t little_endian_word(const uint8_t* bytes) {
  uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (uint32_t k = 0; k < 8; ++k) word |= uint64_t{bytes[k]} << (8 * k);
  }
  return word;
}

// 64 pixels of one bit, stored from the high bit of each byte down, as 64
// marks from bit 0 up: the bits of every byte reversed.
uint64_t marks_of_1bit(const uint8_t* bytes) {
  uint64_t v = little_endian_word(bytes);
  v = (v >> 1 & 0x5555555555555555u) | (v & 0x5555555555555555u) << 1;
  v = (v >> 2 & 0x3333333333333333u) | (v & 0x3333333333333333u) << 2;
  return (v >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (v & 0x0F0F0F0F0F0F0F0Fu) << 4;
}

// The lowest bit of each of the eight bytes of v (the others 0), gathered
// into bits 0 to 7: multiplying by 0x0102040810204080 moves the bit of byte
// k to bit 56 + k, and no two of the sums carry into each other.
uint64_t gather_byte_bits(uint64_t v) { return (v * 0x0102040810204080u) >> 56; }

// Bits 0 to 7 moved to the even bits 0 to 14.
uint64_t spread_to_even_bits(uint64_t v) {
  v = (v | v << 4) & 0x0F0Fu;
  v = (v | v << 2) & 0x3333u;
  return (v | v << 1) & 0x5555u;
}

// 16 pixels of four bits, the first in the high half of each byte, as 16
// marks from bit 0 up: a mark for every pixel value other than 0.
uint64_t marks_of_4bit(const uint8_t* bytes) {
  uint64_t v = little_endian_word(bytes);
  v = (v | v >> 1 | v >> 2 | v >> 3) & 0x1111111111111111u;  // a bit at each half that is not 0
  const uint64_t first = gather_byte_bits(v >> 4 & 0x0101010101010101u);  // pixels 0, 2, .. 14
  const uint64_t second = gather_byte_bits(v & 0x0101010101010101u);      // pixels 1, 3, .. 15
  return spread_to_even_bits(first) | spread_to_even_bits(second) << 1;
}

// Marks screen row y into its five words: the bitmap's pixels where it has
// them, set beyond them (all of them for no bitmap, as bmp_getpixel gives).
void mark_row(const BITMAP16* bmp, uint32_t y, uint64_t* words) {
  std::fill(words, words + kRowWords, ~uint64_t{0});
  if (!bmp || y >= bmp->height) return;
  const uint32_t width = std::min<uint32_t>(bmp->width, kScreenWidth);
  if (width == 0) return;
  // The bytes of the row's screen part, copied so that a short row is never
  // read past its end: 160 bytes hold 320 pixels of four bits.
  std::array<uint8_t, kScreenWidth / 2> bytes{};
  std::memcpy(bytes.data(), bmp->lines[y], (width * bmp->bpp + 7) / 8);
  for (uint32_t w = 0; w < kRowWords; ++w) {
    uint64_t marks = 0;
    if (bmp->bpp == 1) {
      marks = marks_of_1bit(bytes.data() + w * 8);
    } else {
      for (uint32_t part = 0; part < 4; ++part)
        marks |= marks_of_4bit(bytes.data() + w * 32 + part * 8) << (16 * part);
    }
    const uint32_t first = w * kWordBits;
    if (width <= first) {
      marks = ~uint64_t{0};
    } else if (width < first + kWordBits) {
      marks |= ~uint64_t{0} << (width - first);
    }
    words[w] = marks;
  }
}

// The candidates: the pixel indices of the marked pixels in increasing order,
// and a taken bit for each, set once a point of this call stands on it. The
// bits past the last candidate are set too, so that a search never stops there.
struct Candidates {
  std::unique_ptr<uint32_t[]> pixel;  // count of them
  uint32_t count = 0;
  std::vector<uint64_t> taken;
};

// The pixel list is filled completely by list_candidates, so it starts
// uncleared.
Candidates allocate_candidates(uint32_t pcnt) {
  Candidates c;
  c.count = pcnt;
  try {
#ifdef __cpp_lib_smart_ptr_for_overwrite
    c.pixel = std::make_unique_for_overwrite<uint32_t[]>(pcnt);
#else  // the browser build's C++ library: the list starts cleared there
    c.pixel = std::make_unique<uint32_t[]>(pcnt);
#endif
    c.taken.assign((pcnt + kWordBits - 1) / kWordBits, 0);
  } catch (const std::bad_alloc&) {
    quit("Out of memory for a list of %u candidate pixels", pcnt);
  }
  if (pcnt % kWordBits != 0) c.taken.back() = ~uint64_t{0} << (pcnt % kWordBits);
  return c;
}

// The marked pixels in increasing order, a word of 64 marks at a time: a
// word without a mark costs one test.
Candidates list_candidates(const ScreenMarks& marks) {
  Candidates c = allocate_candidates(marks.count);
  uint32_t* out = c.pixel.get();
  for (uint32_t word = 0; word < marks.bits.size(); ++word) {
    for (uint64_t bits = marks.bits[word]; bits != 0; bits &= bits - 1)
      *out++ = word * kWordBits + static_cast<uint32_t>(std::countr_zero(bits));
  }
  return c;
}

// A random start, then forward to the next free candidate, wrapping around.
// The taken bits are searched a word at a time: the first free bit at or
// after the start, in its word or a later one, else from the first word on.
// At least one candidate is free whenever this is called.
uint32_t draw_free_candidate(const Candidates& c) {
  const auto j = static_cast<uint32_t>(next_draw()) % c.count;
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

std::unique_ptr<ScreenMarks> allocate_marks() {
  try {
    return std::make_unique<ScreenMarks>();
  } catch (const std::bad_alloc&) {
    quit("Out of memory for the marks of %u screen pixels", kScreenPixels);
  }
}

void mark_screen(const BITMAP16* bmp, ScreenMarks& marks) {
  marks.count = 0;
  for (uint32_t y = 0; y < kScreenHeight; ++y) {
    uint64_t* const row = marks.bits.data() + y * kRowWords;
    mark_row(bmp, y, row);
    for (uint32_t w = 0; w < kRowWords; ++w)
      marks.count += static_cast<uint32_t>(std::popcount(row[w]));
  }
}

uint32_t place_points(const ScreenMarks& marks, uint32_t start, uint32_t pnum) {
  Candidates candidates = list_candidates(marks);
  const uint32_t pcnt = marks.count;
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

uint32_t import_points(const BITMAP16* bmp, uint32_t start, uint32_t pnum) {
  const std::unique_ptr<ScreenMarks> marks = allocate_marks();
  mark_screen(bmp, *marks);
  return place_points(*marks, start, pnum);
}
