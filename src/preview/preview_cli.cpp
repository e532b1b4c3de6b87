#include "preview_cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap_colours.h"
#include "bmp16.h"
#include "csv_file.h"
#include "file_identity.h"
#include "gif_file.h"
#include "html_player.h"
#include "include_files.h"
#include "live_preview.h"
#include "motion_tables.h"
#include "pgm_file.h"
#include "picture_kinds.h"
#include "picture_messages.h"
#include "planar_frame_file.h"
#include "png_file.h"
#include "point_sets.h"
#include "random_draws.h"
#include "raw_frame_file.h"
#include "render.h"
#include "safe_output.h"
#include "visible_text.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

// Upper limits that keep a mistyped number from asking for gigabytes.
constexpr int kMaxFrames = 10000;
constexpr int kMaxScale = 8;
constexpr int kMaxTrail = 1000;
constexpr int kMaxFrameNumber = 65535;  // as the DOS effect's PLAY F takes them

// The largest picture written unless --max-size allows more, in MB of 2^20
// bytes. Typical animations take a few MB; a gigabyte is a mistyped number or
// a background of noise at a large scale, which would fill the disk for
// minutes before anyone noticed.
constexpr int kDefaultMaxSize = 1024;
constexpr int kMaxMaxSize = 1 << 20;  // a terabyte
constexpr uint64_t kMegabyte = uint64_t{1} << 20;

struct CommandLine {
  std::string tablefile;
  std::string picture;
  std::string background_bitmap;
  std::string sets_file;
  std::string point_colour = "ffffff";
  std::string background_colour = "000000";
  bool all_entries = false;
  bool bitmap_colours = false;     // pictures: points in their bitmaps' colours
  int frame = -1;                  // --frame: the one frame to write, else -1
  int max_size = kDefaultMaxSize;  // MB
  PreviewSettings settings;
};

// Messages name the user's files and may quote an instruction file: what a
// terminal would act on is shown instead (visible_text.h).
void report_error(const std::string& message) {
  std::fprintf(stderr, "vortapix-preview: %s\n", visible_text(message, Layout::kLinesKept).c_str());
}

// Watches an animation as it is written. It stops one whose size, projected
// from the frames written so far, passes the limit (before the disk fills),
// and on a terminal shows how far a render is once it has taken a second.
class RenderWatch {
 public:
  RenderWatch(int frames, int max_size)
      : frames_(frames), max_size_(max_size), on_terminal_(::isatty(STDERR_FILENO) == 1) {}
  RenderWatch(const RenderWatch&) = delete;
  RenderWatch& operator=(const RenderWatch&) = delete;
  ~RenderWatch() { clear_progress(); }

