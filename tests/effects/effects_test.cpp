// The reference effects of examples/effects, built and run on a table of
// cases: every frame they draw must be, pixel for pixel, the frame that
// vortapix-preview's GIF shows. The C effect runs natively (built as C99 and
// as C++), the DOS effect in DOSBox, the 68000 effect's frame loop under
// qemu-m68k. The same effects built to wrap their
// 16-bit positions without marking points gone must differ on the cases
// made to wrap, so the comparison can tell a wrong player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bmp16.h"
#include "independent_tables.h"
#include "preview_test_support.h"
#include "run_process.h"
#include "temp_dir.h"

using namespace preview_test;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::size_t kScreenPixels = kWidth * kHeight;

// One frame as lit (1) and unlit (0) pixels, row by row from the top left.
using Frame = std::vector<uint8_t>;

struct Case {
  std::string name;
  std::vector<Entry> entries;
  std::vector<int> frames;
  bool wraps = false;  // a wrapping player draws at least one of them wrong
};

// The bundled example `instructions` run through vortapix with a fixed seed.
std::vector<Entry> example_entries(const std::string& instructions, const TempDir& dir) {
  const std::string table = dir.file(instructions + ".msc");
  const ProcessResult run = run_process(VORTAPIX_EXE, {instructions, table},
                                        {.workdir = std::string(VORTAPIX_SOURCE_DIR) + "/examples",
                                         .env = {{"SOURCE_DATE_EPOCH", "1700000000"}}});
  EXPECT_EQ(run.status, 0) << run.err;
  const Tables tables = decode_tables(read_file(table));
  std::vector<Entry> entries(4000);
  for (std::size_t k = 0; k < entries.size(); ++k)
    entries[k] = {tables.posX[k], tables.delX[k], tables.posY[k], tables.delY[k]};
  return entries;
}

// All 4000 entries anywhere in the 16-bit ranges, with deltas of every size
// from 1 to 32768 in both directions.
std::vector<Entry> random_entries() {
  uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint16_t>(state >> 16);
  };
  std::vector<Entry> entries(4000);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const int shift = static_cast<int>(k % 16);
    entries[k].posX = next();
    entries[k].delX = static_cast<int16_t>(static_cast<int16_t>(next()) >> shift);
    entries[k].posY = next();
    entries[k].delY = static_cast<int16_t>(static_cast<int16_t>(next()) >> shift);
  }
  return entries;
}

// 3999 of the random entries, the last of them in use: a count that is
// not a round number of unrolled steps.
std::vector<Entry> three_thousand_999() {
  std::vector<Entry> entries = random_entries();
  entries.resize(3999);
  entries.back() = point(3, 4, 5, 6);
  return entries;
}

// Points on every edge leaving it by one unit and by the largest deltas,
// corners, starts beyond the screen coming onto it, points a set could not
// place (the top-left pixel with deltas), and an entry that no set filled.
std::vector<Entry> edge_entries() {
  std::vector<Entry> entries;
  for (const int row : {0, 77, 199}) {
    for (const int delta : {-1, -128, -32768}) entries.push_back(point(0, row, delta, 0));
    for (const int delta : {1, 128, 32767}) entries.push_back(point(319, row, delta, 0));
  }
  for (const int column : {0, 200, 319}) {
    for (const int delta : {-1, -32768}) entries.push_back(point(column, 0, 0, delta));
    for (const int delta : {1, 32767}) entries.push_back(point(column, 199, 0, delta));
  }
  entries.push_back(point(0, 0, -32768, -32768));
  entries.push_back(point(319, 199, 32767, 32767));
  entries.push_back({65535, -32768, 100 * 128, 0});  // in at column 255 on frame 1
  entries.push_back({65535, -128, 100 * 128, 0});    // in at the right edge on frame 193
  entries.push_back({160 * 128, 0, 65535, -200});    // in at the bottom on frame 200
  entries.push_back({40959, 1, 25599, 1});           // the last position on the screen
  entries.push_back({});                             // no set filled it: a still point
  entries.push_back({0, -2048, 0, -1280});           // not placed, moving up and left
  entries.push_back({0, 2048, 0, 1280});             // not placed, moving down and right
  return entries;
}

std::vector<Case> all_cases(const TempDir& dir) {
  const std::vector<int> example_frames = {0, 1, 50, 99, 150, 250};
  return {
      {"explode example", example_entries("explode.txt", dir), example_frames, true},
      {"swirl example", example_entries("swirl.txt", dir), example_frames, true},
      {"fountain example", example_entries("fountain.txt", dir), example_frames, true},
      {"all 4000 entries at random", random_entries(), {0, 1, 2, 3, 10, 100, 255}, true},
      {"3999 entries at random", three_thousand_999(), {0, 1, 2, 100, 255}, true},
      {"edges", edge_entries(), {0, 1, 2, 12, 13, 128, 129, 193, 200, 255, 256}, true},
      {"one entry", {point(100, 50, 37, -21)}, {0, 1, 300, 311}},
      {"no entry in use", {}, {0, 5}},
  };
}

Frame lit_pixels(const std::string& bytes, uint8_t unlit) {
  Frame frame(kScreenPixels);
  for (std::size_t i = 0; i < kScreenPixels && i < bytes.size(); ++i) {
    frame[i] = static_cast<uint8_t>(bytes[i]) != unlit;
  }
  return frame;
}

