// Files written by other image programs load into the indices they stored, and
// files we write read back in those programs with our palette's colours. How
// each fixture was made is noted in data/README.md.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "bmp16.h"
#include "le.h"
#include "run_process.h"
#include "test_support.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
  // EXPECT_EQ on colours needs this comparison, and the stream operator below makes its failure
  // messages readable.
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  // Without the casts uint8_t would print as a character.
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

using Picture = std::vector<std::vector<Rgb>>;

// The colour that a file's own palette gives an index. The palette follows the
// info header, whatever its length.
Rgb palette_colour(const Bytes& file, int index) {
  // The file header takes 14 bytes, and the info header begins with its own length. With a length
  // of 40, index 5 is at 14 + 40 + 20 = 74.
  const std::size_t entry = 14 + load_le32(&file[14]) + 4 * static_cast<std::size_t>(index);
  // Entries are stored as blue, green, red and a spare byte, hence the reversed order. at() throws
  // if the palette ends too early.
  return {file.at(entry + 2), file.at(entry + 1), file.at(entry)};
}

// Pictures drawn with one letter per pixel.
Picture picture(const std::vector<std::string>& rows) {
  // Two letters stand for white and two for black, so that the mono pictures can be drawn with '#'
  // and '.'. A letter not listed here makes at() throw.
  const std::map<char, Rgb> colours = {
      {'R', {255, 0, 0}},     {'G', {0, 255, 0}},     {'B', {0, 0, 255}},
      {'W', {255, 255, 255}}, {'K', {0, 0, 0}},       {'Y', {255, 255, 0}},
      {'C', {0, 255, 255}},   {'.', {255, 255, 255}}, {'#', {0, 0, 0}}};
  Picture pic;
  for (const std::string& row : rows) {
    pic.emplace_back();
    for (char c : row) pic.back().push_back(colours.at(c));
  }
  return pic;
}

// The pictures of data/colours.ppm and data/mono.pbm.
const std::vector<std::string> kColours = {"RGBWK", "KYRCW", "BBKYG"};
const std::vector<std::string> kMono = {"#........#", ".##....##.", "#####....."};

struct Fixture {
  const char* file;
  uint32_t bpp;
  std::vector<std::string> rows;
};

// googletest uses this to show the parameter as a file name.
void PrintTo(const Fixture& f, std::ostream* os) { *os << f.file; }

class ForeignFile : public testing::TestWithParam<Fixture> {};

TEST_P(ForeignFile, LoadsIntoTheIndicesItStored) {
  const Fixture& f = GetParam();
  const Bytes file = read_bytes(fixture(f.file));
  // 54 bytes are the two headers with a 40-byte info header. Past this check, the header fields
  // read at offset 14 are inside the file.
  ASSERT_GT(file.size(), 54u);
  Bitmap bmp(bmp_load(fixture(f.file).c_str()));
  ASSERT_NE(bmp, nullptr);
  const Picture expected = picture(f.rows);
  ASSERT_EQ(bmp->width, expected[0].size());
  ASSERT_EQ(bmp->height, expected.size());
  EXPECT_EQ(bmp->bpp, f.bpp);
  for (int y = 0; y < static_cast<int>(bmp->height); ++y) {
    for (int x = 0; x < static_cast<int>(bmp->width); ++x) {
      // Comparing colours through the file's own palette leaves the other program free to order
      // its palette as it likes. A loader that changed the indices would pick wrong entries here.
      EXPECT_EQ(palette_colour(file, bmp_getpixel(bmp.get(), x, y)), expected[y][x])
          << "pixel " << x << "," << y;
    }
  }
}

