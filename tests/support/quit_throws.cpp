/*
 * Both wraps hand their variadic arguments to one helper, which formats the message and throws it
 * with the line.
 */
#include "quit_throws.h"

#include <cstdarg>

#include "utils.h"

namespace {

[[noreturn]] void throw_quit(int64_t line, const char* message, va_list args) {
  throw QuitThrown{line, vformatted(message, args)};
}

}  // namespace

// C linkage keeps the name unmangled: --wrap redirects calls of quit to exactly the symbol
// __wrap_quit.
extern "C" [[noreturn]] void __wrap_quit(const char* message, ...) {
  va_list args;
  va_start(args, message);
  throw_quit(0, message, args);
}

extern "C" [[noreturn]] void __wrap_quit_at_line(ReportPlace place, const char* message, ...) {
  va_list args;
  va_start(args, message);
  throw_quit(place.line, message, args);
}
