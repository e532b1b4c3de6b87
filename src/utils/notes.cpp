#include <cstdarg>
#include <cstdio>

#include "utils.h"

void note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("Note: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}
