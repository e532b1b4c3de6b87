#include "quit_throws.h"

#include <cstdarg>
#include <cstdio>

namespace {

[[noreturn]] void throw_quit(int64_t line, const char* message, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, message, args);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, message, again);
  va_end(again);
  throw QuitThrown{line, std::move(text)};
}

}  // namespace

extern "C" [[noreturn]] void __wrap_quit(const char* message, ...) {
  va_list args;
  va_start(args, message);
  throw_quit(0, message, args);
}

extern "C" [[noreturn]] void __wrap_quit_at_line(int64_t line, const char* message, ...) {
  va_list args;
  va_start(args, message);
  throw_quit(line, message, args);
}
