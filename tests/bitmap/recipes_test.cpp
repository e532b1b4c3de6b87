// The commands of docs/instruction-file.md that turn a picture into a bitmap,
// run as they stand on ImageMagick's built-in pictures. Each is taken from there
// (the indented block after a "<!-- recipe: NAME -->" line), so the text that
// users copy is the text tested. The result must be a 320x200 bitmap of 1 or
// 4 bits that loads, with its set pixels where the picture's foreground is:
// the test centres the picture, fitted to the screen's size, itself, picks
// its foreground pixel by pixel and compares; and the tool reads the bitmap
// without a note.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bmp16.h"
#include "run_process.h"
#include "test_support.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The recipes of docs/instruction-file.md by name.
std::map<std::string, std::string> guide_recipes() {
  const std::string guide =
      read_file(std::string(VORTAPIX_SOURCE_DIR) + "/docs/instruction-file.md");
  std::map<std::string, std::string> recipes;
  const std::regex block(R"(<!-- recipe: ([\w-]+) -->\n((?:    [^\n]*\n)+))");
  for (std::sregex_iterator it(guide.begin(), guide.end(), block), end; it != end; ++it) {
    std::string commands;
    std::istringstream lines((*it)[2].str());
    for (std::string line; std::getline(lines, line);) commands += line.substr(4) + "\n";
    recipes[(*it)[1].str()] = commands;
  }
  return recipes;
}

struct Rgb {
  int r, g, b;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A binary PPM with maxval 255, as ImageMagick writes it.
std::optional<Picture> decode_ppm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  Picture pic;
  in >> magic >> pic.width >> pic.height >> maxval;
  if (!in || magic != "P6" || maxval != 255) return std::nullopt;
  const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
  const std::size_t count = static_cast<std::size_t>(pic.width) * pic.height;
  if (data.size() < start + 3 * count) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(data[start + 3 * i + k]); };
    pic.pixels.push_back({byte(0), byte(1), byte(2)});
  }
  return pic;
}

// Whether each screen position shows foreground once the picture, already
// fitted to the screen's size, is centred; the canvas around it is background.
using Mask = std::array<bool, kWidth * kHeight>;

Mask centred_foreground(const Picture& fitted, const std::function<bool(const Rgb&)>& foreground) {
  const int left = (kWidth - fitted.width) / 2;
  const int top = (kHeight - fitted.height) / 2;
  Mask mask{};
  for (int y = 0; y < fitted.height; ++y) {
    for (int x = 0; x < fitted.width; ++x)
      mask[static_cast<std::size_t>(y + top) * kWidth + x + left] = foreground(fitted.at(x, y));
  }
  return mask;
}

struct Comparison {
  int wanted = 0;     // foreground pixels
  int set = 0;        // set pixels of the bitmap
  int differing = 0;  // pixels where the two disagree, at the best shift of up to 1 pixel
};

// Centring rounds half a pixel either way, so the best of the nine shifts by
// up to one pixel counts; a crop or a picture left in a corner is far off.
Comparison compare(const BITMAP16* bmp, const Mask& expected) {
  Comparison c;
  c.differing = kWidth * kHeight;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      c.wanted += expected[static_cast<std::size_t>(y) * kWidth + x];
      c.set += bmp_getpixel(bmp, x, y) != 0;
    }
  }
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      int differing = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const int sx = x + dx, sy = y + dy;
          const bool foreground = sx >= 0 && sy >= 0 && sx < kWidth && sy < kHeight &&
                                  expected[static_cast<std::size_t>(sy) * kWidth + sx];
          differing += foreground != (bmp_getpixel(bmp, x, y) != 0);
        }
      }
      c.differing = std::min(c.differing, differing);
    }
  }
  return c;
}

// The grey level that ImageMagick's -colorspace Gray gives a colour.
double luma(const Rgb& c) { return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0; }

// Whether the nearest colour of the fixed palette is not black.
bool nearest_is_colour(const Rgb& c) {
  std::size_t best = 0;
  long best_distance = -1;
  for (std::size_t i = 0; i < bmp_palette.size(); ++i) {
    const BMP_COLOUR& p = bmp_palette[i];
    const long dr = c.r - p.red, dg = c.g - p.green, db = c.b - p.blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best != 0;
}

Rgb inverted(const Rgb& c) { return {255 - c.r, 255 - c.g, 255 - c.b}; }

struct Recipe {
  const char* name;
  std::vector<const char*> tools;
  std::function<bool(const Rgb&)> foreground;  // of a pixel of the original picture
  std::vector<const char*> pictures;
};

const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> table = {
      {"imagemagick-light",
       {"convert"},
       [](const Rgb& c) { return luma(c) < 0.5; },
       {"logo", "wizard"}},
      {"imagemagick-dark",
       {"convert"},
       [](const Rgb& c) { return luma(c) >= 0.5; },
       {"rose", "netscape"}},
      {"netpbm-dark",
       {"convert", "pngtopnm", "pamscale", "pnmremap", "pnmpad", "ppmtobmp"},
       nearest_is_colour,
       {"rose", "netscape"}},
      {"netpbm-light",
       {"convert", "pngtopnm", "pnminvert", "pamscale", "pnmremap", "pnmpad", "ppmtobmp"},
       [](const Rgb& c) { return nearest_is_colour(inverted(c)); },
       {"logo", "wizard"}},
  };
  return table;
}

