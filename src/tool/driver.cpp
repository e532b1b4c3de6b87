// The run: command line, instruction file, then for each point set in file
// order its bitmap, its points and their motions, and last the output file.
// Every failure ends the run through quit before the output file is touched.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "file_handle.h"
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
// file of which line could not be used, and why.
BitmapPtr load_set_bitmap(const PointSet& set, int line) {
  BitmapPtr bmp(bmp_load(set.filename));
  if (bmp) return bmp;
  const FilePtr f = open_file(set.filename, "rb");
  if (!f)
    quit("Could not open bitmap %s of the point set in line %d: %s", set.filename, line,
         std::strerror(errno));
  // A name that opens but cannot be read, such as a directory.
  if (std::fgetc(f.get()) == EOF && std::ferror(f.get()))
    quit("Could not read bitmap %s of the point set in line %d: %s", set.filename, line,
         std::strerror(errno));
  quit("Bitmap %s of the point set in line %d is not an uncompressed BMP of 1 or 4 bits per pixel",
       set.filename, line);
}

void walk_point_sets() {
  int32_t pi = 0;  // the running total: first entry of the next set's run
  for (int r = 0; r < kMaxPointSets && pointsets[r].points != 0; ++r) {
    const PointSet& ps = pointsets[r];
    if (int64_t{pi} + ps.points > kMaxPoints) quit("Points limit exceeded!");
    {
      const BitmapPtr bmp = load_set_bitmap(ps, pointset_lines[r]);
      set_bitmaps[r] = identity_of(ps.filename);
      import_points(bmp.get(), static_cast<uint32_t>(pi), static_cast<uint32_t>(ps.points));
    }
    import_motions(ps.Xcomponent, ps.Ycomponent, pi, ps.points);
    pi += ps.points;
  }
}

// The output must not replace the instruction file or a set's bitmap, under
// whatever name it is reached (a link, a hard link, another spelling).
void check_output_is_no_input(const char* infile, const char* outfile) {
  const std::optional<FileIdentity> out = identity_of(outfile);
  if (!out) return;
  if (out == identity_of(infile)) quit("%s is the instruction file", outfile);
  for (int r = 0; r < kMaxPointSets && pointsets[r].points != 0; ++r)
    if (set_bitmaps[r] == out)
      quit("%s is the bitmap of the point set in line %d", outfile, pointset_lines[r]);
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

  std::srand(static_cast<unsigned>(std::time(nullptr)));
  pointsets = {};
  set_bitmaps = {};
  parse_instructions(infile);
  walk_point_sets();
  check_output_is_no_input(infile, outfile);
  check_standard_output();
  export_MSC(outfile);
  return 0;
}
