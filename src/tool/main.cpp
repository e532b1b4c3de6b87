#include <cerrno>
#include <cstring>
#include <new>

#include "ending_signals.h"
#include "standard_output.h"
#include "utils.h"
#include "vortapix.h"

namespace {

// Made before the program's other static objects (those of the libraries it
// is linked from included), since making those may already run out of memory.
struct OutOfMemoryEnding {
  OutOfMemoryEnding() { end_on_exhausted_memory("\nERROR: Out of memory\n"); }
};
[[maybe_unused]] __attribute__((init_priority(101))) const OutOfMemoryEnding out_of_memory_ending;

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  // Every allocation that fails ends the run with a message. Catching here
  // unwinds the run first, so that an output being written removes its
  // temporary file.
  try {
    status = vortapix_main(argc, argv);
  } catch (const std::bad_alloc&) {
    quit("Out of memory");
  }
  if (!close_standard_output()) quit("Could not write standard output: %s", std::strerror(errno));
  return status;
}
