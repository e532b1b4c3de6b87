#include <cstdarg>
#include <cstdio>

#include "utils.h"
#include "visible_text.h"

namespace {
thread_local int silenced = 0;  // the NotesSilenced alive on this thread
}  // namespace

NotesSilenced::NotesSilenced() { ++silenced; }
NotesSilenced::~NotesSilenced() { --silenced; }

void note(const char* format, ...) {
  if (silenced > 0) return;
  va_list args;
  va_start(args, format);
  std::fputs("Note: ", stderr);
  put_visible_format(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}
