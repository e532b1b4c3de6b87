// The studio page's module: the tool's run, and what the page makes of the
// tables, from the preview's own code, so that the page's downloads are the
// files vortapix-preview writes.
//   run [--seed N] infile outfile     the tool, as the vortapix program runs it,
//                                     and the run's result (run_result.h) in
//                                     /run-result.json, whether it worked or not
//   data sets.txt tables.msc          the player's data for the tables, the
//                                     instruction file's sets told apart
//   include sets.txt tables.msc pic   the include file (.h, .inc, .asm, .i) of
//                                     vortapix-preview --sets sets.txt tables.msc pic
//   defaults                          the player's data before the first run
//   player sets.txt tables.msc page   the HTML player of vortapix-preview --sets
//                                     sets.txt tables.msc page
//   palette                           the bitmaps' 16 fixed colours, as JSON
//                                     [[r, g, b], ...], for pictures turned into bitmaps
//   bitmap pixels BPP out.bmp         the 320x200 colour indices of `pixels` (one byte
//                                     each, row 0 first) as a BMP of BPP (1 or 4) bits,
//                                     by the tool's own BMP writer
//   gif-frames sets.txt tables.msc FRAMES DELAY POINT BACKGROUND out
//                                     the frames of the GIF that vortapix-preview --sets
//                                     writes with --frames, --delay, --point-colour and
//                                     --background-colour (RRGGBB), for the page's GIF
//                                     encoder (the layout atop write_gif_frames)
//   names                             the evaluator's functions and constants with
//                                     their meanings, as JSON, for the editor
//   dos-colours sets.txt tables.msc out   the DOS effect's colour tables: the colour
//                                     (0 to 15) of each entry in use, then the
//                                     bitmaps' palette, 16 red, green, blue bytes
//   dos-frame sets.txt tables.msc N out   frame N as the DOS effect draws it with
//                                     those tables: the 64000 bytes of its FRAME.BIN
// The page starts a fresh module for every command, so nothing of one run
// is left for the next.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bitmap_colours.h"
#include "bmp16.h"
#include "evald.h"
#include "gif_frames.h"
#include "html_player.h"
#include "include_files.h"
#include "motion_tables.h"
#include "picture_kinds.h"
#include "point_sets.h"
#include "preview_settings.h"
#include "raw_frame_file.h"
#include "render.h"
#include "run_report.h"
#include "run_result.h"
#include "utils.h"
#include "vortapix.h"

