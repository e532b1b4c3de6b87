// One frame as a picture (--frame N): the PNG, the grey PGM, the raw
// FRAME.BIN layout and the ST's bitplanes each show what the animation shows
// at frame N, also where the GIF folded that frame into a run of equal ones.
#include <string>
#include <vector>

#include "preview_run.h"

using namespace preview_test;

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr std::size_t kPixels = 320 * 200;

using PreviewFrame = PreviewRun;

// Points that creep a pixel in 128 frames (so the GIF folds long runs of
// equal frames), fast ones that leave, a still one and one coming on screen.
std::vector<Entry> creeping_entries() {
  return {point(10, 10, 1, 0),       point(100, 50, -1, 1), point(300, 190, 127, 0),
          point(160, 100, 0, 0),     point(5, 195, 0, -3),  point(0, 0, 2000, 1300),
          {65535, -128, 30 * 128, 0}};
}

TEST_F(PreviewFrame, EachFormIsTheAnimationsFrameN) {
  const std::string tables = table(creeping_entries());
  ASSERT_EQ(run({"-n", "400", "-s", "1", tables, path("all.gif")}).status, 0);
  const Animation animation = read_gif(path("all.gif"));
  ASSERT_LT(animation.frames.size(), 400u) << "the GIF folds equal frames";
  const std::vector<Picture> frames = frame_by_frame(animation);
  ASSERT_EQ(frames.size(), 400u);

  for (const int n : {0, 1, 60, 127, 128, 129, 255, 399}) {
    SCOPED_TRACE(n);
    const std::string number = std::to_string(n);
    const ProcessResult png = run({"--frame", number, "-s", "1", tables, path("f.png")});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.out, "7 points in frame " + number + " written to " + path("f.png") + "\n");
    const Picture picture = read_png(path("f.png"));
    ASSERT_EQ(picture.width, 320);
    EXPECT_EQ(picture.pixels, frames[n].pixels);

    ASSERT_EQ(run({"--frame", number, tables, path("f.pgm")}).status, 0);
    ASSERT_EQ(run({"--frame", number, tables, path("FRAME.BIN")}).status, 0);
    ASSERT_EQ(run({"--frame", number, tables, path("f.planar")}).status, 0);
    const std::string pgm = read_file(path("f.pgm"));
    const std::string header = "P5\n320 200\n255\n";
    ASSERT_EQ(pgm.size(), header.size() + kPixels);
    EXPECT_EQ(pgm.substr(0, header.size()), header);
    const std::string raw = read_file(path("FRAME.BIN"));
    ASSERT_EQ(raw.size(), kPixels);
    const std::string planar = read_file(path("f.planar"));
    ASSERT_EQ(planar.size(), kPixels / 2);
    for (std::size_t i = 0; i < kPixels; ++i) {
      const bool lit = frames[n].pixels[i] == kWhite;
      ASSERT_EQ(static_cast<uint8_t>(pgm[header.size() + i]), lit ? 255 : 0) << i;
      ASSERT_EQ(static_cast<uint8_t>(raw[i]), lit ? 15 : 0) << i;
      // Four words a 16 pixels, one a plane, the leftmost pixel in bit 15.
      const std::size_t group = i / 16 * 8;
      for (std::size_t plane = 0; plane < 4; ++plane) {
        const auto word =
            static_cast<unsigned>(static_cast<uint8_t>(planar[group + 2 * plane]) << 8 |
                                  static_cast<uint8_t>(planar[group + 2 * plane + 1]));
        ASSERT_EQ(word >> (15 - i % 16) & 1, lit ? 1u : 0u) << i << ", plane " << plane;
      }
    }
  }
}

TEST_F(PreviewFrame, TheFrameAndItsPictureMustGoTogether) {
  const std::string tables = table(creeping_entries());
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--frame", "3", tables, path("f.gif")},
       "vortapix-preview: --frame writes one frame to a .png, .pgm, .bin or .planar file, not '" +
           path("f.gif") + "'\n"},
      {{tables, path("f.pgm")},
       "vortapix-preview: a .pgm, .bin or .planar file holds one frame: say which with --frame "
       "N\n"},
      {{tables, path("f.planar")},
       "vortapix-preview: a .pgm, .bin or .planar file holds one frame: say which with --frame "
       "N\n"},
      {{tables, path("f.bin")},
       "vortapix-preview: a .pgm, .bin or .planar file holds one frame: say which with --frame "
       "N\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(run({"--frame", "-1", tables, path("f.png")}).status, 2);
  EXPECT_EQ(run({"--frame", "65536", tables, path("f.png")}).status, 2);
}

}  // namespace
