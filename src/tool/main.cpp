#include "ending_signals.h"
#include "vortapix.h"

namespace {

// Made before the program's other static objects (those of the libraries it
// is linked from included), since making those may already run out of memory.
struct OutOfMemoryEnding {
  OutOfMemoryEnding() { end_on_exhausted_memory("\nERROR: Out of memory\n"); }
};
[[maybe_unused]] __attribute__((init_priority(101))) const OutOfMemoryEnding out_of_memory_ending;

}  // namespace

int main(int argc, char** argv) { return run_vortapix_program(argc, argv); }
