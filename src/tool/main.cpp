#include <cerrno>
#include <cstring>
#include <new>

#include "standard_output.h"
#include "utils.h"
#include "vortapix.h"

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
