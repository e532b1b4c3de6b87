/*
 * Checks in-memory 1-bit and 4-bit bitmaps from creation to copying: row layout, single pixels,
 * row decoding, filled rectangles, duplicates and blits. Tests build their bitmaps with bmp_create
 * or from rows of hex digits, run the operation, then compare through rows_of, which shows pixels
 * as digits, or block_of, which gives the raw bytes with the fill at the row ends. The byte view
 * catches stray writes that the pixel view cannot show. Bitmaps are made afresh inside the tests,
 * so no state passes between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "bmp16.h"
#include "test_support.h"

namespace {

TEST(BitmapCreate, RowLengthIsPaddedToFourBytesAndBlockIsZero) {
  struct Case {
    int width, bpp;
    uint32_t linewidth;
  };
  // Rows round up to whole 32-bit units. 33 pixels at 1 bit need 33 bits, so two units or 8 bytes,
  // while 32 pixels fit in 4 bytes. At 4 bits, 9 pixels take 36 bits and again 8 bytes. A width of
  // 0 gives a length of 0, not a minimum of 4.
  const Case cases[] = {{320, 4, 160}, {320, 1, 40}, {1, 1, 4}, {33, 1, 8}, {32, 1, 4},
                        {7, 4, 4},     {8, 4, 4},    {9, 4, 8}, {0, 1, 0},  {0, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " pixels at " << c.bpp << " bits");
    Bitmap bmp(bmp_create(c.width, 3, c.bpp));
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(bmp->height, 3u);
    EXPECT_EQ(bmp->bpp, static_cast<uint32_t>(c.bpp));
    EXPECT_EQ(bmp->colours, c.bpp == 1 ? 2u : 16u);
    EXPECT_EQ(bmp->linewidth, c.linewidth);
    // The row table runs in ascending address order with row 0 at the start of the block, so
    // lines[y] and bits + y * linewidth are interchangeable.
    for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(bmp->lines[y], bmp->bits + y * c.linewidth);
  }

  Bitmap screen(bmp_create(320, 200, 4));
  ASSERT_NE(screen, nullptr);
  // 160 bytes per row times 200 rows gives 32000.
  EXPECT_EQ(block_of(screen.get()), Bytes(32000, 0));
}

TEST(BitmapCreate, UnsupportedDepthBecomesFourBits) {
  // Width 9 tells the depths apart: 4 bits need an 8-byte row, where 1 bit would need 4.
  for (int bpp : {0, 2, 3, 8, 24, -1}) {
    Bitmap bmp(bmp_create(9, 1, bpp));
    ASSERT_NE(bmp, nullptr) << bpp;
    EXPECT_EQ(bmp->bpp, 4u) << bpp;
    EXPECT_EQ(bmp->colours, 16u) << bpp;
    EXPECT_EQ(bmp->linewidth, 8u) << bpp;
  }
}

TEST(BitmapCreate, SizesThatDoNotFitIn32BitsAreRefused) {
  struct Case {
    const char* what;
    int width, height, bpp;
  };
  // The products go past 32 bits in different places. INT_MAX * 4 overflows as a row's bit count.
  // 1 << 28 pixels at 4 bits make a valid row of 2^27 bytes, but 64 of them make 2^33. With width
  // 0 the pixel block is empty, yet the table would still need a pointer for INT_MAX rows. Minus
  // one turns into 4294967295 when taken as unsigned.
  const Case cases[] = {
      {"width * bpp wraps", INT_MAX, 1, 4},      {"negative width as unsigned", -1, 1, 1},
      {"block size wraps", 1 << 28, 64, 4},      {"row table too large", 0, INT_MAX, 4},
      {"negative height as unsigned", 1, -1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(bmp_create(c.width, c.height, c.bpp), nullptr) << c.what;
}

TEST(BitmapCreate, EmptyBitmapsAreValidAndHaveNoPixels) {
  // An empty bitmap is a real object, unlike the null that a refused size gives, so callers can
  // tell the two apart.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {0, 0}}) {
    Bitmap bmp(bmp_create(w, h, 4));
    ASSERT_NE(bmp, nullptr);
    // The range covers positions that would be valid in the non-empty direction, such as y 0 to 4
    // in the 0 by 5 bitmap, so both coordinates must be tested.
    for (int y = -1; y <= 5; ++y) {
      for (int x = -1; x <= 5; ++x) {
        EXPECT_EQ(bmp_getpixel(bmp.get(), x, y), -1);
        EXPECT_EQ(bmp_putpixel(bmp.get(), x, y, 3), -1);
      }
    }
    Bitmap copy(bmp_duplicate(bmp.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, bmp->width);
    EXPECT_EQ(copy->height, bmp->height);
  }
  // Freeing null has to be harmless; a crash here is the failure.
  bmp_free(nullptr);
}

TEST(BitmapPixels, PositionsOutsideReadAsMinusOneAndAreNotWritten) {
  Bitmap bmp(bmp_create(5, 3, 4));
  // Position (5, 0) lies just past the width but still inside the 4-byte row, so a test against
  // the row length instead of the width would let it through.
  const std::pair<int, int> outside[] = {{-1, 0}, {5, 0},       {0, -1},
                                         {0, 3},  {INT_MIN, 0}, {0, INT_MAX}};
  for (auto [x, y] : outside) {
    EXPECT_EQ(bmp_getpixel(bmp.get(), x, y), -1) << x << "," << y;
    EXPECT_EQ(bmp_putpixel(bmp.get(), x, y, 15), -1) << x << "," << y;
  }
  // The whole block is compared because a write to x = 5 would land in the fill, which is no
  // pixel. 5 pixels take 20 bits, so 4 bytes a row and 12 in all.
  EXPECT_EQ(block_of(bmp.get()), Bytes(12, 0));
}

TEST(BitmapPixels, OneBitPixelsAreBitsFromTheTopOfEachByte) {
  struct Case {
    int x;
    std::size_t byte;
    uint8_t value;
  };
  // Pixel x is in byte x / 8 under the mask 0x80 >> (x % 8). For x = 9 that is byte 1 and 0x80 >>
  // 1 = 0x40.
  const Case cases[] = {{0, 0, 0x80}, {7, 0, 0x01}, {8, 1, 0x80}, {9, 1, 0x40}, {31, 3, 0x01}};
  for (const Case& c : cases) {
    Bitmap bmp(bmp_create(32, 1, 1));
    EXPECT_EQ(bmp_putpixel(bmp.get(), c.x, 0, 1), 1);
    Bytes expected(4, 0);
    expected[c.byte] = c.value;
    EXPECT_EQ(block_of(bmp.get()), expected) << "pixel " << c.x;
    EXPECT_EQ(bmp_getpixel(bmp.get(), c.x, 0), 1);
    // Flipping the lowest bit of x gives the neighbour in the same byte, for example 6 for 7,
    // which must still be clear.
    EXPECT_EQ(bmp_getpixel(bmp.get(), c.x ^ 1, 0), 0);

    // Clearing only clears that bit.
    bmp->bits[c.byte] = 0xFF;
    bmp_putpixel(bmp.get(), c.x, 0, 2);  // only bit 0 of the colour counts
    EXPECT_EQ(bmp->bits[c.byte], static_cast<uint8_t>(~c.value)) << "pixel " << c.x;
  }
}

TEST(BitmapPixels, FourBitPixelsAreNibblesHighFirstAndPutReturnsTheColourPassed) {
  Bitmap bmp(bmp_create(4, 2, 4));
  // Both nibbles start out non-zero, so a put that disturbs the other half of the byte shows.
  // Writing 31 stores its low four bits, F, and turns 3A into FA; the A must survive until the
  // next put.
  bmp->lines[1][0] = 0x3A;
  EXPECT_EQ(bmp_putpixel(bmp.get(), 0, 1, 31), 31);
  EXPECT_EQ(bmp->lines[1][0], 0xFA);
  EXPECT_EQ(bmp_putpixel(bmp.get(), 1, 1, 5), 5);
  EXPECT_EQ(bmp->lines[1][0], 0xF5);
  // The return value is the argument as passed, while -2 is stored as its low four bits, 14.
  EXPECT_EQ(bmp_putpixel(bmp.get(), 3, 1, -2), -2);
  EXPECT_EQ(bmp->lines[1][1], 0x0E);
  EXPECT_EQ(bmp_getpixel(bmp.get(), 0, 1), 15);
  EXPECT_EQ(bmp_getpixel(bmp.get(), 1, 1), 5);
  EXPECT_EQ(bmp_getpixel(bmp.get(), 3, 1), 14);
  EXPECT_EQ(rows_of(bmp.get()), (std::vector<std::string>{"0000", "F50E"}));
}

// Every width around the 8- and 2-pixel steps of the decoding, with all fill
// bits set, so that a row that reads one byte too far shows it.
TEST(BitmapPixels, GetRowGivesWhatGetPixelGivesUpToTheWidth) {
  for (const int bpp : {1, 4}) {
    for (const int width : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 320, 321}) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, width " << width);
      Bitmap bmp(bmp_create(width, 2, bpp));
      // As 7 and 16 have no common factor, the colours run through all 16 values before repeating:
      // 3, 10, 1, 8 and so on. At 1 bit, where the lowest bit counts, they alternate 1, 0.
      for (int x = 0; x < width; ++x) bmp_putpixel(bmp.get(), x, 0, (x * 7 + 3) % 16);
      const uint32_t used_bits = bmp->width * bmp->bpp;
      // Starts right after the last pixel. At width 9 and 4 bits this sets bits 36 to 63.
      for (uint32_t bit = used_bits; bit < bmp->linewidth * 8; ++bit)
        bmp->lines[0][bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
      // The counts cover nothing, a fixed short run, the exact width and more than any width in
      // the list. The result must be the smaller of count and width.
      for (const uint32_t count : {0u, 5u, static_cast<uint32_t>(width), 400u}) {
        // 0xEE is no possible pixel value, so untouched entries stay recognisable after the call.
        std::vector<uint8_t> values(400, 0xEE);
        const uint32_t written = bmp_getrow(bmp.get(), 0, count, values.data());
        ASSERT_EQ(written, std::min<uint32_t>(count, width));
        for (uint32_t x = 0; x < written; ++x)
          ASSERT_EQ(values[x], bmp_getpixel(bmp.get(), static_cast<int>(x), 0)) << x;
        for (uint32_t x = written; x < values.size(); ++x) ASSERT_EQ(values[x], 0xEE) << x;
      }
    }
  }
  std::vector<uint8_t> values(8, 0xEE);
  Bitmap bmp(bmp_create(8, 2, 4));
  // Row 2 is the first invalid one in a bitmap of height 2. A failed call returns 0 and leaves the
  // buffer alone, as does a null bitmap.
  EXPECT_EQ(bmp_getrow(bmp.get(), 2, 8, values.data()), 0u) << "below the last row";
  EXPECT_EQ(bmp_getrow(nullptr, 0, 8, values.data()), 0u);
  EXPECT_EQ(values, std::vector<uint8_t>(8, 0xEE));
}

TEST(BitmapRect, FillsInclusiveCornersInsideTheBitmapOnly) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    std::vector<std::string> rows;
  };
  // Both corners belong to the rectangle, so equal corners fill one pixel. Corners in the wrong
  // order are not swapped, and parts outside are cut off without moving the rest.
  const Case cases[] = {
      {"single pixel", 2, 1, 2, 1, {"00000", "00700", "00000"}},
      {"inclusive corners", 1, 0, 3, 1, {"07770", "07770", "00000"}},
      {"x1 > x2 draws nothing", 5, 0, 4, 2, {"00000", "00000", "00000"}},
      {"y1 > y2 draws nothing", 0, 2, 4, 1, {"00000", "00000", "00000"}},
      {"past every edge", -3, -2, 9, 8, {"77777", "77777", "77777"}},
      {"past the bottom right", 3, 2, 100, 100, {"00000", "00000", "00077"}},
      {"wholly outside", 6, 0, 9, 2, {"00000", "00000", "00000"}},
  };
  for (const Case& c : cases) {
    Bitmap bmp(bmp_create(5, 3, 4));
    bmp_rect(bmp.get(), c.x1, c.y1, c.x2, c.y2, 7);
    EXPECT_EQ(rows_of(bmp.get()), c.rows) << c.what;
    // Fill bits after the last pixel stay zero.
    for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(bmp->lines[y][2] & 0x0F, 0) << c.what;
    // Five 4-bit pixels end in the high nibble of byte 2, which makes byte 3 all fill.
    EXPECT_EQ(bmp->lines[0][3], 0) << c.what;
  }
}

TEST(BitmapRect, CornersAtTheIntLimitsEndTheLoop) {
  Bitmap bmp(bmp_create(5, 3, 1));
  // With an inclusive end of INT_MAX, a counter can never pass the end without overflowing. The
  // calls put such ends on x and then on y, and they must return without drawing.
  bmp_rect(bmp.get(), INT_MAX - 1, 0, INT_MAX, 0, 1);
  bmp_rect(bmp.get(), 0, INT_MAX, 0, INT_MAX, 1);
  bmp_rect(bmp.get(), 4, INT_MAX - 1, 4, INT_MAX, 1);
  EXPECT_EQ(rows_of(bmp.get()), (std::vector<std::string>{"00000", "00000", "00000"}));
}

TEST(BitmapDuplicate, CopiesEveryByteIncludingFillIntoNewMemory) {
  for (int bpp : {1, 4}) {
    Bitmap bmp(bmp_create(13, 3, bpp));
    // The step of 37 gives different values to all bytes of these small blocks, so a misplaced
    // byte shows. The fill gets values too: 13 pixels leave spare bits at either depth.
    for (std::size_t i = 0; i < block_of(bmp.get()).size(); ++i)
      bmp->bits[i] = static_cast<uint8_t>(i * 37 + 1);
    Bitmap copy(bmp_duplicate(bmp.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 13u);
    EXPECT_EQ(copy->height, 3u);
    EXPECT_EQ(copy->bpp, static_cast<uint32_t>(bpp));
    EXPECT_EQ(copy->linewidth, bmp->linewidth);
    EXPECT_EQ(block_of(copy.get()), block_of(bmp.get()));
    EXPECT_NE(copy->bits, bmp->bits);
    // Row pointers copied as they are would still point into the source, so they must be based on
    // the copy's own block.
    for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(copy->lines[y], copy->bits + y * copy->linewidth);
  }
}

TEST(BitmapBlit, ClipsAgainstBothBitmapsWithTheStrictlyGreaterStartTest) {
  struct Case {
    const char* what;
    uint32_t srcx, srcy, destx, desty, width, height;
    std::vector<std::string> dest;
  };
  // Source 4 x 3, destination 6 x 3.
  const Case cases[] = {
      {"whole source", 0, 0, 0, 0, 4, 3, {"123400", "567800", "9ABC00"}},
      {"inner rectangle", 1, 1, 2, 0, 2, 2, {"006700", "00AB00", "000000"}},
      {"past the destination corner", 0, 0, 4, 1, 4, 3, {"000000", "000012", "000056"}},
      {"srcx equal to the width copies nothing", 4, 0, 0, 0, 3, 3, {"000000", "000000", "000000"}},
      {"srcx beyond the width takes the last column",
       9,
       0,
       0,
       0,
       3,
       3,
       {"400000", "800000", "C00000"}},
      {"srcy beyond the height takes the last row",
       0,
       5,
       0,
       0,
       4,
       3,
       {"9ABC00", "000000", "000000"}},
      {"destx beyond the width writes the last column",
       0,
       0,
       7,
       0,
       4,
       3,
       {"000001", "000005", "000009"}},
      {"desty equal to the height copies nothing",
       0,
       0,
       0,
       3,
       4,
       3,
       {"000000", "000000", "000000"}},
      {"zero extent", 0, 0, 0, 0, 0, 3, {"000000", "000000", "000000"}},
  };
  Bitmap src = bitmap_from_rows({"1234", "5678", "9ABC"}, 4);
  for (const Case& c : cases) {
    Bitmap dest(bmp_create(6, 3, 4));
    bmp_blit(src.get(), c.srcx, c.srcy, dest.get(), c.destx, c.desty, c.width, c.height);
    EXPECT_EQ(rows_of(dest.get()), c.dest) << c.what;
  }
}

TEST(BitmapBlit, HundredSquareNearTheRightEdgeCopiesOnlyTheColumnsThatFit) {
  Bitmap src(bmp_create(100, 100, 4));
  // Column x gets colour 1 + x % 15, which is never 0 and so differs from an unwritten
  // destination.
  for (int x = 0; x < 100; ++x) bmp_rect(src.get(), x, 0, x, 99, 1 + x % 15);
  Bitmap dest(bmp_create(30, 4, 4));
  // From column 20 of 30 there is room for 10 columns, colours 1 to A, and 4 of the 100 rows fit.
  bmp_blit(src.get(), 0, 0, dest.get(), 20, 0, 100, 100);
  EXPECT_EQ(rows_of(dest.get()), std::vector<std::string>(4, "00000000000000000000123456789A"));
}

TEST(BitmapBlit, StartBeyondAnEmptySizeCopiesNothing) {
  Bitmap filled = bitmap_from_rows({"123", "456"}, 4);
  Bitmap empty_width(bmp_create(0, 2, 4));
  Bitmap empty_height(bmp_create(3, 0, 4));
  Bitmap dest(bmp_create(3, 2, 4));
  // Moving a start back to size - 1 has no meaning for size 0: in unsigned arithmetic 0 - 1 is
  // 4294967295. Start 1 is greater than size 0, so it enters just that case.
  bmp_blit(empty_width.get(), 1, 0, dest.get(), 0, 0, 3, 2);
  bmp_blit(empty_height.get(), 0, 1, dest.get(), 0, 0, 3, 2);
  EXPECT_EQ(rows_of(dest.get()), (std::vector<std::string>{"000", "000"}));

  // Empty destinations whose rows point into a guarded block: a write that
  // the clipping let through would change the block.
  std::array<uint8_t, 16> guarded;
  guarded.fill(0xEE);
  std::array<uint8_t*, 2> rows = {guarded.data(), guarded.data() + 8};
  const auto guarded_bitmap = [&](uint32_t width, uint32_t height) {
    // This bitmap borrows the local arrays and must not go to bmp_free. Its row pointers are valid
    // although its size says empty, so a wrong write hits the guard bytes instead of unknown
    // memory.
    return BITMAP16{.width = width,
                    .height = height,
                    .linewidth = 8,
                    .bpp = 4,
                    .colours = 16,
                    .lines = rows.data(),
                    .bits = guarded.data()};
  };
  BITMAP16 no_columns = guarded_bitmap(0, 2);
  BITMAP16 no_rows = guarded_bitmap(3, 0);
  bmp_blit(filled.get(), 0, 0, &no_columns, 2, 0, 3, 2);
  bmp_blit(filled.get(), 0, 0, &no_rows, 0, 2, 3, 2);
  for (uint8_t byte : guarded) EXPECT_EQ(byte, 0xEE);
}

TEST(BitmapBlit, ConvertsBetweenDepths) {
  struct Case {
    const char* what;
    std::vector<std::string> src;
    int src_bpp, dest_bpp;
    std::string dest;
  };
  // Going up, 1 becomes 15, not 1. Going down, colours 8 to 15 become 1, which is the value of
  // their highest bit.
  const Case cases[] = {
      {"1 to 4 bits: set is 15", {"1001011"}, 1, 4, "F00F0FF"},
      {"4 to 1 bits: bright colours are set", {"0123456789ABCDEF"}, 4, 1, "0000000011111111"},
      {"4 to 4 bits unchanged", {"0123456789ABCDEF"}, 4, 4, "0123456789ABCDEF"},
      {"1 to 1 bit unchanged", {"1001011"}, 1, 1, "1001011"},
  };
  for (const Case& c : cases) {
    Bitmap src = bitmap_from_rows(c.src, c.src_bpp);
    Bitmap dest(bmp_create(static_cast<int>(c.dest.size()), 1, c.dest_bpp));
    // Every destination pixel is overwritten, including with 0.
    bmp_rect(dest.get(), 0, 0, static_cast<int>(c.dest.size()) - 1, 0, 7);
    bmp_blit(src.get(), 0, 0, dest.get(), 0, 0, src->width, 1);
    EXPECT_EQ(rows_of(dest.get()), std::vector<std::string>{c.dest}) << c.what;
  }
}

TEST(BitmapBlit, OverlappingCopyWithinOneBitmapSeesPixelsAlreadyWritten) {
  Bitmap bmp = bitmap_from_rows({"1234"}, 4);
  // Pixels are copied from left to right with no buffer between: 1234 becomes 1134, then 1114,
  // then 1111. Copying whole rows at once with memmove would give 1123 and fail here.
  bmp_blit(bmp.get(), 0, 0, bmp.get(), 1, 0, 3, 1);
  EXPECT_EQ(rows_of(bmp.get()), std::vector<std::string>{"1111"});
}

}  // namespace