TEST_P(ForeignFile, SavingAgainKeepsTheRowsAndWritesOurPalette) {
  const Fixture& f = GetParam();
  const Bytes original = read_bytes(fixture(f.file));
  Bitmap bmp(bmp_load(fixture(f.file).c_str()));
  ASSERT_NE(bmp, nullptr);
  TempDir dir;
  ASSERT_EQ(bmp_save(bmp.get(), dir.file("again.bmp").c_str(), 0), 1);
  const Bytes saved = read_bytes(dir.file("again.bmp"));

  // Four bytes for each of 2^bpp colours: 64 at 4 bits, 8 at 1 bit.
  const uint32_t palette_size = 4u << f.bpp;
  // The original's pixel data starts at the offset stored in its bytes 10 to 13. The saved file
  // has a 40-byte info header even when the original's was longer, so the pixel data is compared
  // from each file's own start.
  ASSERT_EQ(saved.size(), 54 + palette_size + (original.size() - load_le32(&original[10])));
  EXPECT_EQ(Bytes(saved.begin() + 54 + palette_size, saved.end()),
            Bytes(original.begin() + load_le32(&original[10]), original.end()));
  // Our palette is what a freshly made bitmap of that depth gets.
  Bitmap fresh(bmp_create(1, 1, static_cast<int>(f.bpp)));
  ASSERT_EQ(bmp_save(fresh.get(), dir.file("fresh.bmp").c_str(), 0), 1);
  const Bytes reference = read_bytes(dir.file("fresh.bmp"));
  // The loaded file's palette is not carried over: the saved one must equal that of a bitmap that
  // never came from a file.
  EXPECT_EQ(Bytes(saved.begin() + 54, saved.begin() + 54 + palette_size),
            Bytes(reference.begin() + 54, reference.begin() + 54 + palette_size));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ForeignFile,
                         testing::Values(Fixture{"colours_4bit_ppmtobmp.bmp", 4, kColours},
                                         Fixture{"colours_4bit_v5header_imagemagick.bmp", 4,
                                                 kColours},
                                         Fixture{"mono_1bit_ppmtobmp.bmp", 1, kMono},
                                         Fixture{"mono_1bit_v4header_imagemagick.bmp", 1, kMono}),
                         [](const testing::TestParamInfo<Fixture>& info) {
                           std::string name = info.param.file;
                           // Test names may hold letters, digits and underscores, so the name
                           // stops before the dot of the extension.
                           return name.substr(0, name.find('.'));
                         });

// The full path of an executable found on PATH, if any.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  // getenv gives null when PATH is not set, and a stream cannot be built from that. The empty
  // string instead yields no directories and ends in nullopt.
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry means the current directory.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Decodes a binary PBM (P4) or PPM (P6) with maxval 255.
std::optional<Picture> decode_pnm(const Bytes& data) {
  // The text header is short, so 64 bytes are enough to parse it without turning the pixel data
  // into a stream.
  std::string header(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 64));
  std::istringstream in(header);
  std::string magic;
  int width = 0, height = 0, maxval = 1;
  in >> magic >> width >> height;
  // P4 has no maxval field; reading one would eat into the pixel data.
  if (magic == "P6") in >> maxval;
  if (!in || (magic != "P4" && magic != "P6") || (magic == "P6" && maxval != 255))
    return std::nullopt;
  std::size_t pos =
      static_cast<std::size_t>(in.tellg()) + 1;  // one whitespace byte ends the header

  Picture pic(height, std::vector<Rgb>(width));
  // P4 rows are padded to whole bytes, not to four as in a BMP: 10 pixels take 2 bytes. P6 uses 3
  // bytes per pixel.
  const std::size_t row_bytes =
      magic == "P4" ? (width + 7) / 8 : 3 * static_cast<std::size_t>(width);
  // Refusing short data here keeps all the indexing in the loops below within bounds.
  if (data.size() < pos + row_bytes * height) return std::nullopt;
  for (int y = 0; y < height; ++y, pos += row_bytes) {
    for (int x = 0; x < width; ++x) {
      if (magic == "P4") {
        // The leftmost pixel is the highest bit, and a set bit is black. That is the reverse of
        // our 1-bit files, where index 1 is white.
        const bool black = (data[pos + x / 8] >> (7 - x % 8)) & 1;
        pic[y][x] = black ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
      } else {
        const std::size_t p = pos + 3 * static_cast<std::size_t>(x);
        pic[y][x] = {data[p], data[p + 1], data[p + 2]};
      }
    }
  }
  return pic;
}

// The command line is the first arguments, then the prefix joined to the file name, then the rest.
// The picture is expected on standard output.
struct Reader {
  const char* program;
  std::vector<std::string> args_before_file;
  std::vector<std::string> args_after_file;
  std::string file_prefix;
};

void PrintTo(const Reader& r, std::ostream* os) { *os << r.program; }