// Writes a case's table file and what vortapix-preview makes of it into
// `folder`: tables.h, tables.inc and the frames of its GIF at scale 1.
std::vector<Frame> preview_frames(const Case& c, const fs::path& folder) {
  fs::create_directories(folder);
  const std::string table = (folder / "table.msc").string();
  write_file(table, table_bytes(c.entries));
  for (const char* include : {"tables.h", "tables.inc", "tables.i"}) {
    const ProcessResult made =
        run_process(VORTAPIX_PREVIEW_EXE, {table, (folder / include).string()});
    EXPECT_EQ(made.status, 0) << made.err;
  }
  const std::string gif = (folder / "preview.gif").string();
  const int frames = *std::max_element(c.frames.begin(), c.frames.end()) + 1;
  const ProcessResult drawn = run_process(
      VORTAPIX_PREVIEW_EXE, {"--scale", "1", "--frames", std::to_string(frames), table, gif});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  const std::vector<Picture> animation = frame_by_frame(read_gif(gif));
  EXPECT_EQ(animation.size(), static_cast<std::size_t>(frames));
  std::vector<Frame> result;
  for (const int f : c.frames) {
    Frame frame(kScreenPixels);
    if (static_cast<std::size_t>(f) < animation.size()) {
      const Picture& picture = animation[static_cast<std::size_t>(f)];
      for (std::size_t i = 0; i < kScreenPixels; ++i)
        frame[i] = picture.pixels[i] == Rgb{255, 255, 255};
    }
    result.push_back(frame);
  }
  return result;
}

// Builds the C effect on tables.h in `folder` with `compiler` and `options`
// and runs it there; the pictures of `frames` it wrote, after their header
// (`magic`, P5 or P6, the size and 255), which must be whole.
std::vector<std::string> c_effect_pictures(const std::vector<int>& frames, const fs::path& folder,
                                           const std::string& compiler,
                                           const std::vector<std::string>& options,
                                           const std::string& magic = "P5") {
  std::vector<std::string> args = options;
  args.insert(args.end(),
              {"-Wall", "-Wextra", "-pedantic", "-Werror", "-O2", "play.c", "-o", "play"});
  fs::copy_file(std::string(VORTAPIX_SOURCE_DIR) + "/examples/effects/c/play.c", folder / "play.c",
                fs::copy_options::overwrite_existing);
  const ProcessResult built = run_process(compiler, args, {.workdir = folder.string()});
  EXPECT_EQ(built.status, 0) << built.err;
  std::vector<std::string> frame_args;
  for (const int f : frames) frame_args.push_back(std::to_string(f));
  const ProcessResult ran =
      run_process((folder / "play").string(), frame_args, {.workdir = folder.string()});
  EXPECT_EQ(ran.status, 0) << ran.err;
  const bool grey = magic == "P5";
  std::vector<std::string> result;
  for (const int f : frames) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%05d.%s", f, grey ? "pgm" : "ppm");
    const std::string picture = read_file((folder / name).string());
    const std::string header = magic + "\n320 200\n255\n";
    EXPECT_EQ(picture.size(), header.size() + kScreenPixels * (grey ? 1 : 3)) << name;
    EXPECT_EQ(picture.substr(0, header.size()), header) << name;
    result.push_back(picture.substr(std::min(header.size(), picture.size())));
    fs::remove(folder / name);
  }
  return result;
}

std::vector<Frame> c_effect_frames(const Case& c, const fs::path& folder,
                                   const std::string& compiler,
                                   const std::vector<std::string>& options) {
  std::vector<Frame> result;
  for (const std::string& picture : c_effect_pictures(c.frames, folder, compiler, options))
    result.push_back(lit_pixels(picture, 0));
  return result;
}

// Whether two frames light the same pixels; else how many differ and where
// the first one is.
::testing::AssertionResult same_pixels(const Frame& expected, const Frame& actual) {
  int differ = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < kScreenPixels; ++i) {
    if (expected[i] != actual[i] && differ++ == 0) first = i;
  }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differ << " pixels differ, the first at column " << first % kWidth << ", row "
         << first / kWidth << " (" << (expected[first] ? "lit" : "unlit") << " in the preview)";
}

// The frames of `actual` that do not light what the preview's do.
int frames_differing(const std::vector<Frame>& preview, const std::vector<Frame>& actual) {
  int differing = 0;
  for (std::size_t i = 0; i < preview.size() && i < actual.size(); ++i) {
    differing += !same_pixels(preview[i], actual[i]);
  }
  return differing;
}

void expect_same_frames(const Case& c, const std::vector<Frame>& preview,
                        const std::vector<Frame>& actual, const char* what) {
  ASSERT_EQ(actual.size(), preview.size());
  for (std::size_t i = 0; i < preview.size(); ++i) {
    EXPECT_TRUE(same_pixels(preview[i], actual[i]))
        << what << ", " << c.name << ", frame " << c.frames[i];
  }
}

