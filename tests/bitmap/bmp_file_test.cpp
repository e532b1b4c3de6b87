/*
 * Checks saving and loading of 1-bit and 4-bit BMP files at the level of single bytes. Tests save
 * a bitmap or build a header by hand, read or damage the file's bytes, and compare what a load
 * makes of them. The reason, action and palette queries take no bitmap: they answer for the latest
 * bmp_load, so they must come before the next load. Expected offsets follow one layout: 14 bytes
 * of file header, 40 of info header, the palette, then the rows from the bottom up, each padded to
 * a multiple of 4 bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <functional>

#include "bmp16.h"
#include "le.h"
#include "test_support.h"

namespace {

// Reads a little-endian header value. Size 2 gives a 16-bit read and any other size a 32-bit one,
// so the caller must make sure that the file holds offset plus size bytes.
uint32_t field(const Bytes& file, std::size_t offset, std::size_t size) {
  return size == 2 ? load_le16(&file[offset]) : load_le32(&file[offset]);
}

// One expected header value at its byte offset. The name serves the failure message and plays no
// part in the comparison.
struct Field {
  const char* name;
  std::size_t offset, size;
  uint32_t value;
};

void expect_fields(const Bytes& file, const std::vector<Field>& fields) {
  for (const Field& f : fields) EXPECT_EQ(field(file, f.offset, f.size), f.value) << f.name;
}

// A 4-bit picture with every colour and a few rows, the base of most cases below.
Bitmap sample_bitmap(int width, int height, int bpp) {
  Bitmap bmp(bmp_create(width, height, bpp));
  for (int y = 0; y < height; ++y) {
    // The product term makes rows differ by more than a shift, and the mask keeps the colour in 0
    // to 15: pixel (3, 1) gives 15 + 3 + 3 = 21, stored as 5.
    for (int x = 0; x < width; ++x) bmp_putpixel(bmp.get(), x, y, (x * 5 + y * 3 + x * y) & 15);
  }
  return bmp;
}

TEST(BitmapSave, ScreenSizedFourBitFileHasItsHeaderFieldsAndRowsBottomUp) {
  // 320 pixels at 4 bits take 160 bytes, already a multiple of 4, so 200 rows make 32000 bytes.
  // With 14 + 40 header bytes and 64 of palette in front, the pixels start at 118 and the file
  // ends at 32118.
  TempDir dir;
  Bitmap bmp(bmp_create(320, 200, 4));
  // Two neighbours share a byte with the left one in the high half, so colours 1 and 2 must come
  // out as 0x12. Pixel 319 is odd and lands in the low half of the row's last byte, number 159, as
  // 0x05.
  bmp_putpixel(bmp.get(), 0, 199, 0x1);
  bmp_putpixel(bmp.get(), 1, 199, 0x2);
  bmp_putpixel(bmp.get(), 0, 0, 0x3);
  bmp_putpixel(bmp.get(), 1, 0, 0x4);
  bmp_putpixel(bmp.get(), 319, 0, 0x5);
  ASSERT_EQ(bmp_save(bmp.get(), dir.file("screen.bmp").c_str(), 0), 1);

  const Bytes file = read_bytes(dir.file("screen.bmp"));
  ASSERT_EQ(file.size(), 32118u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  expect_fields(file, {{"bfSize", 2, 4, 32118},
                       {"bfReserved1", 6, 2, 0},
                       {"bfReserved2", 8, 2, 0},
                       {"bfOffBits", 10, 4, 118},
                       {"biSize", 14, 4, 40},
                       {"biWidth", 18, 4, 320},
                       {"biHeight", 22, 4, 200},
                       {"biPlanes", 26, 2, 1},
                       {"biBitCount", 28, 2, 4},
                       {"biCompression", 30, 4, 0},
                       {"biSizeImage", 34, 4, 32000},
                       {"biXPelsPerMeter", 38, 4, 0},
                       {"biYPelsPerMeter", 42, 4, 0},
                       {"biClrUsed", 46, 4, 0},
                       {"biClrImportant", 50, 4, 0}});
  EXPECT_EQ(file[118], 0x12);    // row 199 comes first
  // Row 0 follows 199 rows of 160 bytes: 118 + 31840 = 31958.
  EXPECT_EQ(file[31958], 0x34);  // row 0 comes last
  EXPECT_EQ(file[31958 + 159], 0x05);
}

TEST(BitmapSave, FourBitPaletteIsTheFixedSixteenColours) {
  // Blue, green, red, reserved per entry; colour 6 is brown (green 84).
  const uint8_t expected[16][4] = {
      {0, 0, 0, 0},     {168, 0, 0, 0},    {0, 168, 0, 0},    {168, 168, 0, 0},
      {0, 0, 168, 0},   {168, 0, 168, 0},  {0, 84, 168, 0},   {168, 168, 168, 0},
      {84, 84, 84, 0},  {252, 84, 84, 0},  {84, 252, 84, 0},  {252, 252, 84, 0},
      {84, 84, 252, 0}, {252, 84, 252, 0}, {84, 252, 252, 0}, {252, 252, 252, 0}};
  TempDir dir;
  Bitmap bmp(bmp_create(1, 1, 4));
  ASSERT_EQ(bmp_save(bmp.get(), dir.file("p.bmp").c_str(), 0), 1);
  const Bytes file = read_bytes(dir.file("p.bmp"));
  // The single pixel needs half a byte, but its row is padded to 4. This size check also guards
  // the slice of bytes 54 to 117 taken below.
  ASSERT_EQ(file.size(), 118u + 4u);
  EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 118),
            Bytes(&expected[0][0], &expected[0][0] + sizeof expected));
}

TEST(BitmapSave, OneBitFileHasTheBlackAndWhitePalette) {
  TempDir dir;
  Bitmap bmp(bmp_create(1, 1, 1));
  bmp_putpixel(bmp.get(), 0, 0, 1);
  ASSERT_EQ(bmp_save(bmp.get(), dir.file("mono.bmp").c_str(), 0), 1);
  const Bytes file = read_bytes(dir.file("mono.bmp"));
  // Two palette entries of 4 bytes put the pixels at 54 + 8 = 62, and one padded row of 4 bytes
  // brings the file to 66.
  ASSERT_EQ(file.size(), 66u);
  expect_fields(file, {{"bfSize", 2, 4, 66},
                       {"bfOffBits", 10, 4, 62},
                       {"biBitCount", 28, 2, 1},
                       {"biSizeImage", 34, 4, 4}});
  // The range covers the palette and the row together: black, white, then pixel 0 in the top bit
  // of its byte, 0x80, and three fill bytes.
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()),
            (Bytes{0, 0, 0, 0, 255, 255, 255, 0, 0x80, 0, 0, 0}));
}

TEST(BitmapSave, LoadingTheSavedFileGivesTheSameRowsAndFillBytes) {
  struct Case {
    int width, height, bpp;
  };
  // The widths cover rows with and without fill: 33 pixels at 1 bit use 5 of 8 bytes, 5 pixels at
  // 4 bits use 3 of 4. The empty bitmaps are kept out of the fill change below, since one has no
  // row and the other no pixels in its rows.
  const Case cases[] = {{320, 200, 4}, {5, 3, 4}, {10, 3, 1}, {1, 1, 1},
                        {33, 2, 1},    {0, 4, 4}, {7, 0, 1}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.bpp);
    Bitmap bmp = sample_bitmap(c.width, c.height, c.bpp);
    // Fill bytes travel with the rows even when they are not zero.
    if (c.width % 8 != 0 && c.height > 0) bmp->lines[0][bmp->linewidth - 1] = 0xA5;
    ASSERT_EQ(bmp_save(bmp.get(), dir.file("rt.bmp").c_str(), 0), 1);
    Bitmap loaded(bmp_load(dir.file("rt.bmp").c_str()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, bmp->width);
    EXPECT_EQ(loaded->height, bmp->height);
    EXPECT_EQ(loaded->bpp, bmp->bpp);
    EXPECT_EQ(loaded->linewidth, bmp->linewidth);
    // Compares the stored rows as raw bytes, because a comparison by pixels would not notice a
    // lost 0xA5 in the fill.
    EXPECT_EQ(block_of(loaded.get()), block_of(bmp.get()));
  }
}

// The loaded file's palette tells the colour an index showed in it, as far
// as the file holds entries; a failed load tells none.
TEST(BitmapLoad, TheFilesPaletteColoursAreKnownAfterTheLoad) {
  TempDir dir;
  Bitmap bmp(bmp_create(2, 2, 4));
  ASSERT_EQ(bmp_save(bmp.get(), dir.file("p.bmp").c_str(), 0), 1);
  Bitmap loaded(bmp_load(dir.file("p.bmp").c_str()));
  ASSERT_NE(loaded, nullptr);
  BMP_COLOUR colour{};
  // Entry 9 is stored in the file as 252, 84, 84 in the order blue, green, red, so the channels
  // must be swapped on the way out. Index 16 is the first one past a 16-entry palette and is
  // refused.
  ASSERT_TRUE(bmp_load_colour(9, &colour));
  EXPECT_EQ(colour.red, 84);
  EXPECT_EQ(colour.green, 84);
  EXPECT_EQ(colour.blue, 252);
  EXPECT_FALSE(bmp_load_colour(16, &colour));
  // A 1-bit file holds two entries, the second white.
  Bitmap mono(bmp_create(8, 1, 1));
  ASSERT_EQ(bmp_save(mono.get(), dir.file("m.bmp").c_str(), 0), 1);
  Bitmap loaded_mono(bmp_load(dir.file("m.bmp").c_str()));
  ASSERT_NE(loaded_mono, nullptr);
  ASSERT_TRUE(bmp_load_colour(1, &colour));
  EXPECT_EQ(colour.red + colour.green + colour.blue, 3 * 255);
  EXPECT_FALSE(bmp_load_colour(2, &colour));
  // The failed load must also drop the palette of the file before it: index 0 was held by the
  // 1-bit file, yet it is refused afterwards.
  EXPECT_EQ(bmp_load(dir.file("none.bmp").c_str()), nullptr);
  EXPECT_FALSE(bmp_load_colour(0, &colour));
}

TEST(BitmapSave, BackupsKeepEachReplacedFileUnderTheNextFreeNumber) {
  TempDir dir;
  const std::string name = dir.file("pic.bmp");
  // Each call saves a single pixel whose colour marks the file, so that a later load can tell
  // which save a backup came from.
  auto save_colour = [&](int colour, int backup) {
    Bitmap bmp(bmp_create(1, 1, 4));
    bmp_putpixel(bmp.get(), 0, 0, colour);
    return bmp_save(bmp.get(), name.c_str(), backup);
  };
  auto colour_in = [](const std::string& file) {
    Bitmap bmp(bmp_load(file.c_str()));
    // A failed load gives -2, which is no colour and also differs from the -1 that bmp_getpixel
    // gives outside a bitmap.
    return bmp ? bmp_getpixel(bmp.get(), 0, 0) : -2;
  };

  ASSERT_EQ(save_colour(1, 1), 1);  // nothing to keep yet
  EXPECT_FALSE(std::filesystem::exists(name + ".bak0"));
  ASSERT_EQ(save_colour(2, 1), 1);
  // The second save moved colour 1 to .bak0. This one finds that name taken and moves colour 2 to
  // .bak1, so higher numbers hold newer files and no backup is overwritten.
  ASSERT_EQ(save_colour(3, 1), 1);
  EXPECT_EQ(colour_in(name + ".bak0"), 1);
  EXPECT_EQ(colour_in(name + ".bak1"), 2);
  EXPECT_EQ(colour_in(name), 3);

  ASSERT_EQ(save_colour(4, 0), 1);  // replaced without a backup
  EXPECT_EQ(colour_in(name), 4);
  EXPECT_FALSE(std::filesystem::exists(name + ".bak2"));
}

TEST(BitmapSave, FailuresReturnZero) {
  TempDir dir;
  Bitmap small(bmp_create(1, 1, 4));
  EXPECT_EQ(bmp_save(nullptr, dir.file("null.bmp").c_str(), 0), 0);
  // A null bitmap must be refused before the file is opened, or an empty file would be left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("null.bmp")));
  EXPECT_EQ(bmp_save(small.get(), dir.file("no/such/dir.bmp").c_str(), 0), 0);
}

TEST(BitmapSave, FullDeviceIsReportedAsFailure) {
  // On Linux this device can be opened for writing, but the writes to it fail as if the disk were
  // full, which tests the error paths after a successful open.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // The small file fails only when the close flushes it; the large one fails in a row write.
  Bitmap small(bmp_create(1, 1, 4));
  Bitmap large(bmp_create(320, 200, 4));
  EXPECT_EQ(bmp_save(small.get(), "/dev/full", 0), 0);
  EXPECT_EQ(bmp_save(large.get(), "/dev/full", 0), 0);
}

TEST(BitmapLoad, FileEndingInsideThePixelsLeavesTheTopRowsZero) {
  TempDir dir;
  Bitmap bmp(bmp_create(8, 4, 4));
  // Fills the whole picture with colour 15, so that a zero seen after the load stands for bytes
  // the file did not hold.
  bmp_rect(bmp.get(), 0, 0, 7, 3, 15);
  ASSERT_EQ(bmp_save(bmp.get(), dir.file("short.bmp").c_str(), 0), 1);
  Bytes file = read_bytes(dir.file("short.bmp"));
  // A row is 8 pixels in 4 bytes without fill. The two bytes kept of the second row from the
  // bottom hold its four left pixels, hence FFFF0000 in the result.
  file.resize(118 + 4 + 2);  // the bottom row and half of the next
  write_bytes(dir.file("short.bmp"), file);

  Bitmap loaded(bmp_load(dir.file("short.bmp").c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(rows_of(loaded.get()),
            (std::vector<std::string>{"00000000", "00000000", "FFFF0000", "FFFFFFFF"}));
}

TEST(BitmapLoad, UnsupportedOrDamagedHeadersGiveNullAndTheirReason) {
  TempDir dir;
  Bitmap bmp = sample_bitmap(4, 2, 4);
  ASSERT_EQ(bmp_save(bmp.get(), dir.file("good.bmp").c_str(), 0), 1);
  const Bytes good = read_bytes(dir.file("good.bmp"));

  // The returned functions run after these helpers have ended, so they capture the offset and
  // value by copy; references would dangle.
  auto set16 = [](std::size_t offset, uint16_t v) {
    return [=](Bytes& b) { store_le16(&b[offset], v); };
  };
  auto set32 = [](std::size_t offset, uint32_t v) {
    return [=](Bytes& b) { store_le32(&b[offset], v); };
  };
  auto cut = [](std::size_t size) { return [=](Bytes& b) { b.resize(size); }; };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    int error;
    const char* reason;
  };
  // Each case changes one thing in a good file, so the reason can come from that alone. Signatures
  // are stored low byte first: 0x4142 puts the letters B, A into the file. The INT32_MAX width
  // stands for a row of about 2^33 bits, which 32-bit arithmetic would wrap.
  const Case cases[] = {
      {"signature BA", set16(0, 0x4142), BMP_NOT_BMP, "is not a BMP file"},
      {"signature MB", set16(0, 0x424D), BMP_NOT_BMP, "is not a BMP file"},
      {"planes 0", set16(26, 0), BMP_PLANES, "has 0 planes, where 1 is read"},
      {"planes 2", set16(26, 2), BMP_PLANES, "has 2 planes, where 1 is read"},
      {"8 bits", set16(28, 8), BMP_DEPTH, "has 8 bits per pixel, where 1 or 4 are read"},
      {"24 bits", set16(28, 24), BMP_DEPTH, "has 24 bits per pixel, where 1 or 4 are read"},
      {"2 bits", set16(28, 2), BMP_DEPTH, "has 2 bits per pixel, where 1 or 4 are read"},
      {"RLE8 compression", set32(30, 1), BMP_COMPRESSED,
       "is compressed (RLE8), where only uncompressed files are read"},
      {"RLE4 compression", set32(30, 2), BMP_COMPRESSED,
       "is compressed (RLE4), where only uncompressed files are read"},
      {"unknown compression", set32(30, 77), BMP_COMPRESSED,
       "is compressed (of an unknown kind), where only uncompressed files are read"},
      {"top-down height -200", set32(22, static_cast<uint32_t>(-200)), BMP_TOP_DOWN,
       "is stored top-down, where only bottom-up files are read"},
      {"negative width", set32(18, static_cast<uint32_t>(-4)), BMP_NEGATIVE_WIDTH,
       "has a negative width (-4)"},
      {"width whose row length wraps", set32(18, INT32_MAX), BMP_TOO_LARGE,
       "claims 2147483647 x 2 pixels, beyond the limit of 16384 a side and 134217728 in all"},
      {"block size that wraps",
       [](Bytes& b) {
         // At 4 bits a row of 2^28 pixels takes 2^27 bytes, and 64 of them make 2^33, which is 0
         // in 32 bits. A check made after such a multiplication would let the claim pass.
         store_le32(&b[18], 1u << 28);
         store_le32(&b[22], 64);
       },
       BMP_TOO_LARGE,
       "claims 268435456 x 64 pixels, beyond the limit of 16384 a side and 134217728 in all"},
      {"OS/2 header", set32(14, 12), BMP_OLD_HEADER,
       "has an OS/2 header of 12 bytes, where 40 or more are read"},
      {"OS/2 2.x short header", set32(14, 16), BMP_OLD_HEADER,
       "has an OS/2 header of 16 bytes, where 40 or more are read"},
      {"info header of 0 bytes", set32(14, 0), BMP_OLD_HEADER,
       "has an info header of 0 bytes, where 40 or more are read"},
      {"empty file", cut(0), BMP_NOT_BMP, "is empty, not a BMP file"},
      {"file header only", cut(14), BMP_HEADER_CUT,
       "ends inside its headers, after 14 of 54 bytes"},
      {"info header cut short", cut(53), BMP_HEADER_CUT,
       "ends inside its headers, after 53 of 54 bytes"},
  };
  for (const Case& c : cases) {
    // Starts from the good bytes again, so damage does not add up from case to case.
    Bytes damaged = good;
    c.damage(damaged);
    write_bytes(dir.file("bad.bmp"), damaged);
    EXPECT_EQ(bmp_load(dir.file("bad.bmp").c_str()), nullptr) << c.what;
    EXPECT_EQ(bmp_load_error(), c.error) << c.what;
    EXPECT_STREQ(bmp_load_reason(), c.reason) << c.what;
    EXPECT_EQ(bmp_load_action(), nullptr) << c.what << ": the reason follows the file's name";
  }
  // A file that cannot be opened reports differently: the reason is the system's own text, and the
  // action names the step that failed. For damaged files the action is null.
  EXPECT_EQ(bmp_load(dir.file("missing.bmp").c_str()), nullptr);
  EXPECT_EQ(bmp_load_error(), BMP_CANNOT_OPEN);
  EXPECT_STREQ(bmp_load_reason(), "No such file or directory");
  EXPECT_STREQ(bmp_load_action(), "open");

  // This load has to come after the failed ones, since it shows that their error, reason and
  // action do not linger.
  Bitmap loaded(bmp_load(dir.file("good.bmp").c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(bmp_load_error(), BMP_OK) << "a load that succeeds clears the last reason";
  EXPECT_STREQ(bmp_load_reason(), "");
  EXPECT_EQ(bmp_load_action(), nullptr);
}

// A header at the size limits, or claiming as many rows beyond the file's end
// as are allowed, loads; one step further is refused before any allocation.
TEST(BitmapLoad, SizeLimitsAndMissingRowsHoldExactlyAtTheirBounds) {
  struct Case {
    uint32_t width, height, bpp;
    uint64_t file_size;  // a sparse file, so the big ones cost no disk
    int error;
  };
  // The headers alone, without a palette. The pixel offset written below is also 54, so whatever a
  // case's file size has beyond 54 counts as pixel bytes.
  constexpr uint64_t kHeaders = 54;
  // The files over a size limit hold enough bytes for their rows, so missing pixels cannot be the
  // cause of the refusal. In the last group a row is 2048 / 2 = 1024 bytes: one row more than may
  // be missing is refused with no pixel bytes in the file, but loads once the file holds 1024 of
  // them.
  const Case cases[] = {
      {kBmpMaxSide, 1, 4, kHeaders + kBmpMaxSide / 2, BMP_OK},
      {kBmpMaxSide + 1, 1, 4, kHeaders + kBmpMaxSide, BMP_TOO_LARGE},
      {1, kBmpMaxSide, 1, kHeaders + 4 * kBmpMaxSide, BMP_OK},
      {1, kBmpMaxSide + 1, 1, kHeaders + 4 * (kBmpMaxSide + 1), BMP_TOO_LARGE},
      {kBmpMaxSide, kBmpMaxPixels / kBmpMaxSide, 1, kHeaders + kBmpMaxPixels / 8, BMP_OK},
      {kBmpMaxSide, kBmpMaxPixels / kBmpMaxSide + 1, 1, kHeaders + kBmpMaxPixels, BMP_TOO_LARGE},
      // Rows of 1024 bytes; the file holds none of them.
      {2048, kBmpMaxMissingBytes / 1024, 4, kHeaders, BMP_OK},
      {2048, kBmpMaxMissingBytes / 1024 + 1, 4, kHeaders, BMP_PIXELS_MISSING},
      {2048, kBmpMaxMissingBytes / 1024 + 1, 4, kHeaders + 1024, BMP_OK},
      {2048, kBmpMaxMissingBytes / 1024 + 2, 4, kHeaders + 1023, BMP_PIXELS_MISSING},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bpp
                                    << " bits in " << c.file_size << " bytes");
    Bytes header(kHeaders, 0);
    header[0] = 'B';
    header[1] = 'M';
    store_le32(&header[10], kHeaders);
    store_le32(&header[14], 40);
    store_le32(&header[18], c.width);
    store_le32(&header[22], c.height);
    store_le16(&header[26], 1);
    store_le16(&header[28], static_cast<uint16_t>(c.bpp));
    const std::string name = dir.file("claim.bmp");
    write_bytes(name, header);
    // Extends the 54 bytes written above to the case's size; the added bytes read as zeros. Where
    // the case asks for 54, the file stays as it is.
    std::filesystem::resize_file(name, c.file_size);
    Bitmap bmp(bmp_load(name.c_str()));
    EXPECT_EQ(bmp_load_error(), c.error) << bmp_load_reason();
    // The pointer and the error code must agree: a bitmap comes back exactly when the code is
    // BMP_OK.
    EXPECT_EQ(bmp != nullptr, c.error == BMP_OK);
  }
}

TEST(BitmapLoad, FilesCutAnywhereGiveNullBeforeTheHeadersAndZeroRowsAfter) {
  TempDir dir;
  Bitmap bmp = sample_bitmap(8, 4, 4);  // rows of 4 bytes from offset 118, bottom row first
  ASSERT_EQ(bmp_save(bmp.get(), dir.file("whole.bmp").c_str(), 0), 1);
  const Bytes whole = read_bytes(dir.file("whole.bmp"));
  ASSERT_EQ(whole.size(), 134u);

  struct Cut {
    const char* where;
    std::size_t size;
  };
  const Cut before_headers[] = {{"empty", 0},
                                {"signature only", 2},
                                {"file header", 14},
                                {"info header size field", 18},
                                {"one byte short", 53}};
  // These sizes stop short of the 54 header bytes, up to the last one that must fail.
  for (const Cut& c : before_headers) {
    write_bytes(dir.file("cut.bmp"), Bytes(whole.begin(), whole.begin() + c.size));
    EXPECT_EQ(bmp_load(dir.file("cut.bmp").c_str()), nullptr) << c.where;
  }

  // 54 is the smallest size that loads. Cuts at 54, 80 and 118 leave no pixel bytes, so a palette
  // that is missing or incomplete still gives a bitmap, with zero rows.
  const Cut after_headers[] = {{"headers", 54},
                               {"inside the palette", 80},
                               {"palette", 118},
                               {"inside the second row", 124},
                               {"last byte missing", 133}};
  for (const Cut& c : after_headers) {
    SCOPED_TRACE(c.where);
    write_bytes(dir.file("cut.bmp"), Bytes(whole.begin(), whole.begin() + c.size));
    Bitmap loaded(bmp_load(dir.file("cut.bmp").c_str()));
    ASSERT_NE(loaded, nullptr);
    // The loop below reads four rows of 4 bytes, so wrong dimensions must end the test before it
    // indexes them.
    ASSERT_EQ(loaded->width, 8u);
    ASSERT_EQ(loaded->height, 4u);
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t i = 0; i < 4; ++i) {
        // The file offset of byte i in row y, counted from the bottom row: row 3 starts at 118,
        // and byte 3 of row 0 is the last, 133. With the cut at 124, row 3 is whole, row 2 keeps
        // two bytes and the rest must be zero. The cut at 133 loses a byte that is 0xE3 in the
        // whole file, so the zero is a real difference.
        const std::size_t at = 118 + (3 - y) * 4 + i;
        EXPECT_EQ(loaded->lines[y][i], at < c.size ? whole[at] : 0) << "row " << y << " byte " << i;
      }
    }
  }
}

TEST(BitmapLoad, ADirectoryGivesNull) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder.bmp"));
  EXPECT_EQ(bmp_load(dir.file("folder.bmp").c_str()), nullptr);
  // On Linux a directory can be opened for reading and fails at the first read, so it needs a
  // check and an error code of its own, apart from BMP_CANNOT_OPEN.
  EXPECT_EQ(bmp_load_error(), BMP_NOT_REGULAR);
  EXPECT_STREQ(bmp_load_reason(), "is a directory, not a regular file");
}

TEST(BitmapLoad, ZeroHeightIsAnEmptyBitmap) {
  TempDir dir;
  Bitmap bmp(bmp_create(12, 0, 4));
  ASSERT_EQ(bmp_save(bmp.get(), dir.file("empty.bmp").c_str(), 0), 1);
  // Without rows the file is just its headers and palette, 54 + 64 bytes.
  EXPECT_EQ(read_bytes(dir.file("empty.bmp")).size(), 118u);
  Bitmap loaded(bmp_load(dir.file("empty.bmp").c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->width, 12u);
  EXPECT_EQ(loaded->height, 0u);
  // The load gives a bitmap and not null, but with no rows even pixel (0, 0) lies outside it and
  // reads as -1.
  EXPECT_EQ(bmp_getpixel(loaded.get(), 0, 0), -1);
}

}  // namespace