class ForeignReader : public testing::TestWithParam<Reader> {};

TEST_P(ForeignReader, ReadsOurFilesWithTheFixedPaletteColours) {
  const Reader& reader = GetParam();
  const std::optional<std::string> program = find_program(reader.program);
  // A missing program skips the test instead of failing it, so the suite also runs on machines
  // without these tools.
  if (!program)
    GTEST_SKIP() << reader.program << " is not installed; install imagemagick and netpbm";

  // Colour indices as the bits say: blue 1, green 2, red 4, bright 8.
  const std::array<Rgb, 16> fixed = {{{0, 0, 0},
                                      {0, 0, 168},
                                      {0, 168, 0},
                                      {0, 168, 168},
                                      {168, 0, 0},
                                      {168, 0, 168},
                                      {168, 84, 0},
                                      {168, 168, 168},
                                      {84, 84, 84},
                                      {84, 84, 252},
                                      {84, 252, 84},
                                      {84, 252, 252},
                                      {252, 84, 84},
                                      {252, 84, 252},
                                      {252, 252, 84},
                                      {252, 252, 252}}};
  // The first two rows use all 16 indices in opposite orders, which exposes swapped nibbles,
  // mirrored rows and wrong palette entries. The rows differ, so a picture stored upside down
  // fails too.
  const Bitmap colour =
      bitmap_from_rows({"0123456789ABCDEF", "FEDCBA9876543210", "0F0F0F0F70000001"}, 4);
  // Ten pixels fill 2 of the 4 bytes in a row, so this file also tests that the readers skip the
  // fill.
  const Bitmap mono = bitmap_from_rows({"1000000001", "0110000110", "1111100000"}, 1);

  TempDir dir;
  for (const BITMAP16* bmp : {colour.get(), mono.get()}) {
    SCOPED_TRACE(testing::Message() << bmp->bpp << " bits per pixel");
    // Both passes use the same two names, so a pass must finish reading its output before the next
    // one overwrites it.
    const std::string bmp_name = dir.file("ours.bmp");
    const std::string out_name = dir.file("out.pnm");
    ASSERT_EQ(bmp_save(bmp, bmp_name.c_str(), 0), 1);
    std::vector<std::string> args = reader.args_before_file;
    args.push_back(reader.file_prefix + bmp_name);
    args.insert(args.end(), reader.args_after_file.begin(), reader.args_after_file.end());
    const ProcessResult r = run_process(*program, args, {.stdout_file = out_name});
    ASSERT_EQ(r.status, 0) << *program << " failed: " << r.err;

    const std::optional<Picture> pic = decode_pnm(read_bytes(out_name));
    ASSERT_TRUE(pic.has_value()) << "unexpected output of " << *program;
    // The sizes are asserted before the pixel loops because these index the decoded picture
    // without checks.
    ASSERT_EQ(pic->size(), bmp->height);
    for (int y = 0; y < static_cast<int>(bmp->height); ++y) {
      ASSERT_EQ((*pic)[y].size(), bmp->width);
      for (int x = 0; x < static_cast<int>(bmp->width); ++x) {
        const int index = bmp_getpixel(bmp, x, y);
        // At 1 bit the palette is black and full white, not the first two entries of the 16-colour
        // table, which are black and blue.
        const Rgb want = bmp->bpp == 1 ? (index ? Rgb{255, 255, 255} : Rgb{0, 0, 0}) : fixed[index];
        EXPECT_EQ((*pic)[y][x], want) << "pixel " << x << "," << y;
      }
    }
  }
}

// The depth option makes ImageMagick write 8-bit samples, as decode_pnm accepts no maxval but 255.
// The "bmp:" prefix states the input format, and "ppm:-" sends a PPM to standard output.
INSTANTIATE_TEST_SUITE_P(
    Programs, ForeignReader,
    testing::Values(Reader{"bmptopnm", {}, {}, ""},
                    Reader{"convert-im6.q16", {}, {"-depth", "8", "ppm:-"}, "bmp:"}),
    [](const testing::TestParamInfo<Reader>& info) {
      // The names go by position because "convert-im6.q16" has characters that a test name may not
      // contain. Reordering the values above would swap the labels.
      return info.index == 0 ? std::string("Netpbm") : std::string("ImageMagick");
    });

}  // namespace