TEST(CEffect, DrawsEveryFrameAsThePreviewDoes) {
  TempDir dir;
  const std::vector<Case> cases = all_cases(dir);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / ("case" + std::to_string(i));
    const std::vector<Frame> preview = preview_frames(c, folder);
    expect_same_frames(c, preview, c_effect_frames(c, folder, VORTAPIX_C_COMPILER, {"-std=c99"}),
                       "C99");
    expect_same_frames(
        c, preview, c_effect_frames(c, folder, VORTAPIX_CXX_COMPILER, {"-x", "c++", "-std=c++11"}),
        "C++");
    const int wrong = frames_differing(
        preview, c_effect_frames(c, folder, VORTAPIX_C_COMPILER, {"-std=c99", "-DWRAP_AROUND"}));
    if (c.wraps) {
      EXPECT_GT(wrong, 0) << "the wrapping player passed";
    }
  }
}

// The lit pixels of a 320x200 screen of four interleaved bitplanes, as the
// Atari ST lays out its low resolution: each 16 pixels four big-endian
// words, one a plane, the leftmost pixel in bit 15. A pixel is lit when its
// colour is not 0.
int planar_colour(std::string_view bytes, std::size_t pixel) {
  const std::size_t group = pixel / kWidth * 160 + pixel % kWidth / 16 * 8;
  const int bit = 15 - static_cast<int>(pixel % 16);
  int colour = 0;
  for (std::size_t plane = 0; plane < 4 && group + 2 * plane + 1 < bytes.size(); ++plane) {
    const auto word = static_cast<unsigned>(static_cast<uint8_t>(bytes[group + 2 * plane]) << 8 |
                                            static_cast<uint8_t>(bytes[group + 2 * plane + 1]));
    colour |= static_cast<int>(word >> bit & 1) << plane;
  }
  return colour;
}

Frame planar_lit_pixels(std::string_view bytes) {
  Frame frame(kScreenPixels);
  for (std::size_t i = 0; i < kScreenPixels; ++i) frame[i] = planar_colour(bytes, i) != 0;
  return frame;
}

struct M68kTools {
  std::string as = find_on_path("m68k-linux-gnu-as");
  std::string ld = find_on_path("m68k-linux-gnu-ld");
  std::string qemu = find_on_path("qemu-m68k");
  bool found() const { return !as.empty() && !ld.empty() && !qemu.empty(); }
};

// Assembles `source` of examples/effects/m68k in `folder` as plain 68000
// code (no 68010 or later instruction passes), with `options`; the object
// file's name.
std::string assemble_m68k(const M68kTools& tools, const fs::path& folder, const std::string& source,
                          const std::vector<std::string>& options) {
  for (const char* name : {"frames.s", "linux.s", "st.s"}) {
    fs::copy_file(std::string(VORTAPIX_SOURCE_DIR) + "/examples/effects/m68k/" + name,
                  folder / name, fs::copy_options::overwrite_existing);
  }
  const std::string object = source + ".o";
  std::vector<std::string> args = {"-m68000", "--mri"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-o", object, source});
  const ProcessResult built = run_process(tools.as, args, {.workdir = folder.string()});
  EXPECT_EQ(built.status, 0) << source << ": " << built.err;
  EXPECT_EQ(built.err, "") << source << ": no warnings";
  return object;
}

// The 68000 frame loop on tables.i in `folder`, built as the Linux harness
// and run under qemu-m68k as a plain 68000: the planar screens of `frames`.
std::vector<std::string> m68k_screens(const M68kTools& tools, const std::vector<int>& frames,
                                      const fs::path& folder,
                                      const std::vector<std::string>& options) {
  const std::string object = assemble_m68k(tools, folder, "linux.s", options);
  const ProcessResult linked =
      run_process(tools.ld, {"-o", "play68", object}, {.workdir = folder.string()});
  EXPECT_EQ(linked.status, 0) << linked.err;
  const int count = *std::max_element(frames.begin(), frames.end()) + 1;
  const ProcessResult ran =
      run_process(tools.qemu, {"-cpu", "m68000", "./play68", std::to_string(count)},
                  {.workdir = folder.string()});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out.size(), static_cast<std::size_t>(count) * 32000);
  std::vector<std::string> screens;
  for (const int f : frames) {
    const std::size_t at = std::min(static_cast<std::size_t>(f) * 32000, ran.out.size());
    screens.push_back(ran.out.substr(at, 32000));
  }
  return screens;
}

std::vector<Frame> m68k_frames(const M68kTools& tools, const Case& c, const fs::path& folder,
                               const std::vector<std::string>& options) {
  std::vector<Frame> result;
  for (const std::string& screen : m68k_screens(tools, c.frames, folder, options))
    result.push_back(planar_lit_pixels(screen));
  return result;
}

// Frame `frame` of `table` in `folder` as vortapix-preview writes it with
// --frame to a `.bin` or `.planar` file, `options` first: the bytes an
// effect's screen must equal.
std::string preview_frame_bytes(const fs::path& folder, const std::string& table, int frame,
                                const std::string& extension,
                                const std::vector<std::string>& options = {}) {
  const std::string name = "frame" + std::to_string(frame) + "." + extension;
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--frame", std::to_string(frame), table, name});
  const ProcessResult written =
      run_process(VORTAPIX_PREVIEW_EXE, args, {.workdir = folder.string()});
  EXPECT_EQ(written.status, 0) << written.err;
  return read_file((folder / name).string());
}

