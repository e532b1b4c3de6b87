// The animation as an outside reader sees it: ImageMagick composes every
// frame of the GIF (-coalesce), and each must be, pixel for pixel, the screen
// that the renderer draws for that moment, with the time of every frame of
// the animation kept.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bmp16.h"
#include "gif_file.h"
#include "motion_tables.h"
#include "preview_test_support.h"
#include "run_process.h"
#include "temp_dir.h"

using namespace preview_test;

namespace {

// The tables that vortapix makes of a bundled example, always the same ones.
MotionTables example_tables(const std::string& instructions, const TempDir& dir) {
  MotionTables tables;
  const std::string made = dir.file(instructions + ".msc");
  RunOptions options;
  options.workdir = std::string(VORTAPIX_SOURCE_DIR) + "/examples";
  options.env = {{"SOURCE_DATE_EPOCH", "1700000000"}};
  const ProcessResult r = run_process(VORTAPIX_EXE, {instructions, made}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string error;
  EXPECT_TRUE(read_table_file(made.c_str(), tables, error)) << error;
  return tables;
}

// The GIF's frames composed by ImageMagick, and their delays in hundredths.
struct Decoded {
  std::vector<std::string> frames;  // RGB bytes
  std::vector<int> delays;
};

Decoded decode(const std::string& gif, int width, int height, const TempDir& dir) {
  Decoded decoded;
  const std::string rgb = dir.file("frames.rgb");
  const ProcessResult composed =
      run_process("/bin/sh", {"-ec", "convert \"$0\" -coalesce -depth 8 \"rgb:$1\"", gif, rgb});
  EXPECT_EQ(composed.status, 0) << composed.err;
  const ProcessResult timing =
      run_process("/bin/sh", {"-ec", "identify -format '%T\\n' \"$0\"", gif});
  EXPECT_EQ(timing.status, 0) << timing.err;
  std::stringstream delays(timing.out);
  for (int delay = 0; delays >> delay;) decoded.delays.push_back(delay);
  std::ifstream in(rgb, std::ios::binary);
  const std::size_t frame_bytes = static_cast<std::size_t>(width) * height * 3;
  for (std::string frame(frame_bytes, '\0'); in.read(frame.data(), std::streamsize(frame_bytes));) {
    decoded.frames.push_back(frame);
  }
  return decoded;
}

// The renderer's screen of frame `t`, enlarged and in RGB as the GIF shows it.
std::string expected_frame(const MotionTables& tables, int used, const BITMAP16* background,
                           const PreviewSettings& settings, int t) {
  Screen screen = background_screen(background);
  draw_points(tables, used, t, screen, settings.entry_colours);
  const ColourMap colours =
      make_colour_map(settings.background, settings.point, !settings.entry_colours.empty());
  const int width = kScreenWidth * settings.scale;
  std::string rgb;
  rgb.reserve(static_cast<std::size_t>(width) * kScreenHeight * settings.scale * 3);
  std::vector<uint8_t> row(static_cast<std::size_t>(width));
  for (int y = 0; y < kScreenHeight; ++y) {
    scale_row(screen, y, settings.scale, row.data());
    for (int copy = 0; copy < settings.scale; ++copy) {
      for (const uint8_t index : row) {
        const Rgb c = colours[index];
        rgb += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
      }
    }
  }
  return rgb;
}

// Where two frames first differ, as "x,y".
std::string first_difference(const std::string& a, const std::string& b, int width) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t pixel = i / 3;
  return std::to_string(pixel % width) + "," + std::to_string(pixel / width);
}

// Points that all leave the screen within a few frames, some standing still.
std::vector<Entry> leaving() {
  std::vector<Entry> entries;
  for (int k = 0; k < 600; ++k) {
    entries.push_back(point(k % 320, k * 7 % 200, (k % 9 - 4) * 700, (k % 5 - 2) * 900));
  }
  return entries;
}

// Points that never move, spread over the screen.
std::vector<Entry> standing() {
  std::vector<Entry> entries;
  for (int k = 0; k < 300; ++k) entries.push_back(point(k * 37 % 320, k * 11 % 200));
  return entries;
}

// Points sliding slowly across the whole screen, each frame moving a few.
std::vector<Entry> sliding() {
  std::vector<Entry> entries;
  for (int k = 0; k < 2000; ++k) {
    entries.push_back({static_cast<uint16_t>(k % 320 * 128 + k * 37 % 128),
                       static_cast<int16_t>(k % 3 * 40 - 40),
                       static_cast<uint16_t>(k * 13 % 200 * 128 + k * 53 % 128),
                       static_cast<int16_t>(k % 5 * 30 - 60)});
  }
  return entries;
}

// Each entry in the colour of one of many point sets.
EntryColours many_sets(std::size_t entries) {
  EntryColours colours;
  for (std::size_t k = 0; k < entries; ++k) colours.push_back(set_colour_index(k % 12));
  return colours;
}

TEST(GifFrames, DecodeToTheRenderersFramesWithTheirWholeTime) {
  if (find_on_path("convert").empty() || find_on_path("identify").empty()) {
    GTEST_SKIP() << "ImageMagick is not installed";
  }
  const TempDir dir;
  const std::string examples = std::string(VORTAPIX_SOURCE_DIR) + "/examples/";
  const BitmapPtr logo(bmp_load((examples + "logo.bmp").c_str()));
  ASSERT_TRUE(logo);
  const struct {
    const char* name;
    MotionTables tables;
    const BITMAP16* background;
    int frames;
    int delay;
    int scale;
    EntryColours colours{};  // none: every point in the point colour
  } cases[] = {
      {"explode example", example_tables("explode.txt", dir), nullptr, 100, 2, 2},
      {"fountain example", example_tables("fountain.txt", dir), nullptr, 60, 2, 1},
      {"swirl example", example_tables("swirl.txt", dir), nullptr, 60, 3, 1},
      {"every point leaves", tables_of(leaving()), nullptr, 80, 2, 1},
      {"no point moves", tables_of(standing()), nullptr, 50, 4, 2},
      // Viewers stretch shorter delays, so these frames stay frames.
      {"no point moves, delay 1", tables_of(standing()), nullptr, 6, 1, 1},
      {"no point moves, delay 0", tables_of(standing()), nullptr, 4, 0, 1},
      // The delay field holds up to 65535: 30000 + 30000, again, and 30000.
      {"no point moves, long delays", tables_of(standing()), nullptr, 5, 30000, 1},
      {"points crossing a background bitmap", tables_of(sliding()), logo.get(), 40, 2, 3},
      {"points of many sets on a bitmap", tables_of(sliding()), logo.get(), 20, 2, 1,
       many_sets(sliding().size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewSettings settings;
    settings.frames = c.frames;
    settings.delay = c.delay;
    settings.scale = c.scale;
    settings.background = {0x20, 0x30, 0x50};
    settings.entry_colours = c.colours;
    const int used = used_entries(c.tables);
    const std::string gif = dir.file("a.gif");
    FILE* out = std::fopen(gif.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::string error;
    const bool written = write_animation(out, c.tables, used, c.background, settings, error);
    ASSERT_EQ(std::fclose(out), 0);
    ASSERT_TRUE(written) << error;

    const int width = kScreenWidth * c.scale;
    const Decoded decoded = decode(gif, width, kScreenHeight * c.scale, dir);
    ASSERT_EQ(decoded.frames.size(), decoded.delays.size());
    // A GIF frame of n times the delay stands for n frames of the animation.
    int t = 0;
    long total = 0;
    for (std::size_t g = 0; g < decoded.frames.size(); ++g) {
      const int delay = decoded.delays[g];
      total += delay;
      const int shows = c.delay < 2 ? 1 : delay / c.delay;
      ASSERT_TRUE(c.delay < 2 || delay % c.delay == 0) << "frame " << g << " delay " << delay;
      for (int n = 0; n < shows && t < c.frames; ++n, ++t) {
        const std::string expected = expected_frame(c.tables, used, c.background, settings, t);
        ASSERT_TRUE(decoded.frames[g] == expected)
            << "frame " << t << " (GIF frame " << g << ") differs first at "
            << first_difference(decoded.frames[g], expected, width);
      }
    }
    EXPECT_EQ(t, c.frames) << "frames shown";
    EXPECT_EQ(total, long{c.frames} * c.delay) << "hundredths of a second in all";
    if (c.delay < 2) {
      EXPECT_EQ(decoded.frames.size(), static_cast<std::size_t>(c.frames));
    }
  }
}

}  // namespace
