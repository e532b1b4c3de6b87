// The run: command line, instruction file, then for each point set in file
// order its bitmap, its points and their motions, and last the output file.
// Every failure ends the run through quit before the output file is touched.
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_identity.h"
#include "random_draws.h"
#include "run_report.h"
#include "safe_output.h"
#include "standard_output.h"
#include "utils.h"
#include "vortapix.h"

namespace {

constexpr const char* kUsage = "VORTAPIX.EXE USAGE:\nVORTAPIX.EXE <infile> <outfile>";

// What --help adds after the usage.
constexpr const char* kHelp =
    "\n\n"
    "Places the points that each line of <infile> asks for on the set pixels of\n"
    "its bitmap and writes their start positions and motions to <outfile>, four\n"
    "tables of 4000 entries in 32000 bytes. A line of <infile> reads\n"
    "    <count> <bitmap.bmp> <X(x,y);Y(x,y)>\n"
    "\n"
    "Options, given before <infile>:\n"
    "  --seed N    place the points as the run with SOURCE_DATE_EPOCH=N does\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "See man vortapix, and the README for the instruction file and bitmaps.\n";

// The usage with the options, shown after a command line that is not one.
constexpr const char* kShortUsage =
    "Usage: vortapix [--seed N] <infile> <outfile>\n"
    "       vortapix --help | -h | --version";

bool looks_like_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// What is wrong with a command line that is neither two names, nor --seed N
// and two names, nor an option alone: the line after "Incorrect number of
// arguments".
std::string command_line_fault(int argc, char** argv) {
  const std::string_view first = argv[1];
  const bool seed = first == "--seed";
  if (first.starts_with("--seed="))
    return "--seed takes its number as the next argument: --seed " + std::string(first.substr(7)) +
           " <infile> <outfile>";
  if (seed && argc < 5) {
    if (argc == 2) return "--seed needs a number, then <infile> and <outfile>";
    if (argc == 3)
      return "--seed " + std::string(argv[2]) + " needs <infile> and <outfile> after it";
    return "the output file name is missing after " + std::string(argv[argc - 1]);
  }
  if (first == "--help" || first == "-h" || first == "--version")
    return std::string(first) + " is given alone, without names";
  if (!seed && looks_like_option(first)) return "unknown option " + std::string(first);
  const int names = argc - 1 - (seed ? 2 : 0);
  if (names == 1) return "the output file name is missing after " + std::string(first);
  return std::to_string(names) + " names where two are read: <infile> <outfile>";
}

// The file that each walked set's bitmap name led to, for the check that the
// output replaces none of the run's inputs. Found by name, never by opening
// the bitmap again.
std::array<std::optional<FileIdentity>, kMaxPointSets> set_bitmaps;

// A word that a shell reads as it stands: the name alone when it holds only
// harmless characters, else in single quotes.
std::string shell_word(const char* name) {
  const std::string_view text(name);
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789._/-+,") == std::string_view::npos)
    return std::string(text);
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The set's bitmap, or the end of the run with a message that says which
// file of which line could not be used, and why. The loader's own reason is
// used: opening the name again to guess would block on a FIFO. A picture of
// the wrong depth or compression gets the command that makes a readable one.
BitmapPtr load_set_bitmap(const PointSet& set, const ReportPlace& at) {
  const int64_t line = at.line;
  BitmapPtr bmp(bmp_load(set.filename));
  if (bmp) return bmp;
  const char* reason = bmp_load_reason();
  if (const char* action = bmp_load_action())
    quit_at_line(at, "Could not %s bitmap %s of the point set in line %" PRId64 ": %s", action,
                 set.filename, line, reason);
  const std::string_view why(reason);
  const bool picture = bmp_load_error() == BMP_NOT_BMP && why.find(" picture, ") != why.npos;
  if (bmp_load_error() == BMP_DEPTH || bmp_load_error() == BMP_COMPRESSED || picture) {
    const std::string size = screen_size_text();
    // Of an animated GIF the first frame, or convert writes one file per frame.
    const bool gif = why.find("GIF") != why.npos;
    const std::string source = shell_word((std::string(set.filename) + (gif ? "[0]" : "")).c_str());
    quit_at_line(
        at,
        "Bitmap %s of the point set in line %" PRId64
        " %s\nA readable one (see \"From a picture to a bitmap\" in the README; add -negate "
        "before -threshold for a light background): convert %s -background black -alpha remove "
        "-resize %s -gravity center -extent %s -colorspace Gray -threshold 50%% "
        "-type Bilevel -compress none BMP3:points.bmp",
        set.filename, line, reason, source.c_str(), size.c_str(), size.c_str());
  }
  quit_at_line(at, "Bitmap %s of the point set in line %" PRId64 " %s", set.filename, line, reason);
}

// Placement reads the screen's pixels: a larger bitmap is cut to its
// top-left part, and a smaller one leaves set positions all around it.
void note_bitmap_size(const PointSet& set, const ReportPlace& at, uint32_t width, uint32_t height) {
  const int64_t line = at.line;
  const bool cut = width > kScreenWidth || height > kScreenHeight;
  const bool short_of_screen = width < kScreenWidth || height < kScreenHeight;
  if (!cut && !short_of_screen) return;
  note_at_line(at,
               "bitmap %s of the point set in line %" PRId64 " is %" PRIu32 "x%" PRIu32
               ", not %dx%d: %s%s%s",
               set.filename, line, width, height, kScreenWidth, kScreenHeight,
               cut ? ("only its top-left " + screen_size_text() + " is read").c_str() : "",
               cut && short_of_screen ? ", and " : "",
               short_of_screen ? "every screen position outside it counts as set" : "");
}

const char* plural(uint64_t n) { return n == 1 ? "" : "s"; }

// The entries that got no pixel keep the top-left position: a screen full of
// points there is rarely what the set asked for.
// A file that shows index 0 as white was drawn as black on white, most
// likely, where placement takes index 0 for background whatever its colour.
void note_missing_points(const PointSet& set, const ReportPlace& at, uint32_t pcnt,
                         bool white_at_0) {
  const int64_t line = at.line;
  const auto asked = static_cast<uint32_t>(set.points);
  if (asked <= pcnt) return;
  note_at_line(
      at,
      "the point set in line %" PRId64 " asks for %" PRIu32 " point%s, but bitmap %s has %" PRIu32
      " set pixel%s: %" PRIu32 " of the points stay%s at the top-left pixel%s",
      line, asked, plural(asked), set.filename, pcnt, plural(pcnt), asked - pcnt,
      asked - pcnt == 1 ? "s" : "",
      white_at_0 ? "; its palette shows index 0 as white, and index 0 is background whatever "
                   "its colour (see \"From a picture to a bitmap\" in the README)"
                 : "");
}

// Whether the palette of the bitmap just loaded shows index 0 as white (or
// near it).
bool white_at_index_0() {
  constexpr uint8_t kLight = 192;
  BMP_COLOUR colour{};
  return bmp_load_colour(0, &colour) && colour.red >= kLight && colour.green >= kLight &&
         colour.blue >= kLight;
}

// The share of the screen above which one colour index covering it is taken
// for a background that was meant to be index 0 (a white page, a forgotten
// -negate). The README's recipes on ImageMagick's sample pictures give at most
// 47% to one index, the bundled examples under 5%.
constexpr uint32_t kBackgroundPercent = 60;

struct ColourShare {
  unsigned index = 0;
  uint32_t pixels = 0;
};

// The set pixels of one row of a 1-bit bitmap among its first `width`
// pixels, counted eight bytes at a time.
uint32_t set_bits(const uint8_t* row, uint32_t width) {
  const uint32_t whole_bytes = width / 8;
  uint32_t count = 0;
  uint32_t b = 0;
  for (; b + 8 <= whole_bytes; b += 8) {
    uint64_t word;
    std::memcpy(&word, row + b, sizeof word);
    count += static_cast<uint32_t>(std::popcount(word));
  }
  for (; b < whole_bytes; ++b) count += static_cast<uint32_t>(std::popcount(row[b]));
  if (const uint32_t rest = width % 8)
    count += static_cast<uint32_t>(std::popcount(static_cast<uint8_t>(row[b] >> (8 - rest))));
  return count;
}

// The bytes of one row of a 4-bit bitmap that lie wholly among its first
// `width` pixels, counted by value into `bytes`: each byte stands for two
// pixels. An odd width leaves the high half of one more byte, counted into
// `pixels`.
void count_row_bytes(const uint8_t* row, uint32_t width, std::array<uint32_t, 256>& bytes,
                     std::array<uint32_t, 16>& pixels) {
  const uint32_t whole_bytes = width / 2;
  for (uint32_t b = 0; b < whole_bytes; ++b) ++bytes[row[b]];
  if (width % 2) ++pixels[row[whole_bytes] >> 4];
}

// The colour index other than 0 that covers the most of the screen's part of
// the bitmap, and on how many pixels.
ColourShare widest_colour(const BITMAP16& bmp) {
  std::array<uint32_t, 16> pixels{};
  const uint32_t width = std::min<uint32_t>(bmp.width, kScreenWidth);
  const uint32_t height = std::min<uint32_t>(bmp.height, kScreenHeight);
  if (bmp.bpp == 1) {
    for (uint32_t y = 0; y < height; ++y) pixels[1] += set_bits(bmp.lines[y], width);
  } else {
    std::array<uint32_t, 256> bytes{};
    for (uint32_t y = 0; y < height; ++y) count_row_bytes(bmp.lines[y], width, bytes, pixels);
    for (unsigned v = 0; v < bytes.size(); ++v) {
      pixels[v >> 4] += bytes[v];
      pixels[v & 15] += bytes[v];
    }
  }
  ColourShare widest;
  for (unsigned i = 1; i < pixels.size(); ++i)
    if (pixels[i] > widest.pixels) widest = {i, pixels[i]};
  return widest;
}

void note_background_colour(const PointSet& set, const ReportPlace& at, const ColourShare& widest) {
  const int64_t line = at.line;
  if (uint64_t{widest.pixels} * 100 < uint64_t{kBackgroundPercent} * kScreenPixels) return;
  note_at_line(
      at,
      "bitmap %s of the point set in line %" PRId64 " has colour index %u on %" PRIu32
      "%% of the screen: only index 0 is background, so all of it gets points (see \"From a "
      "picture to a bitmap\" in the README)",
      set.filename, line, widest.index,
      static_cast<uint32_t>(uint64_t{widest.pixels} * 100 / kScreenPixels));
}

// What a run keeps of each bitmap it has loaded: what the notes say of it and
// the screen's set pixels that placement draws from. Sets that name the same
// file (by any name) share it, so each bitmap is loaded and scanned once per
// run; the sets' notes, reports and draws are those of a fresh load.
struct ScannedBitmap {
  std::optional<FileIdentity> file;
  uint32_t width = 0;  // the pixels themselves are not kept
  uint32_t height = 0;
  bool white_at_0 = false;
  ColourShare widest;
  std::unique_ptr<ScreenMarks> marks;
};
using ScannedBitmaps = std::vector<std::unique_ptr<ScannedBitmap>>;

// One colour covers at least kBackgroundPercent of the screen only where the
// set pixels do, so the colours are counted only then.
ColourShare widest_colour_if_background(const BITMAP16& bmp, const ScreenMarks& marks) {
  if (uint64_t{marks.count} * 100 < uint64_t{kBackgroundPercent} * kScreenPixels) return {};
  return widest_colour(bmp);
}

// The bitmap of set r as an earlier set loaded it, or loaded and scanned now.
const ScannedBitmap& scanned_bitmap(int r, const ReportPlace& at, ScannedBitmaps& scanned) {
  const std::optional<FileIdentity>& file = set_bitmaps[r];
  if (file) {
    for (const auto& bitmap : scanned)
      if (bitmap->file == file) return *bitmap;
  }
  const BitmapPtr bmp = load_set_bitmap(pointsets[r], at);
  auto loaded = std::make_unique<ScannedBitmap>();
  loaded->file = file;
  loaded->width = bmp->width;
  loaded->height = bmp->height;
  loaded->white_at_0 = white_at_index_0();
  loaded->marks = allocate_marks();
  mark_screen(bmp.get(), *loaded->marks);
  loaded->widest = widest_colour_if_background(*bmp, *loaded->marks);
  scanned.push_back(std::move(loaded));
  return *scanned.back();
}

// Set r's points placed on its bitmap, with the notes on the bitmap.
void place_set(int r, int32_t first, ScannedBitmaps& scanned) {
  const PointSet& ps = pointsets[r];
  const ReportPlace bitmap_at{pointset_lines[r], pointset_columns[r].bitmap};
  set_bitmaps[r] = identity_of(ps.filename);
  const ScannedBitmap& bitmap = scanned_bitmap(r, bitmap_at, scanned);
  note_bitmap_size(ps, bitmap_at, bitmap.width, bitmap.height);
  note_background_colour(ps, bitmap_at, bitmap.widest);
  const uint32_t pcnt =
      place_points(*bitmap.marks, static_cast<uint32_t>(first), static_cast<uint32_t>(ps.points));
  note_missing_points(ps, bitmap_at, pcnt, bitmap.white_at_0);
}

// Returns the number of point sets walked.
int walk_point_sets() {
  int32_t pi = 0;  // the running total: first entry of the next set's run
  ScannedBitmaps scanned;
  int r = 0;
  for (; r < kMaxPointSets && !ends_set_list(pointsets[r]); ++r) {
    const PointSet& ps = pointsets[r];
    if (const int64_t asked = int64_t{pi} + ps.points; asked > kMaxPoints)
      quit_at_line({pointset_lines[r], pointset_columns[r].count},
                   "Points limit exceeded!\nLine %" PRId64
                   ": the point sets up to this line ask for %" PRId64
                   " points, where at most %d fit",
                   pointset_lines[r], asked, kMaxPoints);
    place_set(r, pi, scanned);
    motion_origin = {pointset_lines[r], ps.filename, pointset_columns[r]};
    import_motions(ps.Xcomponent, ps.Ycomponent, pi, ps.points);
    pi += ps.points;
  }
  return r;
}

// The seed that `text` gives (parse_seed_seconds), or the end of the run.
// `source` names where it came from.
int64_t parse_seed(const char* text, const char* source) {
  const std::optional<int64_t> seconds = parse_seed_seconds(text);
  if (!seconds) quit("%s is not a whole number of seconds: \"%s\"", source, text);
  return *seconds;
}

// --seed, and else SOURCE_DATE_EPOCH (the reproducible-builds convention),
// stand in for the clock, so that a run can be made again with the same points.
int64_t seed_time(const char* seed_option) {
  if (seed_option) return parse_seed(seed_option, "--seed");
  const char* epoch = std::getenv(kSeedVariable);
  if (!epoch) return std::time(nullptr);
  return parse_seed(epoch, kSeedVariable);
}

// A run whose instruction file has no point set would replace the output by
// empty tables. When that output holds something else (neither a table file
// nor empty), the two names were most likely given the wrong way round.
void check_arguments_not_swapped(const char* infile, const char* outfile) {
  struct stat st {};
  // An open descriptor's name (/dev/stdout) is continued, never replaced.
  if (named_descriptor(outfile) || ::stat(outfile, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size == 0 || size == kTableFileSize) return;
  quit(
      "%s has no point set and %s is not a table file: the arguments look swapped, the "
      "instruction file comes first (vortapix <infile> <outfile>); nothing is written",
      infile, outfile);
}

// The run's input that the descriptor `fd` writes into, when it is a
// regular file that is one: 0 for the instruction file, r + 1 for the
// bitmap of set r. Only a regular file is changed by what is written to it.
std::optional<std::size_t> input_written_by(int fd, const char* infile) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The inputs are the instruction file, then the sets' bitmaps in order.
  std::vector<std::optional<FileIdentity>> inputs{identity_of(infile)};
  for (int r = 0; r < kMaxPointSets && !ends_set_list(pointsets[r]); ++r)
    inputs.push_back(identity_of(pointsets[r].filename));
  return replaced_input(FileIdentity{st.st_dev, st.st_ino}, inputs);
}

// Reports written into one of the run's inputs would change it before the
// run could refuse anything, so such a standard output ends the run first.
void check_standard_output_is_no_input(const char* infile) {
  const std::optional<std::size_t> replaced = input_written_by(STDOUT_FILENO, infile);
  if (!replaced) return;
  if (*replaced == 0) quit("Standard output is the instruction file %s", infile);
  const std::size_t r = *replaced - 1;
  quit_at_line(pointset_lines[r],
               "Standard output is the bitmap %s of the point set in line %" PRId64,
               pointsets[r].filename, pointset_lines[r]);
}

// So would records of the run report: such a descriptor ends the run, before
// any note is written, and gets no record of it.
void check_report_is_no_input(const char* infile) {
  const int fd = report_descriptor();
  if (fd < 0) return;
  const std::optional<std::size_t> replaced = input_written_by(fd, infile);
  if (!replaced) return;
  end_report();
  if (*replaced == 0)
    quit("The run report's descriptor %d (%s) is the instruction file %s", fd, kReportFdVariable,
         infile);
  const std::size_t r = *replaced - 1;
  quit_at_line(pointset_lines[r],
               "The run report's descriptor %d (%s) is the bitmap %s of the point set in line "
               "%" PRId64,
               fd, kReportFdVariable, pointsets[r].filename, pointset_lines[r]);
}

// The output must not replace the instruction file or a set's bitmap, under
// whatever name it is reached (a link, a hard link, another spelling).
// The inputs are the instruction file, then the walked sets' bitmaps in order.
void check_output_is_no_input(const char* infile, const char* outfile) {
  std::vector<std::optional<FileIdentity>> inputs{identity_of(infile)};
  for (int r = 0; r < kMaxPointSets && !ends_set_list(pointsets[r]); ++r)
    inputs.push_back(set_bitmaps[r]);
  const std::optional<std::size_t> replaced = replaced_input(outfile, inputs);
  if (!replaced) return;
  if (*replaced == 0) quit("%s %s", outfile, replaced_input_words(0, 0).c_str());
  const std::size_t r = *replaced - 1;
  quit_at_line({pointset_lines[r], pointset_columns[r].bitmap}, "%s %s", outfile,
               replaced_input_words(*replaced, pointset_lines[r]).c_str());
}

// Reports that could not be written fail the run before the output is touched.
void check_standard_output() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return;
  quit("Could not write standard output: %s", std::strerror(flushed || errno == 0 ? EIO : errno));
}

}  // namespace