TEST(M68kEffect, DrawsEveryFrameAsThePreviewDoesUnderQemu) {
  const M68kTools tools;
  if (!tools.found()) {
    GTEST_SKIP() << "needs binutils-m68k-linux-gnu and qemu-user (scripts/install-deps --tests)";
  }
  TempDir dir;
  const std::vector<Case> cases = all_cases(dir);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / ("case" + std::to_string(i));
    const std::vector<Frame> preview = preview_frames(c, folder);
    const std::vector<std::string> screens = m68k_screens(tools, c.frames, folder, {});
    std::vector<Frame> played;
    for (std::size_t f = 0; f < screens.size(); ++f) {
      played.push_back(planar_lit_pixels(screens[f]));
      EXPECT_TRUE(screens[f] == preview_frame_bytes(folder, "table.msc", c.frames[f], "planar"))
          << c.name << ", frame " << c.frames[f] << ": not the preview's .planar byte for byte";
    }
    expect_same_frames(c, preview, played, "68000 loop");
    const int wrong =
        frames_differing(preview, m68k_frames(tools, c, folder, {"--defsym", "WRAP_AROUND=1"}));
    if (c.wraps) {
      EXPECT_GT(wrong, 0) << "the wrapping player passed";
    }
  }
  // The ST start-up around the same loop is plain 68000 code as well.
  assemble_m68k(tools, dir.path() / "case0", "st.s", {});
}

void save_bitmap(const std::string& name, int (*colour)(int x, int y));

