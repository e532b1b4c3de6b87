#include <cstdarg>
#include <cstdio>

#include "utils.h"
#include "visible_text.h"

void note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("Note: ", stderr);
  put_visible_format(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}
