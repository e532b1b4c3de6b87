#include <cstdarg>
#include <cstdio>
#include <string>

#include "run_report.h"
#include "utils.h"
#include "visible_text.h"

namespace {

void vnote(const ReportPlace& place, const char* format, va_list args) {
  const std::string text = vformatted(format, args);
  // Shown in its visible form (visible_text.h): the values are outside text.
  // A note is one line, so a tab or line feed in a value is escaped too.
  std::fputs("Note: ", stderr);
  put_visible_text(stderr, text, Layout::kEscaped);
  std::fputc('\n', stderr);
  write_report_record(ReportKind::kNote, place, text);
}

}  // namespace

std::string vformatted(const char* format, va_list args) {
  va_list again;
  // The measuring pass uses up args, so the writing pass needs a copy taken before it.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformatted(format, args);
  va_end(args);
  return text;
}

void note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vnote(0, format, args);
  va_end(args);
}

void note_at_line(ReportPlace place, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vnote(place, format, args);
  va_end(args);
}