// The ST start-up's bitmap_palette, linked from st.o with a Linux harness
// (tests/effects/st_palette.s) and run under qemu: the 16 words it gives
// Setpalette. From colour tables they are the bitmap's colours, each level
// cut to the ST's three bits; from tables alone the bundled palette.
TEST(M68kEffect, TheStStartUpSetsTheBitmapsPalette) {
  const M68kTools tools;
  if (!tools.found()) {
    GTEST_SKIP() << "needs binutils-m68k-linux-gnu and qemu-user (scripts/install-deps --tests)";
  }
  TempDir dir;
  const fs::path folder = dir.path();
  save_bitmap(dir.file("dots.bmp"), [](int x, int y) { return x == 10 && y == 20 ? 5 : 0; });
  std::string bmp = read_file(dir.file("dots.bmp"));
  const std::string levels = "\x10\x30\x50\x70\x90\xb0\xd0\xf0\x20\x40\x60\x80\xa0\xc0\xe0\xff";
  for (std::size_t c = 0; c < 16; ++c) {  // B, G, R, 0 after the two headers
    bmp.at(54 + 4 * c) = levels[c];
    bmp.at(54 + 4 * c + 1) = levels[(c + 5) % 16];
    bmp.at(54 + 4 * c + 2) = levels[(c + 11) % 16];
  }
  write_file(dir.file("dots.bmp"), bmp);
  write_file(dir.file("effect.txt"), "3 dots.bmp <1;1>\n");
  const ProcessResult made =
      run_process(VORTAPIX_EXE, {"effect.txt", "effect.msc"},
                  {.workdir = folder.string(), .env = {{"SOURCE_DATE_EPOCH", "1700000000"}}});
  ASSERT_EQ(made.status, 0) << made.err;
  const auto st_palette = [&](const std::vector<std::string>& preview_args) {
    std::vector<std::string> args = preview_args;
    args.insert(args.end(), {"effect.msc", "tables.i"});
    const ProcessResult written =
        run_process(VORTAPIX_PREVIEW_EXE, args, {.workdir = folder.string()});
    EXPECT_EQ(written.status, 0) << written.err;
    assemble_m68k(tools, folder, "st.s", {});
    fs::copy_file(std::string(VORTAPIX_SOURCE_DIR) + "/tests/effects/st_palette.s",
                  folder / "st_palette.s", fs::copy_options::overwrite_existing);
    const std::string harness = assemble_m68k(tools, folder, "st_palette.s", {});
    const ProcessResult linked = run_process(tools.ld, {"-o", "st_palette", harness, "st.s.o"},
                                             {.workdir = folder.string()});
    EXPECT_EQ(linked.status, 0) << linked.err;
    const ProcessResult ran =
        run_process(tools.qemu, {"-cpu", "m68000", "./st_palette"}, {.workdir = folder.string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::vector<int> words;
    for (std::size_t i = 0; i + 1 < ran.out.size(); i += 2)
      words.push_back(static_cast<uint8_t>(ran.out[i]) << 8 | static_cast<uint8_t>(ran.out[i + 1]));
    return words;
  };
  std::vector<int> expected;
  for (std::size_t c = 0; c < 16; ++c) {
    const auto level = [&](std::size_t k) { return static_cast<uint8_t>(levels[k % 16]) >> 5; };
    expected.push_back(level(c + 11) << 8 | level(c + 5) << 4 | level(c));
  }
  EXPECT_EQ(st_palette({"--sets", "effect.txt"}), expected) << "the bitmap's palette";
  const std::vector<int> bundled = {0x000, 0x005, 0x050, 0x055, 0x500, 0x505, 0x520, 0x555,
                                    0x222, 0x227, 0x272, 0x277, 0x722, 0x727, 0x772, 0x777};
  EXPECT_EQ(st_palette({}), bundled) << "tables alone";
}

// A DOSBox set up to run without a window, sound or a person, at a fixed
// speed, with `folder` as drive C: and `commands` as its startup, ending it.
// `cpu` is its processor: fast, or counting a cycle an instruction.
std::string dosbox_config(const fs::path& folder, const std::vector<std::string>& commands,
                          const std::string& cpu = "core=dynamic\ncycles=fixed 200000") {
  std::string config =
      "[sdl]\noutput=surface\n"
      "[dosbox]\nmachine=vgaonly\nmemsize=4\n"
      "[cpu]\n" +
      cpu +
      "\n"
      "[mixer]\nnosound=true\n"
      "[speaker]\npcspeaker=false\ntandy=off\n"
      "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\nmididevice=none\n"
      "[autoexec]\nmount c \"" +
      folder.string() + "\"\nc:\n";
  for (const std::string& command : commands) config += command + "\n";
  return config + "exit\n";
}

// Runs DOSBox on `config` in `dir` (its drive and home beneath), under
// timeout as well as the runner's own guard, so that a DOSBox that hangs is
// ended with whatever it started.
ProcessResult run_dosbox(const std::string& dosbox, const fs::path& dir,
                         const std::string& config) {
  fs::create_directories(dir / "home");
  write_file((dir / "dosbox.conf").string(), config);
  return run_process(find_on_path("timeout"),
                     {"240", dosbox, "-conf", (dir / "dosbox.conf").string()},
                     {.workdir = dir.string(),
                      .time = std::chrono::seconds(300),
                      .env = {{"HOME", (dir / "home").string()},
                              {"SDL_VIDEODRIVER", "dummy"},
                              {"SDL_AUDIODRIVER", "dummy"}}});
}

TEST(DosEffect, DrawsEveryFrameAsThePreviewAndTheCEffectDoInDosbox) {
  const std::string nasm = find_on_path("nasm");
  const std::string dosbox = find_on_path("dosbox");
  if (nasm.empty() || dosbox.empty()) {
    GTEST_SKIP() << "needs nasm and dosbox (scripts/install-deps --tests installs them)";
  }
  TempDir dir;
  const fs::path drive = dir.path() / "drive";
  fs::create_directories(drive);
  const std::vector<Case> cases = all_cases(dir);
  // Every case's player and its wrapping twin, each frame a run of PLAY F
  // whose FRAME.BIN is renamed after the player and the frame: one DOSBox
  // start for all of them.
  std::vector<std::vector<Frame>> previews, c_frames;
  std::vector<std::string> commands;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const fs::path folder = dir.path() / ("case" + std::to_string(i));
    previews.push_back(preview_frames(c, folder));
    c_frames.push_back(c_effect_frames(c, folder, VORTAPIX_C_COMPILER, {"-std=c99"}));
    fs::copy_file(std::string(VORTAPIX_SOURCE_DIR) + "/examples/effects/dos/play.asm",
                  folder / "play.asm");
    for (const std::string player : {"P", "W"}) {
      const std::string com = player + std::to_string(i) + ".COM";
      std::vector<std::string> args = {"-f", "bin", "-o", (drive / com).string(), "play.asm"};
      if (player == "W") args.insert(args.begin(), "-DWRAP_AROUND");
      const ProcessResult built = run_process(nasm, args, {.workdir = folder.string()});
      ASSERT_EQ(built.status, 0) << c.name << ": " << built.err;
      for (const int f : c.frames) {
        commands.push_back(player + std::to_string(i) + " " + std::to_string(f));
        commands.push_back(std::string("REN FRAME.BIN ") + player + std::to_string(i) + "F" +
                           std::to_string(f) + ".BIN");
      }
    }
  }
  const ProcessResult ran = run_dosbox(dosbox, dir.path(), dosbox_config(drive, commands));
  ASSERT_EQ(ran.status, 0) << "DOSBox did not end by itself: " << ran.err;

  // DOSBox ends with 0 whatever the program did: the frames tell.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::vector<Frame> played, wrapped;
    for (const int f : c.frames) {
      const std::string suffix = std::to_string(i) + "F" + std::to_string(f) + ".BIN";
      const std::string screen = read_file((drive / ("P" + suffix)).string());
      EXPECT_EQ(screen.size(), kScreenPixels) << "FRAME.BIN of PLAY " << f;
      EXPECT_TRUE(screen == preview_frame_bytes(dir.path() / ("case" + std::to_string(i)),
                                                "table.msc", f, "bin"))
          << "FRAME.BIN of PLAY " << f << ": not the preview's .bin byte for byte";
      played.push_back(lit_pixels(screen, 0));
      wrapped.push_back(lit_pixels(read_file((drive / ("W" + suffix)).string()), 0));
    }
    expect_same_frames(c, previews[i], played, "PLAY.COM against the preview");
    expect_same_frames(c, c_frames[i], played, "PLAY.COM against the C effect");
    if (c.wraps) {
      EXPECT_GT(frames_differing(previews[i], wrapped), 0) << "the wrapping player passed";
    }
  }
}