  bool after_frame(int done, uint64_t projected, std::string& error) {
    if (projected > static_cast<uint64_t>(max_size_) * kMegabyte) {
      error = "the animation would take about " + std::to_string(projected / kMegabyte) +
              " MB, more than the limit of " + std::to_string(max_size_) +
              " MB: use fewer frames or a smaller scale, or allow more with --max-size";
      return false;
    }
    show_progress(done);
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kQuietTime = std::chrono::seconds(1);
  static constexpr auto kUpdateTime = std::chrono::milliseconds(100);

  void show_progress(int done) {
    const Clock::time_point now = Clock::now();
    if (!on_terminal_ || now - start_ < kQuietTime || now - last_shown_ < kUpdateTime) return;
    last_shown_ = now;
    width_ = std::fprintf(stderr, "\rframe %d of %d (%d%%)", done, frames_,
                          static_cast<int>(int64_t{done} * 100 / frames_));
    std::fflush(stderr);
  }
  // Leaves the terminal's line as it was before the render.
  void clear_progress() {
    if (width_ <= 0) return;
    std::fprintf(stderr, "\r%*s\r", width_, "");
    width_ = 0;
  }

  int frames_;
  int max_size_;
  bool on_terminal_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_shown_{};
  int width_ = 0;
};

// Why the background bitmap did not load, in the loader's own words.
std::string background_failure(const std::string& name) {
  const std::string reason = bmp_load_reason();
  if (const char* action = bmp_load_action())
    return "cannot " + std::string(action) + " background bitmap '" + name + "': " + reason;
  return "background bitmap '" + name + "' " + reason;
}

// Loads the background bitmap, when the command line names one. False, with
// the message given, when it does not load.
bool load_background(const std::string& name, BitmapPtr& background) {
  if (name.empty()) return true;
  background.reset(bmp_load(name.c_str()));
  if (background) return true;
  report_error(background_failure(name));
  return false;
}

// The named extensions of the kinds that `wanted` accepts, each with its dot:
// ".gif, .png or .csv".
template <typename Wanted>
std::string extension_list(Wanted wanted) {
  std::vector<std::string> names;
  for (const PictureKindEntry& entry : kPictureKinds)
    for (const std::string_view extension : entry.extensions)
      if (wanted(entry) && !extension.empty()) names.push_back("." + std::string(extension));
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return list;
}

std::string all_extensions() {
  return extension_list([](const PictureKindEntry&) { return true; });
}

// One entry of the help's list: the extensions in a column of their own,
// the text beside them and its further lines below it.
std::string help_entry(const PictureKindEntry& entry) {
  constexpr std::size_t kIndent = 2;
  constexpr std::size_t kColumn = 6;
  std::string label;
  for (const std::string_view extension : entry.extensions)
    if (!extension.empty()) label += (label.empty() ? "." : ", .") + std::string(extension);
  label += label.size() < kColumn ? std::string(kColumn - label.size(), ' ') : "  ";
  std::string text(entry.help);
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    text.insert(at + 1, kIndent + kColumn, ' ');
  return std::string(kIndent, ' ') + label + text;
}

std::string kinds_help() {
  std::string help = "The picture's extension chooses what is written:";
  for (const PictureKindEntry& entry : kPictureKinds) help += "\n" + help_entry(entry);
  return help;
}

CLI::Validator colour_check() {
  return CLI::Validator(
      [](const std::string& text) {
        return parse_colour(text) ? std::string() : "not a colour: use RRGGBB or #RRGGBB in hex";
      },
      "RRGGBB");
}

// The command line's numbers are decimal, as the tool's --seed is. CLI11
// reads them as C's strtoll does, with base 0: "010" as octal 8, "0x10" as
// 16, and "08" not at all. Leading zeros are dropped here before that read;
// a number in another base is refused. Text that is no number at all goes on
// to the range check, which refuses it in its own words.
CLI::Validator decimal() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::size_t digits = text.find_first_not_of(" \t\n\v\f\r+-");
        if (digits == std::string::npos) return "";
        if (text.find_first_not_of("0123456789", digits) == std::string::npos) {
          const std::size_t last = text.size() - 1;  // "000" keeps one zero
          text.erase(digits, std::min(text.find_first_not_of('0', digits), last) - digits);
          return "";
        }
        char* read_to = nullptr;
        std::strtoll(text.c_str(), &read_to, 0);
        const bool other_base = read_to == text.c_str() + text.size();
        return other_base ? "Value " + text + " is not a decimal number" : "";
      },
      "");
}

// The options that say how the points look, shared by the pictures and the
// live preview.
void describe_look(CLI::App& app, CommandLine& line) {
  PreviewSettings& s = line.settings;
  app.add_option("-n,--frames", s.frames, "Frames of the animation")
      ->transform(decimal())
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxFrames));
  app.add_option("-d,--delay", s.delay, "Time per frame in hundredths of a second")
      ->transform(decimal())
      ->capture_default_str()
      ->check(CLI::Range(0, kMaxGifDelay));
  app.add_option("-t,--trail", s.trail, "Frames of motion that the still's trails show")
      ->transform(decimal())
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxTrail));
  app.add_option("-p,--point-colour,--point-color", line.point_colour, "Colour of the points")
      ->capture_default_str()
      ->check(colour_check());
  app.add_option("-b,--background-colour,--background-color", line.background_colour,
                 "Colour behind the points")
      ->capture_default_str()
      ->check(colour_check());
  app.add_option("-B,--background", line.background_bitmap,
                 "16-colour or 1-bit BMP drawn behind the points");
}