namespace {

bool read_inputs(const char* sets_file, const char* table_file, MotionTables& tables,
                 PointSets& sets) {
  std::string error;
  if (!read_table_file(table_file, tables, error) ||
      !read_point_sets(sets_file, tables, sets, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

int write_data(const char* sets_file, const char* table_file, FILE* out) {
  MotionTables tables;
  PointSets sets;
  if (!read_inputs(sets_file, table_file, tables, sets)) return 1;
  const int used = static_cast<int>(sets.entries());
  PreviewSettings settings;
  settings.entry_colours = entry_colours(sets, used);
  std::fputs(script_json(player_data(tables, used, nullptr, settings, table_file, &sets)).c_str(),
             out);
  return 0;
}

// The run that the run command makes, for its result, which is written as
// the module ends: the tool ends a run that fails by exiting.
struct StudioRun {
  int report_fd = -1;            // the run report, in the module's memory
  const char* infile = nullptr;  // null when the command line names none
  const char* outfile = nullptr;
  bool worked = false;
};
StudioRun studio_run;

constexpr const char* kReportFile = "/run-report";
constexpr const char* kReportsFile = "/run-reports.txt";  // the tool's standard output
constexpr const char* kResultFile = "/run-result.json";

// The whole of a file of the module's memory; empty when there is none.
std::string file_text(const char* name) {
  std::string text;
  FILE* in = std::fopen(name, "rb");
  if (!in) return text;
  char buffer[16384];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, in)) text.append(buffer, got);
  std::fclose(in);
  return text;
}

// The run's result from what the run left: its report, its standard output,
// the sets read, and the tables when it worked.
void write_run_result() {
  try {
    std::fflush(stdout);
    RunResult run;
    std::string report;
    char buffer[16384];
    ssize_t got = 0;
    for (off_t at = 0; (got = ::pread(studio_run.report_fd, buffer, sizeof buffer, at)) > 0;
         at += got)
      report.append(buffer, static_cast<std::size_t>(got));
    ReportReader records(kMaxReportedNoteBytes);
    records.read(report);
    run.messages = records.records();
    run.notes_left_out = records.notes_left_out();
    run.reports = file_text(kReportsFile);
    run.sets = point_set_runs();
    if (studio_run.worked && studio_run.outfile) run.tables = file_text(studio_run.outfile);
    const std::string instructions = studio_run.infile ? file_text(studio_run.infile) : "";
    const std::string json = script_json(run_result_json(run, instructions));
    if (FILE* out = std::fopen(kResultFile, "wb")) {
      std::fwrite(json.data(), 1, json.size(), out);
      std::fclose(out);
    }
  } catch (...) {
    // No result: the page says that the run gave none.
  }
}

// The tool's run, and its result: the run report goes to a file of the
// module's memory, and so does its standard output, and the result is
// written from them as the module ends, however the run ended.
int run_and_describe(int argc, char** argv) {
  studio_run.report_fd = ::open(kReportFile, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (studio_run.report_fd < 3 ||
      ::setenv(kReportFdVariable, std::to_string(studio_run.report_fd).c_str(), 1) != 0 ||
      !std::freopen(kReportsFile, "w", stdout) || std::atexit(write_run_result) != 0)
    return 1;
  if (argc >= 3) {
    studio_run.infile = argv[argc - 2];
    studio_run.outfile = argv[argc - 1];
  }
  const int status = run_vortapix_program(argc, argv);
  studio_run.worked = status == 0;
  return status;
}

int write_include(const char* sets_file, const char* table_file, const char* picture) {
  MotionTables tables;
  PointSets sets;
  if (!read_inputs(sets_file, table_file, tables, sets)) return 1;
  const int used = static_cast<int>(sets.entries());
  // The colour tables, as vortapix-preview --sets writes them: left out
  // when a set's bitmap does not load.
  std::optional<BitmapColours> read_colours;
  std::string said;
  const bool usable = read_colours_for(sets, tables, used, picture, false, read_colours, said);
  if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
  if (!usable) return 1;
  const BitmapColours* colours = read_colours ? &*read_colours : nullptr;
  // The kind of include file by its name, as vortapix-preview chooses it.
  const std::string_view name(picture);
  const std::optional<PictureKind> kind = picture_kind(name);
  if (!is_include_kind(kind)) {
    std::fputs("studio: not an include file's name\n", stderr);
    return 2;
  }
  FILE* out = std::fopen(picture, "wb");
  if (!out) return 1;
  write_include_file(out, *kind, tables, used, name, table_file, &sets, colours);
  return std::fclose(out) == 0 ? 0 : 1;
}

// The tables, their sets and the colour tables that the DOS effect draws
// with, as vortapix-preview --sets reads them; `used` the entries in use.
// Without the colour tables (a set's bitmap does not load) the effect
// cannot be played as the preview draws it.
bool read_dos_inputs(const char* sets_file, const char* table_file, MotionTables& tables, int& used,
                     BitmapColours& colours) {
  PointSets sets;
  if (!read_inputs(sets_file, table_file, tables, sets)) return false;
  used = static_cast<int>(sets.entries());
  std::optional<BitmapColours> read_colours;
  std::string said;
  const bool usable = read_colours_for(sets, tables, used, "", true, read_colours, said);
  if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
  if (!usable) return false;
  colours = std::move(*read_colours);
  return true;
}

bool write_bytes(const char* name, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(name, "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

int write_dos_colours(const char* sets_file, const char* table_file, const char* out_file) {
  MotionTables tables;
  int used = 0;
  BitmapColours colours;
  if (!read_dos_inputs(sets_file, table_file, tables, used, colours)) return 1;
  std::vector<uint8_t> bytes = colours.entry;
  for (const Rgb colour : colours.palette)
    bytes.insert(bytes.end(), {colour.r, colour.g, colour.b});
  return write_bytes(out_file, bytes) ? 0 : 1;
}

// Frame N as the DOS effect draws it, by the writer of vortapix-preview
// --sets sets.txt --bitmap-colours --frame N tables.msc frame.bin.
int write_dos_frame(const char* sets_file, const char* table_file, std::string_view frame_text,
                    const char* out_file) {
  int frame = -1;
  const char* end = frame_text.data() + frame_text.size();
  const auto [stop, failure] = std::from_chars(frame_text.data(), end, frame);
  if (failure != std::errc() || stop != end || frame < 0 || frame > 65535) {
    std::fputs("studio: the frame is a number from 0 to 65535\n", stderr);
    return 2;
  }
  MotionTables tables;
  int used = 0;
  BitmapColours colours;
  if (!read_dos_inputs(sets_file, table_file, tables, used, colours)) return 1;
  FILE* out = std::fopen(out_file, "wb");
  if (!out) return 1;
  write_frame_raw(out, tables, used, nullptr, colours.entry, frame);
  const bool written = std::ferror(out) == 0;
  return std::fclose(out) == 0 && written ? 0 : 1;
}

int write_player_page(const char* sets_file, const char* table_file, const char* page) {
  MotionTables tables;
  PointSets sets;
  if (!read_inputs(sets_file, table_file, tables, sets)) return 1;
  const int used = static_cast<int>(sets.entries());
  PreviewSettings settings;
  settings.entry_colours = entry_colours(sets, used);
  FILE* out = std::fopen(page, "wb");
  if (!out) return 1;
  write_player(out, tables, used, nullptr, settings, table_file, &sets);
  return std::fclose(out) == 0 ? 0 : 1;
}

int write_palette() {
  Json colours = Json::array();
  for (const BMP_COLOUR& c : bmp_palette) colours.push_back({c.red, c.green, c.blue});
  std::fputs(script_json(colours).c_str(), stdout);
  return 0;
}

int write_bitmap(const char* pixels_file, std::string_view depth, const char* out_file) {
  const int bpp = depth == "1" ? 1 : depth == "4" ? 4 : 0;
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  FILE* in = std::fopen(pixels_file, "rb");
  const bool read = in && std::fread(pixels.data(), 1, pixels.size(), in) == pixels.size() &&
                    std::fgetc(in) == EOF;
  if (in) std::fclose(in);
  const int top = bpp == 1 ? 1 : 15;
  if (bpp == 0 || !read ||
      std::any_of(pixels.begin(), pixels.end(), [&](uint8_t p) { return p > top; })) {
    std::fputs("studio: bitmap takes 64000 colour indices of 1 or 4 bits\n", stderr);
    return 2;
  }
  const BitmapPtr bitmap(bmp_create(kScreenWidth, kScreenHeight, bpp));
  if (!bitmap) return 1;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      bmp_putpixel(bitmap.get(), x, y, pixels[static_cast<std::size_t>(y) * kScreenWidth + x]);
  return bmp_save(bitmap.get(), out_file, 0) ? 0 : 1;
}

// ---- the GIF of the page's exports --------------------------------------

// The preview's settings of a picture, from the command line: the numbers
// of frames and the delay, as vortapix-preview takes them, and the colours
// as RRGGBB.
struct PictureArguments {
  std::string_view frames = "100";
  std::string_view delay = "2";
  std::string_view point = "ffffff";
  std::string_view background = "000000";
};

bool read_whole_number(std::string_view text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  return failure == std::errc() && stop == end && value >= low && value <= high;
}

// The settings of `given` for the sets' points, else a message.
bool picture_settings(const PictureArguments& given, const PointSets& sets, int used,
                      PreviewSettings& settings) {
  const std::optional<Rgb> point = parse_colour(given.point);
  const std::optional<Rgb> background = parse_colour(given.background);
  if (!read_whole_number(given.frames, 1, 100000, settings.frames) ||
      !read_whole_number(given.delay, 0, kMaxGifDelay, settings.delay) || !point || !background) {
    std::fputs("studio: frames 1 to 100000, a delay 0 to 65535, colours RRGGBB\n", stderr);
    return false;
  }
  settings.point = *point;
  settings.background = *background;
  settings.entry_colours = entry_colours(sets, used);
  return true;
}

void put_u16(std::vector<uint8_t>& bytes, int value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xff));
  bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

// The GIF's frames as the preview's writer plans and lays them out, for an
// encoder of the page to write (each frame drawn over the one before, the
// screen enlarged as the page chooses):
//   the GIF's colour map: kGifColourMapSize red, green, blue bytes
//   the number of frames, 16 bits little-endian, then for each frame
//     its delay in hundredths of a second (16 bits)
//     1 and its transparent colour index, or 0 and 0 (a byte each)
//     the rectangle it stores, in screen pixels: left, top, right, bottom
//       (16 bits each; right and bottom exclusive)
//     the rectangle's pixels, row by row, each the colour index to store:
//       the transparent one where the frame before shows the pixel already
int write_gif_frames(const char* sets_file, const char* table_file, const PictureArguments& given,
                     const char* out_file) {
  MotionTables tables;
  PointSets sets;
  if (!read_inputs(sets_file, table_file, tables, sets)) return 1;
  const int used = static_cast<int>(sets.entries());
  PreviewSettings settings;
  if (!picture_settings(given, sets, used, settings)) return 2;
  const Screen base = background_screen(nullptr);
  const DrawAnimationFrame draw = [&](int t, Screen& frame) {
    frame.pixels = base.pixels;
    draw_points(tables, used, t, frame, settings.entry_colours);
  };
  const GifPlan plan = plan_gif_frames(draw, settings.frames, settings.delay);

  std::vector<uint8_t> bytes;
  const ColourMap colours = picture_colours(settings);
  for (int i = 0; i < kGifColourMapSize; ++i)
    bytes.insert(bytes.end(), {colours[i].r, colours[i].g, colours[i].b});
  put_u16(bytes, static_cast<int>(plan.frames.size()));
  Screen shown;
  Screen screen;
  for (std::size_t k = 0; k < plan.frames.size(); ++k) {
    draw(plan.frames[k].frame, screen);
    const FrameLayout layout = frame_layout(k == 0 ? nullptr : &shown, screen);
    const ScreenArea& area = layout.area;
    const bool transparent = layout.transparent != kNoTransparentColour;
    put_u16(bytes, plan.frames[k].delay);
    bytes.push_back(transparent ? 1 : 0);
    bytes.push_back(static_cast<uint8_t>(transparent ? layout.transparent : 0));
    for (const int edge : {area.left, area.top, area.right, area.bottom}) put_u16(bytes, edge);
    for (int y = area.top; y < area.bottom; ++y) {
      const uint8_t* is = screen_row(screen, y);
      const uint8_t* was = screen_row(shown, y);
      for (int x = area.left; x < area.right; ++x) {
        const bool unchanged = transparent && was[x] == is[x];
        bytes.push_back(unchanged ? static_cast<uint8_t>(layout.transparent) : is[x]);
      }
    }
    std::swap(shown, screen);
  }
  return write_bytes(out_file, bytes) ? 0 : 1;
}

// [{"name":"sin","kind":"function","args":1,"meaning":"..."}, ...], from the
// evaluator's own tables.
int write_names() {
  Json names = Json::array();
  for (const FUNCTION& f : BuiltinFunctions())
    names.push_back(
        {{"name", f.name}, {"kind", "function"}, {"args", f.args}, {"meaning", f.meaning}});
  for (const CONSTANT& c : BuiltinConstants())
    names.push_back({{"name", c.name}, {"kind", "constant"}, {"args", 0}, {"meaning", c.meaning}});
  std::fputs(script_json(names).c_str(), stdout);
  return 0;
}

int write_defaults() {
  const MotionTables tables{};
  std::fputs(script_json(player_data(tables, 0, nullptr, PreviewSettings{}, "", nullptr)).c_str(),
             stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "run") return run_and_describe(argc - 1, argv + 1);
  if (command == "data" && argc == 4) return write_data(argv[2], argv[3], stdout);
  if (command == "defaults") return write_defaults();
  if (command == "names") return write_names();
  if (command == "palette") return write_palette();
  if (command == "bitmap" && argc == 5) return write_bitmap(argv[2], argv[3], argv[4]);
  if (command == "player" && argc == 5) return write_player_page(argv[2], argv[3], argv[4]);
  if (command == "gif-frames" && argc == 9)
    return write_gif_frames(argv[2], argv[3], {argv[4], argv[5], argv[6], argv[7]}, argv[8]);
  if (command == "include" && argc == 5) return write_include(argv[2], argv[3], argv[4]);
  if (command == "dos-colours" && argc == 5) return write_dos_colours(argv[2], argv[3], argv[4]);
  if (command == "dos-frame" && argc == 6)
    return write_dos_frame(argv[2], argv[3], argv[4], argv[5]);
  std::fputs("studio: unknown command\n", stderr);
  return 2;
}