// 3999 points that stay on the screen, played by PLAY B in DOSBox's normal
// core (a cycle an instruction) at the cycles where they just hold 70
// frames a second: the BIOS ticks the frames take must not reach twice
// their time at 70 frames a second. Not a timing but a guard against a
// change that makes the effect twice as slow; bench/run_dos_effect_bench.sh
// measures it.
TEST(DosEffect, HoldsItsSpeedWithEveryPointOnTheScreen) {
  const std::string nasm = find_on_path("nasm");
  const std::string dosbox = find_on_path("dosbox");
  if (nasm.empty() || dosbox.empty()) {
    GTEST_SKIP() << "needs nasm and dosbox (scripts/install-deps --tests installs them)";
  }
  constexpr int kCycles = 4600;  // 3999 points hold 70 frames a second from about 4570
  constexpr int kFrames = 140;
  TempDir dir;
  uint32_t state = 26;
  const auto next = [&state](int range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<uint32_t>(range));
  };
  std::vector<Entry> entries;
  for (int k = 0; k < 3999; ++k) {
    entries.push_back(point(60 + next(200), 60 + next(80), next(15) - 7, next(15) - 7));
  }
  const fs::path drive = dir.path() / "drive";
  fs::create_directories(drive);
  write_file(dir.file("table.msc"), table_bytes(entries));
  const ProcessResult made = run_process(
      VORTAPIX_PREVIEW_EXE, {dir.file("table.msc"), (dir.path() / "tables.inc").string()});
  ASSERT_EQ(made.status, 0) << made.err;
  fs::copy_file(std::string(VORTAPIX_SOURCE_DIR) + "/examples/effects/dos/play.asm",
                dir.path() / "play.asm");
  const ProcessResult built =
      run_process(nasm, {"-f", "bin", "-o", (drive / "PLAY.COM").string(), "play.asm"},
                  {.workdir = dir.path().string()});
  ASSERT_EQ(built.status, 0) << built.err;
  const ProcessResult ran =
      run_dosbox(dosbox, dir.path(),
                 dosbox_config(drive, {"PLAY B " + std::to_string(kFrames)},
                               "core=normal\ncycles=fixed " + std::to_string(kCycles)));
  ASSERT_EQ(ran.status, 0) << "DOSBox did not end by itself: " << ran.err;
  const std::string ticks = read_file((drive / "TICKS.BIN").string());
  ASSERT_EQ(ticks.size(), 8u) << "PLAY B wrote no TICKS.BIN";
  const auto word = [&ticks](std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<uint8_t>(ticks[at + i]);
    return value;
  };
  const double taken = word(4) - word(0);
  const double at_70 = kFrames / 70.0 * 1193182.0 / 65536.0;  // 18.2 ticks a second
  EXPECT_LT(taken, 2 * at_70) << kFrames << " frames took " << taken << " ticks at " << kCycles
                              << " cycles; at 70 frames a second they take " << at_70;
  EXPECT_GT(taken, 0) << "the ticks did not move";
}

// ---- points in their bitmaps' colours --------------------------------------

// A frame as the colours of its pixels.
using ColourFrame = std::vector<Rgb>;

// Whether two frames show the same colours; else how many pixels differ and
// where the first one is.
::testing::AssertionResult same_colours(const ColourFrame& expected, const ColourFrame& actual) {
  if (expected.size() != actual.size()) return ::testing::AssertionFailure() << "sizes differ";
  int differ = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!(expected[i] == actual[i]) && differ++ == 0) first = i;
  }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " pixels differ, the first at column "
                                       << first % kWidth << ", row " << first / kWidth;
}

// The numbers of the data lines after `label` up to the next blank line,
// label or closing brace: one colour table of an include file.
std::vector<int> table_numbers(const std::string& text, const std::string& label) {
  std::vector<int> numbers;
  std::size_t at = text.find(label);
  if (at == std::string::npos) return numbers;
  at = text.find('\n', at) + 1;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.empty() || line.find(':') != std::string::npos || line.find('}') != std::string::npos)
      break;
    std::string digits;
    for (const char ch : line + ",") {
      if (std::isdigit(static_cast<unsigned char>(ch))) {
        digits += ch;
      } else if (!digits.empty()) {
        numbers.push_back(std::stoi(digits));
        digits.clear();
      }
    }
    at = end + 1;
  }
  return numbers;
}

// A 16-colour bitmap lit where `colour` gives a colour (0 is background).
void save_bitmap(const std::string& name, int (*colour)(int x, int y)) {
  const BitmapPtr bitmap(bmp_create(kWidth, kHeight, 4));
  ASSERT_TRUE(bitmap);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) bmp_putpixel(bitmap.get(), x, y, colour(x, y));
  ASSERT_EQ(bmp_save(bitmap.get(), name.c_str(), 0), 1) << name;
}