void describe_options(CLI::App& app, CommandLine& line) {
  app.footer(kinds_help() +
             "\nEvery include file starts with how an effect plays the tables.\n"
             "With --sets, the instruction file's point sets are told apart: each set's\n"
             "first entry, count and line go into the .csv, .h, .inc/.asm, .i and .html\n"
             "files, and the .gif, .png and .html give each set a colour of its own, with\n"
             "the legend on standard output for the pictures and on the page for the player.\n"
             "\n"
             "vortapix-preview --watch [OPTIONS] instructions [tablefile] shows the\n"
             "instruction file live in the browser while you edit it (--watch --help).");
  app.add_option("tablefile", line.tablefile,
                 "Table file written by vortapix (" + std::to_string(kTableFileSize) + " bytes)")
      ->required();
  app.add_option("picture", line.picture, "Picture to write: a " + all_extensions() + " file")
      ->required();
  describe_look(app, line);
  app.add_option("-s,--scale", line.settings.scale,
                 "Enlargement of the " + screen_size_text() + " screen")
      ->transform(decimal())
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxScale));
  app.add_option("--sets", line.sets_file,
                 "Instruction file the tables came from: tell its point sets apart");
  app.add_flag("--bitmap-colours,--bitmap-colors", line.bitmap_colours,
               "With --sets: draw the points in their bitmaps' colours (a .bin frame's in 16 + "
               "the colour, as the DOS effect does)");
  app.add_flag(
      "-a,--all", line.all_entries,
      "Write all " + std::to_string(kTableEntries) + " entries to a " +
          extension_list([](const PictureKindEntry& entry) { return entry.writes_entries; }) +
          " file");
  app.add_option("--frame", line.frame,
                 "Write frame N alone (0 is the start) to a .png, .pgm, .bin or .planar file")
      ->transform(decimal())
      ->check(CLI::Range(0, kMaxFrameNumber));
  app.add_option("--max-size", line.max_size, "Largest animation to write, in MB")
      ->transform(decimal())
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxMaxSize));
}

// The checks that need the files: the input must be a table file, the
// picture must not replace any input, the background must load and the
// point sets must be those of the tables.
bool check_files(const CommandLine& line, MotionTables& tables, BitmapPtr& background,
                 std::optional<PointSets>& sets) {
  std::string error;
  if (!read_table_file(line.tablefile.c_str(), tables, error)) {
    report_error(error);
    return false;
  }
  const std::array<const std::string*, 3> inputs = {&line.tablefile, &line.background_bitmap,
                                                    &line.sets_file};
  std::array<std::optional<FileIdentity>, 3> identities;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (!inputs[i]->empty()) identities[i] = identity_of(inputs[i]->c_str());
  if (const std::optional<std::size_t> replaced =
          replaced_input(line.picture.c_str(), identities)) {
    report_error(picture_is_an_input(line.picture, *inputs[*replaced]));
    return false;
  }
  if (!load_background(line.background_bitmap, background)) return false;
  if (!line.sets_file.empty()) {
    sets.emplace();
    if (!read_point_sets(line.sets_file, tables, *sets, error)) {
      report_error(error);
      return false;
    }
  }
  return true;
}

bool write_picture(PictureKind kind, FILE* out, const MotionTables& tables, int used,
                   const BITMAP16* background, const PointSets* sets, const BitmapColours* colours,
                   const CommandLine& line, std::string& error) {
  PreviewSettings settings = line.settings;
  if (sets) settings.entry_colours = entry_colours(*sets, used);
  if (colours && line.bitmap_colours) {
    settings.entry_colours = colours->entry;
    settings.palette = colours->palette;
  }
  if (line.frame >= 0) {
    if (kind == PictureKind::kStill)
      return write_frame_png(out, tables, used, background, settings, line.frame, error);
    // The effects draw a point in its bitmap's colour, or all in one colour.
    const EntryColours effect_colours =
        colours && line.bitmap_colours ? colours->entry : EntryColours{};
    if (kind == PictureKind::kFramePgm)
      write_frame_pgm(out, tables, used, background, settings, line.frame);
    else if (kind == PictureKind::kFrameRaw)
      write_frame_raw(out, tables, used, background, effect_colours, line.frame);
    else
      write_frame_planar(out, tables, used, background, effect_colours, line.frame);
    return true;
  }
  switch (kind) {
    case PictureKind::kFramePgm:
    case PictureKind::kFrameRaw:
    case PictureKind::kFramePlanar:
      return false;  // only with --frame, which run_preview checks
    case PictureKind::kAnimation: {
      RenderWatch watch(settings.frames, line.max_size);
      return write_animation(out, tables, used, background, settings, error,
                             [&watch](int done, uint64_t projected, std::string& why) {
                               return watch.after_frame(done, projected, why);
                             });
    }
    case PictureKind::kStill:
      return write_still(out, tables, used, background, settings, error);
    case PictureKind::kTable:
      write_csv(out, tables, used, sets);
      return true;
    case PictureKind::kPlayer:
      write_player(out, tables, used, background, settings, line.tablefile, sets);
      return true;
    case PictureKind::kCHeader:
    case PictureKind::kNasmInclude:
    case PictureKind::kM68kInclude:
      write_include_file(out, kind, tables, used, line.picture, line.tablefile, sets, colours);
      return true;
  }
  return false;
}