std::optional<std::string> missing_tool(const std::vector<const char*>& tools) {
  for (const char* tool : tools) {
    if (find_on_path(tool).empty()) return std::string(tool);
  }
  return std::nullopt;
}

// The tool takes the recipe's bitmap without a note: in particular no colour
// of the foreground covers so much of the screen that it looks like a
// background that should have been index 0.
void expect_no_notes_from_the_tool(const TempDir& dir) {
  write_file(dir.file("points.txt"), "10 points.bmp <0;0>\n");
  const ProcessResult r =
      run_process(VORTAPIX_EXE, {"points.txt", "points.msc"}, {.workdir = dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// Runs a recipe in dir; the bitmap it wrote, checked for size and depth.
Bitmap run_recipe(const std::string& commands, const TempDir& dir) {
  const ProcessResult r =
      run_process("/bin/sh", {"-ec", commands}, {.workdir = dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  Bitmap bmp(bmp_load(dir.file("points.bmp").c_str()));
  EXPECT_NE(bmp, nullptr) << bmp_load_reason();
  if (!bmp) return bmp;
  EXPECT_EQ(bmp->width, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(bmp->height, static_cast<uint32_t>(kHeight));
  EXPECT_TRUE(bmp->bpp == 1 || bmp->bpp == 4);
  return bmp;
}

TEST(ReadmeRecipes, TheReadmeHoldsEveryRecipeThatIsTested) {
  const auto found = guide_recipes();
  for (const Recipe& recipe : recipes()) EXPECT_EQ(found.count(recipe.name), 1u) << recipe.name;
  EXPECT_EQ(found.count("text"), 1u);
  EXPECT_EQ(found.size(), recipes().size() + 1)
      << "a recipe in docs/instruction-file.md that no test runs";
}

TEST(ReadmeRecipes, PicturesBecomeScreenBitmapsWhoseSetPixelsAreTheirForeground) {
  const auto found = guide_recipes();
  bool ran = false;
  for (const Recipe& recipe : recipes()) {
    if (const auto tool = missing_tool(recipe.tools)) {
      std::printf("[  SKIPPED ] recipe %s: %s is not installed (imagemagick, netpbm)\n",
                  recipe.name, tool->c_str());
      continue;
    }
    for (const char* picture : recipe.pictures) {
      SCOPED_TRACE(testing::Message() << recipe.name << " on " << picture << ":");
      TempDir dir;
      const std::string source = std::string(picture) + ":";
      ASSERT_EQ(run_process("/bin/sh", {"-ec", "convert \"$0\" picture.png", source},
                            {.workdir = dir.path().string()})
                    .status,
                0);
      const ProcessResult ppm = run_process(
          "/bin/sh", {"-ec", "convert picture.png -resize 320x200 -strip -depth 8 ppm:-"},
          {.workdir = dir.path().string()});
      const std::optional<Picture> fitted = decode_ppm(ppm.out);
      ASSERT_TRUE(fitted.has_value());
      const Mask expected = centred_foreground(*fitted, recipe.foreground);

      const Bitmap bmp = run_recipe(found.at(recipe.name), dir);
      ASSERT_NE(bmp, nullptr);
      const Comparison c = compare(bmp.get(), expected);
      ASSERT_GT(c.wanted, 0);
      EXPECT_NEAR(c.set, c.wanted, 0.05 * c.wanted) << "set pixels against foreground pixels";
      EXPECT_LT(c.differing, 0.05 * c.wanted) << "pixels where the two disagree";
      expect_no_notes_from_the_tool(dir);
      ran = true;
    }
  }
  if (!ran) GTEST_SKIP() << "ImageMagick and Netpbm are not installed";
}

TEST(ReadmeRecipes, TheTextRecipeWritesTheWordInTheMiddleOfTheScreen) {
  if (find_on_path("convert").empty()) GTEST_SKIP() << "ImageMagick is not installed";
  if (::access(kFont, R_OK) != 0) GTEST_SKIP() << kFont << " is missing: install fonts-dejavu-core";
  TempDir dir;
  const Bitmap bmp = run_recipe(guide_recipes().at("text"), dir);
  ASSERT_NE(bmp, nullptr);
  long set = 0, sum_x = 0, sum_y = 0;
  int min_x = kWidth, max_x = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (bmp_getpixel(bmp.get(), x, y) == 0) continue;
      ++set;
      sum_x += x;
      sum_y += y;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
    }
  }
  // Bold letters cover a good part of their line, and the word fits the screen.
  EXPECT_GT(set, kWidth * kHeight / 20);
  EXPECT_LT(set, kWidth * kHeight / 3);
  EXPECT_GT(min_x, 0);
  EXPECT_LT(max_x, kWidth - 1);
  ASSERT_GT(set, 0);
  EXPECT_NEAR(static_cast<double>(sum_x) / set, kWidth / 2.0, 15);
  EXPECT_NEAR(static_cast<double>(sum_y) / set, kHeight / 2.0, 15);
  expect_no_notes_from_the_tool(dir);
}

}  // namespace
