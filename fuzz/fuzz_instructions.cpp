// Reads arbitrary bytes as an instruction file. A refusal is an ordinary end
// of the input, but it must name a line the file has (or none). Whatever is
// stored must fit its fields, and every set the driver's walk would use must
// ask for points.
#include <algorithm>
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
  if (!write_input(input, data, size)) std::abort();

  const InstructionRead read = read_instructions(input.c_str());
  if (read.refusal) {
    const auto lines = static_cast<int64_t>(std::count(data, data + size, '\n')) + 1;
    if (read.refusal->line < 0 || read.refusal->line > lines || read.refusal->message.empty())
      std::abort();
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