// The entries that a kind writes: those in use, or those of the point sets
// when they are given, and the tables may be asked for whole.
int entries_to_write(PictureKind kind, const MotionTables& tables, const PointSets* sets,
                     bool all_entries) {
  if (entry_of(kind).writes_entries && all_entries) return kTableEntries;
  return sets ? static_cast<int>(sets->entries()) : used_entries(tables);
}

// The pictures' legend: each set's colour and what the set is.
std::string legend(const PointSets& sets) {
  std::string text = std::to_string(sets.runs.size()) + " point set" +
                     (sets.runs.size() == 1 ? "" : "s") + " of " + visible_text(sets.source) +
                     ":\n";
  for (std::size_t k = 0; k < sets.runs.size(); ++k)
    text += "  " + hex_colour(set_colour(k)) + "  " + visible_text(describe_set(sets, k)) + "\n";
  return text;
}

// What a written picture's run prints. It is made before the picture takes
// its name, so that running out of memory for it cannot fail a run whose
// picture is in place.
std::string summary(PictureKind kind, int used, const PointSets* sets, const CommandLine& line) {
  const std::string name = visible_text(line.picture);
  const std::string points = std::to_string(used);
  const std::string frames = std::to_string(line.settings.frames);
  std::string text;
  if (line.frame >= 0) {
    text = points + " points in frame " + std::to_string(line.frame) + " written to " + name + "\n";
    const bool effect_frame = kind == PictureKind::kFrameRaw || kind == PictureKind::kFramePlanar;
    if (sets && !effect_frame && !line.bitmap_colours) text += legend(*sets);
    return text;
  }
  switch (kind) {
    case PictureKind::kFramePgm:
    case PictureKind::kFrameRaw:
    case PictureKind::kFramePlanar:
      break;
    case PictureKind::kAnimation:
      text = points + " points in " + frames + " frames written to " + name + "\n";
      break;
    case PictureKind::kStill:
      text = points + " points with trails of " + std::to_string(line.settings.trail) +
             " frames written to " + name + "\n";
      break;
    case PictureKind::kTable:
    case PictureKind::kCHeader:
    case PictureKind::kNasmInclude:
    case PictureKind::kM68kInclude:
      text = entries_written(points, name);
      break;
    case PictureKind::kPlayer:
      text = points + " points in a player of " + frames + " frames written to " + name + "\n";
      break;
  }
  const bool coloured = kind == PictureKind::kAnimation || kind == PictureKind::kStill;
  if (sets && coloured && !line.bitmap_colours) text += legend(*sets);
  return text;
}

// SOURCE_DATE_EPOCH seeds the live preview's first run when it is a number,
// as it seeds the tool; otherwise every session starts from seed 1.
uint64_t first_seed() {
  const char* epoch = std::getenv(kSeedVariable);
  return static_cast<uint64_t>(parse_seed_seconds(epoch ? epoch : "").value_or(1));
}

bool asks_to_watch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--watch") return true;
  }
  return false;
}

int watch_main(int argc, char** argv) {
  CLI::App app{
      "Shows the points of a VORTAPIX instruction file live in the browser, and follows "
      "the file and its bitmaps while you edit them.",
      "vortapix-preview"};
  CommandLine line;
  LiveOptions live;
  bool watch = false;
  int port = 0;
  app.add_flag("--watch", watch, "Watch the instruction file and serve the live player")
      ->required();
  app.add_option("instructions", live.instructions, "Instruction file to run vortapix on")
      ->required();
  app.add_option("tablefile", live.tablefile,
                 "Table file that each good run writes, for builds that include it");
  app.add_option("--port", port, "Port on 127.0.0.1 to serve the page on (0: a free one)")
      ->transform(decimal())
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  describe_look(app, line);
  app.footer(
      "The page's address, http://127.0.0.1:PORT/, is the first line printed.\n"
      "Each change of the instruction file or of a bitmap it names runs vortapix\n"
      "again with the same seed, so the points stay where they are; the page\n"
      "draws a new seed on request. Ctrl-C stops the server.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kUsageError;
  }
  line.settings.point = *parse_colour(line.point_colour);
  line.settings.background = *parse_colour(line.background_colour);
  live.settings = line.settings;
  live.port = static_cast<uint16_t>(port);
  live.seed = first_seed();
  const std::array<std::optional<FileIdentity>, 1> instructions = {
      identity_of(live.instructions.c_str())};
  if (!live.tablefile.empty() && replaced_input(live.tablefile.c_str(), instructions)) {
    report_error("'" + live.tablefile + "' is the instruction file '" + live.instructions +
                 "': choose another name for the table file");
    return kFailure;
  }
  BitmapPtr background;
  if (!load_background(line.background_bitmap, background)) return kFailure;
  return run_live_preview(live, background.get());
}

}  // namespace

