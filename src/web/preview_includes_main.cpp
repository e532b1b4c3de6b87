// The vortapix-preview command of the npm package: the include files of the
// native vortapix-preview, from the same writers compiled to WebAssembly,
//   vortapix-preview [--sets FILE] [-a|--all] tablefile picture
// where picture ends in .h, .inc, .asm or .i. It writes the bytes and says
// the words that the native program does for these; the pictures drawn
// (.gif, .png, .html, frames), the .csv, the other options and the live
// preview are the native program's alone, and are refused with a word that
// says so.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "bitmap_colours.h"
#include "file_identity.h"
#include "include_files.h"
#include "motion_tables.h"
#include "picture_kinds.h"
#include "picture_messages.h"
#include "point_sets.h"
#include "safe_output.h"
#include "visible_text.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Writes the used entries of a VORTAPIX table file as an include file.\n"
    "Usage: vortapix-preview [--sets FILE] [-a|--all] tablefile picture\n"
    "  picture      a .h (C header), .inc or .asm (NASM) or .i (68000) file\n"
    "  --sets FILE  the instruction file the tables came from: its sets and colours\n"
    "  -a, --all    write all 4000 entries\n"
    "The pictures, the .csv, the other options and --watch are those of the\n"
    "native vortapix-preview (see man vortapix-preview).\n";

void report_error(const std::string& message) {
  std::fprintf(stderr, "vortapix-preview: %s\n", visible_text(message, Layout::kLinesKept).c_str());
}

struct CommandLine {
  std::string tablefile;
  std::string picture;
  std::string sets_file;
  bool all_entries = false;
};

// The command line, or the status to end with: 0 after --help, 2 for a
// line that is not one of this command's.
std::optional<int> parse(int argc, char** argv, CommandLine& line) {
  int names = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("vortapix-preview " VORTAPIX_VERSION);
      return 0;
    }
    if (arg == "-a" || arg == "--all") {
      line.all_entries = true;
    } else if (arg == "--sets" && i + 1 < argc) {
      line.sets_file = argv[++i];
    } else if (arg.starts_with("--sets=")) {
      line.sets_file = std::string(arg.substr(7));
    } else if (arg.size() > 1 && arg.front() == '-') {
      report_error("the npm package's vortapix-preview writes include files alone: " +
                   std::string(arg) + " is an option of the native vortapix-preview");
      return kUsageError;
    } else if (names++ == 0) {
      line.tablefile = std::string(arg);
    } else {
      line.picture = std::string(arg);
    }
  }
  if (names != 2) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  return std::nullopt;
}

int run(const CommandLine& line) {
  const std::optional<PictureKind> kind = picture_kind(line.picture);
  if (!is_include_kind(kind)) {
    report_error(
        "the npm package's vortapix-preview writes include files alone (.h, .inc, "
        ".asm, .i): '" +
        line.picture + "' is for the native vortapix-preview");
    return kUsageError;
  }
  MotionTables tables;
  std::string error;
  if (!read_table_file(line.tablefile.c_str(), tables, error)) {
    report_error(error);
    return kFailure;
  }
  const std::array<const std::string*, 2> inputs = {&line.tablefile, &line.sets_file};
  std::array<std::optional<FileIdentity>, 2> identities;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (!inputs[i]->empty()) identities[i] = identity_of(inputs[i]->c_str());
  if (const std::optional<std::size_t> replaced =
          replaced_input(line.picture.c_str(), identities)) {
    report_error(picture_is_an_input(line.picture, *inputs[*replaced]));
    return kFailure;
  }
  std::optional<PointSets> sets;
  if (!line.sets_file.empty()) {
    sets.emplace();
    if (!read_point_sets(line.sets_file, tables, *sets, error)) {
      report_error(error);
      return kFailure;
    }
  }
  const int used = line.all_entries ? kTableEntries
                   : sets           ? static_cast<int>(sets->entries())
                                    : used_entries(tables);
  // The colour tables come along whenever the sets are known and their
  // bitmaps load.
  std::optional<BitmapColours> colours;
  if (sets) {
    std::string said;
    const bool usable = read_colours_for(*sets, tables, used, line.picture, false, colours, said);
    if (!said.empty()) report_error(said);
    if (!usable) return kFailure;
  }
  SafeOutput output;
  if (!output.open(line.picture.c_str())) {
    report_error(cannot_create_picture(line.picture));
    return kFailure;
  }
  write_include_file(output.stream(), *kind, tables, used, line.picture, line.tablefile,
                     sets ? &*sets : nullptr, colours ? &*colours : nullptr);
  const std::string said = entries_written(std::to_string(used), visible_text(line.picture));
  if (!output.commit()) {
    report_error(cannot_write_picture(line.picture));
    return kFailure;
  }
  std::fputs(said.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const std::optional<int> status = parse(argc, argv, line)) return *status;
  return run(line);
}