int vortapix_main(int argc, char** argv) {
  // Checked before anything is opened: a closed standard output would be
  // taken by the next file opened, and a run must not write its output only
  // to fail on its reports afterwards.
  if (const int error = standard_output_error())
    quit("Could not write standard output: %s", std::strerror(error));
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 1) {
    std::fputs(kUsage, stdout);
    return 1;
  }
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::puts("vortapix " VORTAPIX_VERSION);
    return 0;
  }
  const bool seeded = argc == 5 && first == "--seed";
  if (argc != 3 && !seeded)
    quit("Incorrect number of arguments\n%s\n%s", command_line_fault(argc, argv).c_str(),
         kShortUsage);
  const char* infile = argv[seeded ? 3 : 1];
  const char* outfile = argv[seeded ? 4 : 2];

  // The seed takes the seconds as the clock gives them, cut to 32 bits.
  seed_draws(static_cast<uint32_t>(seed_time(seeded ? argv[2] : nullptr)));
  set_bitmaps = {};
  // The reader starts the set table afresh.
  InstructionRead read = read_instructions(infile);
  // Two words are two names, but when the first is a missing file that looks
  // like an option, the option was most likely meant.
  if (argc == 3 && read.refusal && read.refusal->system_error == ENOENT &&
      looks_like_option(infile))
    read.refusal->message += "\n" + command_line_fault(argc, argv) + "\n" + kShortUsage;
  check_report_is_no_input(infile);
  end_run_on_refusal(read);
  check_standard_output_is_no_input(infile);
  const int sets = walk_point_sets();
  check_output_is_no_input(infile, outfile);
  if (sets == 0) check_arguments_not_swapped(infile, outfile);
  check_standard_output();
  export_MSC(outfile);
  // Said once the tables are written, since it speaks of what they hold.
  if (sets == 0) note("instruction file %s has no point set: the tables are all zero", infile);
  return 0;
}

int run_vortapix_program(int argc, char** argv) {
  int status = 1;
  // Catching here unwinds the run first, so that an output being written
  // removes its temporary file.
  try {
    status = vortapix_main(argc, argv);
  } catch (const std::bad_alloc&) {
    quit("Out of memory");
  }
  if (!close_standard_output()) quit("Could not write standard output: %s", std::strerror(errno));
  return status;
}