// A two-set effect on bitmaps of many colours: the colour tables of the .h,
// .inc and .i files give the bitmap's colour under each entry's start, and
// the C, DOS and 68000 effects draw every point in it, as the preview's GIF
// does with --bitmap-colours. A bitmap that has changed since is refused
// with the set and the entry named.
TEST(ColourTables, TheIncludesHoldTheBitmapColoursAndTheEffectsDrawThem) {
  TempDir dir;
  const fs::path folder = dir.path();
  save_bitmap(dir.file("stripes.bmp"), [](int x, int y) {
    return x >= 40 && x < 280 && y >= 40 && y < 160 ? 1 + x / 16 % 15 : 0;
  });
  save_bitmap(dir.file("ring.bmp"), [](int x, int y) {
    const int d = (x - 160) * (x - 160) + (y - 100) * (y - 100);
    return d > 30 * 30 && d < 60 * 60 ? 1 + (x / 8 + y / 8) % 15 : 0;
  });
  // The ring's file gives colour 1 another shade: the palettes disagree,
  // and the first set's is used.
  std::string ring = read_file(dir.file("ring.bmp"));
  ring.at(54 + 4 * 1) = static_cast<char>(200);  // colour 1's blue, after the two headers
  write_file(dir.file("ring.bmp"), ring);
  write_file(dir.file("effect.txt"), "900 stripes.bmp <x/60;y/80>\n700 ring.bmp <-x/70;-y/50>\n");
  const ProcessResult made =
      run_process(VORTAPIX_EXE, {"effect.txt", "effect.msc"},
                  {.workdir = folder.string(), .env = {{"SOURCE_DATE_EPOCH", "1700000000"}}});
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* include : {"tables.h", "tables.inc", "tables.i"}) {
    const ProcessResult written =
        run_process(VORTAPIX_PREVIEW_EXE, {"--sets", "effect.txt", "effect.msc", include},
                    {.workdir = folder.string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.err.find("the bitmaps' palettes differ: 'ring.bmp' of set 1"),
              std::string::npos)
        << written.err;
  }
  EXPECT_NE(read_file(dir.file("tables.h")).find("0, 0, 0, 0, 0, 168,"), std::string::npos)
      << "the first set's palette";
  const std::string table = read_file(dir.file("effect.msc"));
  const auto word = [&table](std::size_t t, std::size_t k) {
    return static_cast<uint16_t>(static_cast<uint8_t>(table.at(t * 8000 + 2 * k)) |
                                 static_cast<uint8_t>(table.at(t * 8000 + 2 * k + 1)) << 8);
  };
  {
    const BitmapPtr stripes(bmp_load(dir.file("stripes.bmp").c_str()));
    const BitmapPtr ring(bmp_load(dir.file("ring.bmp").c_str()));
    std::vector<int> expected;
    for (std::size_t k = 0; k < 1600; ++k) {
      expected.push_back(
          bmp_getpixel(k < 900 ? stripes.get() : ring.get(), word(0, k) / 128, word(2, k) / 128));
    }
    EXPECT_EQ(table_numbers(read_file(dir.file("tables.h")), "tables_colour["), expected);
    EXPECT_EQ(table_numbers(read_file(dir.file("tables.inc")), "tables_colour:"), expected);
    EXPECT_EQ(table_numbers(read_file(dir.file("tables.i")), "tables_colour:"), expected);
  }

  // The preview's frames in the bitmaps' colours.
  const std::vector<int> frames = {0, 25, 90};
  const ProcessResult drawn = run_process(VORTAPIX_PREVIEW_EXE,
                                          {"--sets", "effect.txt", "--bitmap-colours", "--scale",
                                           "1", "--frames", "91", "effect.msc", "preview.gif"},
                                          {.workdir = folder.string()});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const std::vector<Picture> animation = frame_by_frame(read_gif(dir.file("preview.gif")));
  ASSERT_EQ(animation.size(), 91u);
  const auto palette_frame = [](const std::string& screen, auto colour_of) {
    ColourFrame frame(kScreenPixels);
    for (std::size_t i = 0; i < kScreenPixels; ++i) {
      const int c = colour_of(screen, i);
      frame[i] = c < 0 ? Rgb{0, 0, 0} : palette_colour(c);
    }
    return frame;
  };
  const std::vector<std::string> pictures =
      c_effect_pictures(frames, folder, VORTAPIX_C_COMPILER, {"-std=c99"}, "P6");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const ColourFrame& preview = animation[static_cast<std::size_t>(frames[i])].pixels;
    SCOPED_TRACE("frame " + std::to_string(frames[i]));
    const std::string& ppm = pictures[i];
    ColourFrame c_frame(kScreenPixels);
    for (std::size_t p = 0; p < kScreenPixels && 3 * p + 2 < ppm.size(); ++p) {
      c_frame[p] = {static_cast<uint8_t>(ppm[3 * p]), static_cast<uint8_t>(ppm[3 * p + 1]),
                    static_cast<uint8_t>(ppm[3 * p + 2])};
    }
    EXPECT_TRUE(same_colours(preview, c_frame)) << "the C effect";
  }

  const M68kTools tools;
  if (tools.found()) {
    const std::vector<std::string> screens = m68k_screens(tools, frames, folder, {});
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const ColourFrame st = palette_frame(screens[i], [](const std::string& s, std::size_t p) {
        const int c = planar_colour(s, p);
        return c == 0 ? -1 : c;  // colour 0 is the screen's background
      });
      EXPECT_TRUE(same_colours(animation[static_cast<std::size_t>(frames[i])].pixels, st))
          << "the 68000 loop, frame " << frames[i];
      EXPECT_TRUE(screens[i] == preview_frame_bytes(folder, "effect.msc", frames[i], "planar",
                                                    {"--sets", "effect.txt", "--bitmap-colours"}))
          << "the 68000 loop, frame " << frames[i] << ": not the preview's .planar";
    }
  }

  const std::string nasm = find_on_path("nasm");
  const std::string dosbox = find_on_path("dosbox");
  if (!nasm.empty() && !dosbox.empty()) {
    const fs::path drive = folder / "drive";
    fs::create_directories(drive);
    fs::copy_file(std::string(VORTAPIX_SOURCE_DIR) + "/examples/effects/dos/play.asm",
                  folder / "play.asm");
    const ProcessResult built =
        run_process(nasm, {"-f", "bin", "-o", (drive / "PLAY.COM").string(), "play.asm"},
                    {.workdir = folder.string()});
    ASSERT_EQ(built.status, 0) << built.err;
    std::vector<std::string> commands;
    for (const int f : frames) {
      commands.push_back("PLAY " + std::to_string(f));
      commands.push_back("REN FRAME.BIN F" + std::to_string(f) + ".BIN");
    }
    const ProcessResult ran = run_dosbox(dosbox, folder, dosbox_config(drive, commands));
    ASSERT_EQ(ran.status, 0) << ran.err;
    for (const int f : frames) {
      const std::string screen = read_file((drive / ("F" + std::to_string(f) + ".BIN")).string());
      ASSERT_EQ(screen.size(), kScreenPixels);
      // The bitmaps' colours are VGA colours 16 to 31, the background 0.
      const ColourFrame vga = palette_frame(screen, [](const std::string& s, std::size_t p) {
        const int c = static_cast<uint8_t>(s[p]);
        return c == 0 ? -1 : c - 16;
      });
      EXPECT_TRUE(same_colours(animation[static_cast<std::size_t>(f)].pixels, vga))
          << "PLAY.COM, frame " << f;
      EXPECT_TRUE(screen == preview_frame_bytes(folder, "effect.msc", f, "bin",
                                                {"--sets", "effect.txt", "--bitmap-colours"}))
          << "PLAY.COM, frame " << f << ": not the preview's .bin with --bitmap-colours";
    }
  }

  // The bitmap drawn again without the stripes' left part: the points that
  // started there now stand on background.
  save_bitmap(dir.file("stripes.bmp"), [](int x, int y) {
    return x >= 120 && x < 280 && y >= 40 && y < 160 ? 1 + x / 16 % 15 : 0;
  });
  const ProcessResult refused =
      run_process(VORTAPIX_PREVIEW_EXE, {"--sets", "effect.txt", "effect.msc", "again.h"},
                  {.workdir = folder.string()});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("set 0 (line 1, 'stripes.bmp'), entry "), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("background"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(folder / "again.h"));
}