namespace {

// Out of memory while writing: the picture is given up (its temporary file
// removed) and the message needs no memory of its own.
bool write_or_give_up(PictureKind kind, SafeOutput& output, const MotionTables& tables, int used,
                      const BITMAP16* background, const PointSets* sets,
                      const BitmapColours* colours, const CommandLine& line, std::string& error) {
  try {
    if (write_picture(kind, output.stream(), tables, used, background, sets, colours, line, error))
      return true;
    report_error(error);
  } catch (const std::bad_alloc&) {
    output.discard();
    const bool drawn = !entry_of(kind).writes_entries;  // a picture, not a list of entries
    std::fprintf(stderr, "vortapix-preview: out of memory while writing '%s'%s\n",
                 line.picture.c_str(), drawn ? ": use a smaller scale or fewer frames" : "");
  }
  return false;
}

int run_preview(int argc, char** argv) {
  CLI::App app{"Shows the points of a VORTAPIX table file in motion.", "vortapix-preview"};
  CommandLine line;
  describe_options(app, line);
  app.set_version_flag("--version", "vortapix-preview " VORTAPIX_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kUsageError;
  }
  const std::optional<PictureKind> kind = picture_kind(line.picture);
  if (!kind) {
    report_error("cannot tell what to write from the name '" + line.picture + "': use a " +
                 all_extensions() + " extension");
    return kUsageError;
  }
  const bool one_frame_kind = *kind == PictureKind::kFramePgm || *kind == PictureKind::kFrameRaw ||
                              *kind == PictureKind::kFramePlanar;
  if (line.frame >= 0 && !one_frame_kind && *kind != PictureKind::kStill) {
    report_error("--frame writes one frame to a .png, .pgm, .bin or .planar file, not '" +
                 line.picture + "'");
    return kUsageError;
  }
  if (line.frame < 0 && one_frame_kind) {
    report_error("a .pgm, .bin or .planar file holds one frame: say which with --frame N");
    return kUsageError;
  }
  line.settings.point = *parse_colour(line.point_colour);
  line.settings.background = *parse_colour(line.background_colour);

  MotionTables tables;
  BitmapPtr background;
  std::optional<PointSets> point_sets;
  if (!check_files(line, tables, background, point_sets)) return kFailure;
  const PointSets* sets = point_sets ? &*point_sets : nullptr;
  const int used = entries_to_write(*kind, tables, sets, line.all_entries);
  if (line.bitmap_colours && !sets) {
    report_error("--bitmap-colours needs --sets: the colours are those of the sets' bitmaps");
    return kUsageError;
  }
  // The include files carry the colour tables whenever the sets are known
  // and their bitmaps load (the sets alone need no bitmap, and an effect
  // plays the tables without colours); pictures take the bitmaps' colours
  // when asked, and need them then.
  std::optional<BitmapColours> bitmap_colours;
  if (sets && (is_include_kind(kind) || line.bitmap_colours)) {
    std::string said;
    const bool usable = read_colours_for(*sets, tables, used, line.picture, line.bitmap_colours,
                                         bitmap_colours, said);
    if (!said.empty()) report_error(said);
    if (!usable) return kFailure;
  }
  const BitmapColours* colours = bitmap_colours ? &*bitmap_colours : nullptr;

  SafeOutput output;
  std::string error;
  if (!output.open(line.picture.c_str())) {
    report_error(cannot_create_picture(line.picture));
    return kFailure;
  }
  if (!write_or_give_up(*kind, output, tables, used, background.get(), sets, colours, line, error))
    return kFailure;
  const std::string said = summary(*kind, used, sets, line);
  if (!output.commit()) {
    report_error(cannot_write_picture(line.picture));
    return kFailure;
  }
  std::fputs(said.c_str(), stdout);
  return 0;
}

}  // namespace

int preview_main(int argc, char** argv) {
  // Any other allocation that fails ends the run with a message; unwinding
  // to here first removes a picture's temporary file.
  try {
    if (asks_to_watch(argc, argv)) return watch_main(argc, argv);
    return run_preview(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("vortapix-preview: out of memory\n", stderr);
    return kFailure;
  }
}
