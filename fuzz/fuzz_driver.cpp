// Runs the whole tool in-process on arbitrary bytes as its instruction file,
// with a fixed set of bitmaps beside it. A refusal (the tool's fatal exit) is
// an exception here (quit_throws.h). Whatever happens, the output
// file is either the complete table file of a successful run or the
// previous file, untouched, and no temporary file is left behind.
//
// The run seeds its random generator from the clock; this program is linked
// with the clock pinned (see __wrap_time), so that a finding replays.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "bmp16.h"
#include "evald.h"
#include "fuzz_support.h"
#include "quit_throws.h"
#include "vortapix.h"

extern "C" time_t __wrap_time(time_t* t) {
  constexpr time_t kPinned = 1;
  if (t) *t = kPinned;
  return kPinned;
}

namespace {

// A previous table file: replaced without a backup, as in every re-run.
const std::string kPrevious(32000, 'p');

void save_bitmap(const char* name, int width, int height, int bpp,
                 const std::function<int(int, int)>& colour) {
  BITMAP16* bmp = bmp_create(width, height, bpp);
  if (!bmp) std::abort();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bmp_putpixel(bmp, x, y, colour(x, y));
  if (bmp_save(bmp, scratch_file(name).c_str(), 0) != 1) std::abort();
  bmp_free(bmp);
}

// The bitmaps an instruction file can name, and things that only look like one.
void make_bitmaps() {
  save_bitmap("r.bmp", 320, 200, 4, [](int x, int y) { return (x * 7 + y * 3) % 11 == 0 ? 9 : 0; });
  save_bitmap("f.bmp", 320, 200, 1, [](int, int) { return 1; });
  save_bitmap("e.bmp", 320, 200, 4, [](int, int) { return 0; });
  save_bitmap("s.bmp", 8, 4, 1, [](int x, int y) { return (x + y) % 2; });
  save_bitmap("z.bmp", 16, 0, 4, [](int, int) { return 0; });
  std::filesystem::create_directory(scratch_dir() / "d.bmp");
  const uint8_t text[] = "not a bitmap";
  if (!write_input(scratch_file("t.bmp"), text, sizeof text - 1)) std::abort();
}

std::string read_whole(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> scratch_entries() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_dir()))
    names.insert(entry.path().filename().string());
  return names;
}

// The state a fresh process starts with.
void reset_run_state() {
  MSCposX = {};
  MSCdelX = {};
  MSCposY = {};
  MSCdelY = {};
  ClearAllVars();
  double ans = 0;
  int epos = 0;
  EvaluateD("0", &ans, &epos);
}

// Runs the tool in the scratch directory and comes back to where the fuzzer
// works, also when the run is refused.
class InScratchDir {
 public:
  InScratchDir() : back_(::open(".", O_RDONLY | O_DIRECTORY)) {
    if (back_ < 0 || ::chdir(scratch_dir().c_str()) != 0) std::abort();
  }
  ~InScratchDir() {
    if (::fchdir(back_) != 0) std::abort();
    ::close(back_);
  }
  InScratchDir(const InScratchDir&) = delete;
  InScratchDir& operator=(const InScratchDir&) = delete;

 private:
  int back_;
};

bool run_tool() {
  char program[] = "vortapix";
  char infile[] = "in.txt";
  char outfile[] = "out.msc";
  char* argv[] = {program, infile, outfile, nullptr};
  InScratchDir here;
  try {
    return vortapix_main(3, argv) == 0;
  } catch (const QuitThrown&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();  // the per-set reports
  make_bitmaps();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string output = scratch_file("out.msc");
  static std::set<std::string> expected;
  if (!write_input(scratch_file("in.txt"), data, size)) std::abort();
  if (!write_input(output, reinterpret_cast<const uint8_t*>(kPrevious.data()), kPrevious.size()))
    std::abort();
  if (expected.empty()) expected = scratch_entries();

  reset_run_state();
  const bool succeeded = run_tool();
  const std::string written = read_whole(output);
  if (succeeded ? written.size() != kTableFileSize : written != kPrevious) std::abort();
  // A run without point sets keeps the previous tables, which place points,
  // as a numbered backup: it must hold them whole.
  const std::string backup = scratch_file("out.msc.bak0");
  if (succeeded && std::filesystem::exists(backup)) {
    if (read_whole(backup) != kPrevious) std::abort();
    std::filesystem::remove(backup);
  }
  if (scratch_entries() != expected) std::abort();  // no temporary file left behind
  return 0;
}
