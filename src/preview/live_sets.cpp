/*
 * Runs the tool's own parser and copies the global point sets into a list, numbering entries by a
 * running total: counts 5 and 3 start at 0 and 5.
 */
#include "live_sets.h"

#include <stdexcept>

#include "utils.h"
#include "vortapix.h"

namespace {

// The tool's fatal exit, turned into an exception for the time of one read.
struct ReadFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void throw_failure(const char* message) { throw ReadFailed(message); }

class QuitThrows {
 public:
  QuitThrows() { set_quit_hook(throw_failure); }
  ~QuitThrows() { set_quit_hook(nullptr); }
  QuitThrows(const QuitThrows&) = delete;
  QuitThrows& operator=(const QuitThrows&) = delete;
};

}  // namespace

bool read_used_sets(const char* infile, std::vector<UsedSet>& sets, std::string& error) {
  sets.clear();
  // The loop below runs even after a failed parse, so sets from an earlier read must not linger.
  pointsets = {};
  bool read = true;
  try {
    const QuitThrows hook;
    parse_instructions(infile);
  } catch (const ReadFailed& failure) {
    error = failure.what();
    read = false;
  }
  int32_t first = 0;
  for (int r = 0; r < kMaxPointSets && !ends_set_list(pointsets[r]); ++r) {
    const PointSet& set = pointsets[r];
    sets.push_back({first, set.points, pointset_lines[r], set.filename, set.Xcomponent,
                    set.Ycomponent});
    // A set that passes kMaxPoints is still listed, as the last one; the 64-bit sum cannot
    // overflow.
    if (int64_t{first} + set.points > kMaxPoints) break;
    first += set.points;
  }
  return read;
}
