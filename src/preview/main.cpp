#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ending_signals.h"
#include "preview_cli.h"
#include "run_report.h"
#include "standard_output.h"

namespace {

// Made before the program's other static objects (those of the libraries it
// is linked from included), since making those may already run out of memory.
struct OutOfMemoryEnding {
  OutOfMemoryEnding() { end_on_exhausted_memory("vortapix-preview: out of memory\n"); }
};
[[maybe_unused]] __attribute__((init_priority(101))) const OutOfMemoryEnding out_of_memory_ending;

}  // namespace

int main(int argc, char** argv) {
  // The run report (VORTAPIX_REPORT_FD) is the tool's word to the program
  // that runs it; the preview would give only part of its own (none of its
  // options' and pictures' messages) and has no guard for its inputs, so it
  // writes none, whatever its environment says.
  end_report();
  // Found before anything is read or written: a closed standard output would
  // be taken by the next file opened, and the picture must not be written
  // only for the summary to fail.
  if (const int error = standard_output_error()) {
    std::fprintf(stderr, "vortapix-preview: cannot write standard output: %s\n",
                 std::strerror(error));
    return 1;
  }
  const int status = preview_main(argc, argv);
  if (!close_standard_output()) {
    std::fprintf(stderr, "vortapix-preview: cannot write standard output: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return status;
}
