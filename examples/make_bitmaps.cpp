// Draws the bitmaps of the bundled examples with our own bitmap module:
//   ring.bmp   a ring around the screen centre (4 bits per pixel)
//   logo.bmp   the word VORTAPIX in large block letters (1 bit per pixel)
//   spray.bmp  a small disc low on the screen, the nozzle of a fountain (4 bits)
//
//   vortapix-example-bitmaps <folder>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bmp16.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct BitmapDeleter {
  void operator()(BITMAP16* b) const { bmp_free(b); }
};
using Bitmap = std::unique_ptr<BITMAP16, BitmapDeleter>;

// 5×7 block letters, one string per row, '#' for a set cell.
struct Glyph {
  char letter;
  const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
};

const Glyph* glyph_for(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.letter == c) return &g;
  return nullptr;
}

void draw_text(BITMAP16* bmp, const char* text, int left, int top, int cell) {
  for (int i = 0; text[i]; ++i) {
    const Glyph* g = glyph_for(text[i]);
    if (!g) continue;
    const int x0 = left + i * 6 * cell;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->rows[row][col] == '#')
          bmp_rect(bmp, x0 + col * cell, top + row * cell, x0 + (col + 1) * cell - 2,
                   top + (row + 1) * cell - 2, 1);
  }
}

Bitmap ring() {
  Bitmap bmp(bmp_create(kWidth, kHeight, 4));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double r = std::hypot(x - 160, y - 100);
      if (r >= 50 && r < 58) bmp_putpixel(bmp.get(), x, y, r < 54 ? 12 : 14);
    }
  return bmp;
}

Bitmap logo() {
  Bitmap bmp(bmp_create(kWidth, kHeight, 1));
  constexpr int kCell = 6;
  constexpr int kLetters = 8;
  const int text_width = kLetters * 6 * kCell - kCell;
  draw_text(bmp.get(), "VORTAPIX", (kWidth - text_width) / 2, (kHeight - 7 * kCell) / 2, kCell);
  return bmp;
}

Bitmap spray() {
  Bitmap bmp(bmp_create(kWidth, kHeight, 4));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (std::hypot(x - 160, y - 180) < 12) bmp_putpixel(bmp.get(), x, y, 11);
  return bmp;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vortapix-example-bitmaps <folder>\n", stderr);
    return 1;
  }
  const std::string folder = argv[1];
  const struct {
    const char* name;
    Bitmap bmp;
  } outputs[] = {{"ring.bmp", ring()}, {"logo.bmp", logo()}, {"spray.bmp", spray()}};
  for (const auto& out : outputs) {
    const std::string path = folder + "/" + out.name;
    if (!out.bmp || !bmp_save(out.bmp.get(), path.c_str(), 0)) {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
