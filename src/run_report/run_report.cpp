/*
 * Passes a run's messages to another program as length-prefixed records: the writer sends each one
 * to a descriptor found through the environment, and the reader turns the collected bytes back
 * into a list. Both sides take the kind's word from the same function, so they cannot disagree on
 * it. The descriptor is looked up at the first record and kept, so later changes to the
 * environment have no effect.
 */
#include "run_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

// The descriptor named by the environment, or -1. Looked up once per run.
int report_fd() {
  static const int fd = [] {
    const char* name = std::getenv(kReportFdVariable);
    if (!name) return -1;
    const std::string_view text(name);
    int value = -1;
    // The whole value must be a number of 3 or more: "7x" and "2" both give -1, which keeps
    // records out of the standard streams.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 3) return -1;
    return ::fcntl(value, F_GETFD) == -1 ? -1 : value;
  }();
  return fd;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure too, or the loop could spin forever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

constexpr std::string_view kind_word(ReportKind kind) {
  return kind == ReportKind::kError ? "error" : "note";
}

// A decimal number ending at `end` in `text` from `at` on; moves `at` past it.
bool read_number(std::string_view text, std::size_t& at, char end, int64_t& value) {
  const std::size_t stop = text.find(end, at);
  if (stop == std::string_view::npos || stop == at) return false;
  const auto [past, error] = std::from_chars(text.data() + at, text.data() + stop, value);
  // from_chars accepts a minus sign, so negative values are refused here.
  if (error != std::errc() || past != text.data() + stop || value < 0) return false;
  at = stop + 1;
  return true;
}

}  // namespace

void write_report_record(ReportKind kind, int64_t line, std::string_view text) {
  const int fd = report_fd();
  if (fd < 0) return;
  // The longest head, "error" with two 20-character numbers, takes 48 bytes.
  char head[64];
  const int length = std::snprintf(head, sizeof head, "%s %lld %zu\n", kind_word(kind).data(),
                                   static_cast<long long>(line), text.size());
  if (length <= 0) return;
  // A report that cannot be written leaves the run as it is.
  if (write_all(fd, std::string_view(head, static_cast<std::size_t>(length))) &&
      write_all(fd, text))
    write_all(fd, "\n");
}

std::vector<ReportRecord> read_report_records(std::string_view report) {
  std::vector<ReportRecord> records;
  std::size_t at = 0;
  while (at < report.size()) {
    const std::size_t space = report.find(' ', at);
    if (space == std::string_view::npos) break;
    const std::string_view word = report.substr(at, space - at);
    ReportRecord record;
    if (word == kind_word(ReportKind::kError)) {
      record.kind = ReportKind::kError;
    } else if (word != kind_word(ReportKind::kNote)) {
      break;
    }
    at = space + 1;
    int64_t length = 0;
    if (!read_number(report, at, ' ', record.line) || !read_number(report, at, '\n', length)) break;
    const auto size = static_cast<std::size_t>(length);
    // In "note 12 5\nhello\n" the text starts at 10, its closing newline is at 15 and the next
    // record starts at 16.
    if (report.size() - at < size + 1 || report[at + size] != '\n') break;
    record.text = std::string(report.substr(at, size));
    at += size + 1;
    records.push_back(std::move(record));
  }
  return records;
}
