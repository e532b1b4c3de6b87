// Reads arbitrary bytes as an instruction file. A refusal (the tool's fatal
// exit) is turned into an exception by the quit hook, so that the fuzzer sees
// it as an ordinary end of the input. Whatever is stored must fit its fields,
// and every set the driver's walk would use must ask for points.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "instructions.h"

namespace {

template <std::size_t N>
bool terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = scratch_file("in.txt");
  set_quit_hook(throw_refusal);
  if (!write_input(input, data, size)) std::abort();

  pointsets = {};
  pointset_lines = {};
  try {
    parse_instructions(input.c_str());
  } catch (const Refused&) {
    return 0;
  }
  for (const PointSet& set : pointsets) {
    if (!terminated(set.filename) || !terminated(set.Xcomponent) || !terminated(set.Ycomponent))
      std::abort();
  }
  // Records follow the file's lines; the pieces of one long line share its number.
  int64_t previous_line = 1;
  for (std::size_t r = 0; r < pointsets.size() && !ends_set_list(pointsets[r]); ++r) {
    if (pointsets[r].points < 0) std::abort();
    if (pointset_lines[r] < previous_line) std::abort();
    previous_line = pointset_lines[r];
  }
  return 0;
}