// 3999 points in two colours on the same 16 pixels, the second set's
// drifting off the first's: where points meet, the later entry's colour
// shows, in the 68000 loop as in the preview.
TEST(M68kEffect, OverlappingPointsKeepThePreviewsOrder) {
  const M68kTools tools;
  if (!tools.found()) {
    GTEST_SKIP() << "needs binutils-m68k-linux-gnu and qemu-user (scripts/install-deps --tests)";
  }
  TempDir dir;
  const fs::path folder = dir.path();
  save_bitmap(dir.file("a.bmp"),
              [](int x, int y) { return x >= 150 && x < 154 && y >= 90 && y < 94 ? 3 : 0; });
  save_bitmap(dir.file("b.bmp"),
              [](int x, int y) { return x >= 150 && x < 154 && y >= 90 && y < 94 ? 12 : 0; });
  write_file(dir.file("effect.txt"), "2000 a.bmp <0;0>\n1999 b.bmp <0.25;0.125>\n");
  const ProcessResult made =
      run_process(VORTAPIX_EXE, {"effect.txt", "effect.msc"},
                  {.workdir = folder.string(), .env = {{"SOURCE_DATE_EPOCH", "1700000000"}}});
  ASSERT_EQ(made.status, 0) << made.err;
  const ProcessResult written =
      run_process(VORTAPIX_PREVIEW_EXE, {"--sets", "effect.txt", "effect.msc", "tables.i"},
                  {.workdir = folder.string()});
  ASSERT_EQ(written.status, 0) << written.err;
  const std::vector<int> frames = {0, 3, 9, 20};
  const ProcessResult drawn = run_process(VORTAPIX_PREVIEW_EXE,
                                          {"--sets", "effect.txt", "--bitmap-colours", "--scale",
                                           "1", "--frames", "21", "effect.msc", "preview.gif"},
                                          {.workdir = folder.string()});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const std::vector<Picture> animation = frame_by_frame(read_gif(dir.file("preview.gif")));
  ASSERT_EQ(animation.size(), 21u);
  const std::vector<std::string> screens = m68k_screens(tools, frames, folder, {});
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ColourFrame st(kScreenPixels);
    std::set<int> shown;
    for (std::size_t p = 0; p < kScreenPixels; ++p) {
      const int c = planar_colour(screens[i], p);
      st[p] = c == 0 ? Rgb{0, 0, 0} : palette_colour(c);
      if (c != 0) shown.insert(c);
    }
    EXPECT_TRUE(same_colours(animation[static_cast<std::size_t>(frames[i])].pixels, st))
        << "frame " << frames[i];
    EXPECT_TRUE(screens[i] == preview_frame_bytes(folder, "effect.msc", frames[i], "planar",
                                                  {"--sets", "effect.txt", "--bitmap-colours"}))
        << "frame " << frames[i] << ": not the preview's .planar";
    // At the start the second set covers the first everywhere; then both show.
    const std::set<int> expected = frames[i] == 0 ? std::set<int>{12} : std::set<int>{3, 12};
    EXPECT_EQ(shown, expected) << "frame " << frames[i];
  }
}

}  // namespace
