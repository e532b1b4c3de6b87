#include <cerrno>
#include <cstring>

#include "standard_output.h"
#include "utils.h"
#include "vortapix.h"

int main(int argc, char** argv) {
  const int status = vortapix_main(argc, argv);
  if (!close_standard_output()) quit("Could not write standard output: %s", std::strerror(errno));
  return status;
}
