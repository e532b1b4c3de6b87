// The run: command line, instruction file, then for each point set in file
// order its bitmap, its points and their motions, and last the output file.
// Every failure ends the run through quit before the output file is touched.
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "file_identity.h"
#include "utils.h"
#include "vortapix.h"

namespace {

constexpr const char* kUsage = "VORTAPIX.EXE USAGE:\nVORTAPIX.EXE <infile> <outfile>";

// The file that each walked set's bitmap name led to, for the check that the
// output replaces none of the run's inputs. Found by name, never by opening
// the bitmap again.
std::array<std::optional<FileIdentity>, kMaxPointSets> set_bitmaps;

// The set's bitmap, or the end of the run with a message that says which
// file of which line could not be used, and why. The loader's own reason is
// used: opening the name again to guess would block on a FIFO.
BitmapPtr load_set_bitmap(const PointSet& set, int64_t line) {
  BitmapPtr bmp(bmp_load(set.filename));
  if (bmp) return bmp;
  if (const char* action = bmp_load_action())
    quit("Could not %s bitmap %s of the point set in line %" PRId64 ": %s", action, set.filename,
         line, bmp_load_reason());
  quit("Bitmap %s of the point set in line %" PRId64 " %s", set.filename, line, bmp_load_reason());
}

// Placement reads the screen's pixels: a larger bitmap is cut to its
// top-left part, and a smaller one leaves set positions all around it.
void note_bitmap_size(const PointSet& set, int64_t line, const BITMAP16& bmp) {
  const bool cut = bmp.width > kScreenWidth || bmp.height > kScreenHeight;
  const bool short_of_screen = bmp.width < kScreenWidth || bmp.height < kScreenHeight;
  if (!cut && !short_of_screen) return;
  note("bitmap %s of the point set in line %" PRId64 " is %" PRIu32 "x%" PRIu32
       ", not %dx%d: %s%s%s",
       set.filename, line, bmp.width, bmp.height, kScreenWidth, kScreenHeight,
       cut ? ("only its top-left " + screen_size_text() + " is read").c_str() : "",
       cut && short_of_screen ? ", and " : "",
       short_of_screen ? "every screen position outside it counts as set" : "");
}

const char* plural(uint64_t n) { return n == 1 ? "" : "s"; }

// The entries that got no pixel keep the top-left position: a screen full of
// points there is rarely what the set asked for.
void note_missing_points(const PointSet& set, int64_t line, uint32_t pcnt) {
  const auto asked = static_cast<uint32_t>(set.points);
  if (asked <= pcnt) return;
  note("the point set in line %" PRId64 " asks for %" PRIu32 " point%s, but bitmap %s has %" PRIu32
       " set pixel%s: %" PRIu32 " of the points stay%s at the top-left pixel",
       line, asked, plural(asked), set.filename, pcnt, plural(pcnt), asked - pcnt,
       asked - pcnt == 1 ? "s" : "");
}

// Returns the number of point sets walked.
int walk_point_sets() {
  int32_t pi = 0;  // the running total: first entry of the next set's run
  int r = 0;
  for (; r < kMaxPointSets && !ends_set_list(pointsets[r]); ++r) {
    const PointSet& ps = pointsets[r];
    if (int64_t{pi} + ps.points > kMaxPoints) quit("Points limit exceeded!");
    {
      const BitmapPtr bmp = load_set_bitmap(ps, pointset_lines[r]);
      set_bitmaps[r] = identity_of(ps.filename);
      note_bitmap_size(ps, pointset_lines[r], *bmp);
      const uint32_t pcnt =
          import_points(bmp.get(), static_cast<uint32_t>(pi), static_cast<uint32_t>(ps.points));
      note_missing_points(ps, pointset_lines[r], pcnt);
    }
    import_motions(ps.Xcomponent, ps.Ycomponent, pi, ps.points);
    pi += ps.points;
  }
  return r;
}

// SOURCE_DATE_EPOCH, the reproducible-builds convention, stands in for the
// clock when it is set, so that a run can be made again with the same points.
// Valid is what "date +%s" prints for any time since 1970: decimal digits
// only, no sign or blank, at most the largest time_t.
std::time_t seed_time() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (!epoch) return std::time(nullptr);
  const std::string_view text(epoch);
  std::time_t seconds = 0;
  const bool digits_only =
      !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (!digits_only || error != std::errc() || end != text.data() + text.size())
    quit("SOURCE_DATE_EPOCH is not a whole number of seconds: \"%s\"", epoch);
  return seconds;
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
  if (*replaced == 0) quit("%s is the instruction file", outfile);
  quit("%s is the bitmap of the point set in line %" PRId64, outfile,
       pointset_lines[*replaced - 1]);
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
  if (argc == 1) {
    std::fputs(kUsage, stdout);
    return 1;
  }
  if (argc != 3) quit("Incorrect number of arguments");
  const char* infile = argv[1];
  const char* outfile = argv[2];

  // The seed takes the seconds as the clock gives them, cut to unsigned.
  std::srand(static_cast<unsigned>(seed_time()));
  pointsets = {};
  set_bitmaps = {};
  parse_instructions(infile);
  const int sets = walk_point_sets();
  check_output_is_no_input(infile, outfile);
  check_standard_output();
  export_MSC(outfile);
  // Said once the tables are written, since it speaks of what they hold.
  if (sets == 0) note("instruction file %s has no point set: the tables are all zero", infile);
  return 0;
}
