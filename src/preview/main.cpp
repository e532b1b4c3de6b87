#include <cerrno>
#include <cstdio>
#include <cstring>

#include "preview_cli.h"
#include "standard_output.h"

int main(int argc, char** argv) {
  const int status = preview_main(argc, argv);
  if (!close_standard_output()) {
    std::fprintf(stderr, "vortapix-preview: cannot write standard output: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return status;
}
