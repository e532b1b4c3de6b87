// Reads arbitrary bytes as an instruction file. A refusal (the tool's fatal
// exit) is turned into an exception here, so that the fuzzer sees it as an
// ordinary end of the input. Whatever is stored must fit its fields.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "utils.h"
#include "vortapix.h"

namespace {

struct Refused {};

void throw_refusal(const char*) { throw Refused{}; }

template <std::size_t N>
bool terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = "/tmp/vortapix-fuzz-" + std::to_string(::getpid()) + "-in.txt";
  set_quit_hook(throw_refusal);
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  pointsets = {};
  try {
    parse_instructions(input.c_str());
  } catch (const Refused&) {
    return 0;
  }
  for (const PointSet& set : pointsets) {
    if (!terminated(set.filename) || !terminated(set.Xcomponent) || !terminated(set.Ycomponent))
      std::abort();
  }
  // Every set the walk would use is usable as written.
  for (const PointSet& set : pointsets) {
    if (set.points == 0) break;
    if (set.points < 0) std::abort();
  }
  return 0;
}
