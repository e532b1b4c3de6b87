#include "run_report.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The descriptor named by the environment, or -1. Looked up once per run.
int named_report_fd() {
  const char* name = std::getenv(kReportFdVariable);
  if (!name) return -1;
  const std::string_view text(name);
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 3) return -1;
  return ::fcntl(value, F_GETFD) == -1 ? -1 : value;
}

// Where the records go, and whether they still do. A report is for a program
// that reads it as the run goes; one that has gone away, or that no longer
// reads, must not hold or end the run:
//  - a pipe or a socket is written only while it has room: a write never
//    waits longer than kMaxWait for the reader, so a pipe that nobody reads
//    stops the report instead of the run once it is full;
//  - a pipe whose reader has gone ends the report (EPIPE), not the run by
//    SIGPIPE;
//  - any failure ends the report: what was written stays a whole list of
//    records, at most its last record cut short, which a reader leaves out.
struct ReportChannel {
  int fd = -1;
  bool waits_for_reader = false;  // a pipe or FIFO: room is waited for
  bool socket = false;
};

ReportChannel& report_channel() {
  static ReportChannel channel = [] {
    ReportChannel opened;
    opened.fd = named_report_fd();
    struct stat st {};
    if (opened.fd >= 0 && ::fstat(opened.fd, &st) == 0) {
      opened.waits_for_reader = S_ISFIFO(st.st_mode);
      opened.socket = S_ISSOCK(st.st_mode);
    }
    return opened;
  }();
  return channel;
}

constexpr int kMaxWaitMilliseconds = 100;

// Whether a pipe has room for PIPE_BUF bytes within the wait.
bool room_to_write(int fd) {
  pollfd pfd{fd, POLLOUT, 0};
  for (;;) {
    const int ready = ::poll(&pfd, 1, kMaxWaitMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (pfd.revents & POLLOUT) != 0;
  }
}

// One write of at most `bytes` that never ends the process by SIGPIPE: the
// signal is held while writing, and one that the write raised is taken
// back before it is let through.
ssize_t write_without_sigpipe(const ReportChannel& channel, std::string_view bytes) {
  if (channel.socket)
    return ::send(channel.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
#ifdef __EMSCRIPTEN__
  return ::write(channel.fd, bytes.data(), bytes.size());
#else
  sigset_t pipe_signal;
  sigset_t held_before;
  sigset_t pending;
  ::sigemptyset(&pipe_signal);
  ::sigaddset(&pipe_signal, SIGPIPE);
  ::sigprocmask(SIG_BLOCK, &pipe_signal, &held_before);
  ::sigpending(&pending);
  const bool pending_before = ::sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = ::write(channel.fd, bytes.data(), bytes.size());
  if (written < 0 && errno == EPIPE && !pending_before) {
    const int error = errno;
    const timespec no_wait{};
    ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
    errno = error;
  }
  ::sigprocmask(SIG_SETMASK, &held_before, nullptr);
  return written;
#endif
}

bool write_all(const ReportChannel& channel, std::string_view bytes) {
  while (!bytes.empty()) {
    // A pipe takes PIPE_BUF bytes without waiting once it shows room.
    std::string_view piece = bytes;
    if (channel.waits_for_reader) {
      if (!room_to_write(channel.fd)) return false;
      piece = bytes.substr(0, PIPE_BUF);
    }
    const ssize_t written = write_without_sigpipe(channel, piece);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !channel.socket) continue;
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

// A header longer than this is no header of the tool's.
constexpr std::size_t kMaxHeadBytes = 128;

}  // namespace

void write_report_record(ReportKind kind, const ReportPlace& place, std::string_view text) {
  ReportChannel& channel = report_channel();
  if (channel.fd < 0) return;
  char head[kMaxHeadBytes];
  const int length =
      std::snprintf(head, sizeof head, "%s %lld %lld %lld %zu\n", kind_word(kind).data(),
                    static_cast<long long>(place.line), static_cast<long long>(place.columns.from),
                    static_cast<long long>(place.columns.to), text.size());
  if (length <= 0) return;
  // A report that cannot be written leaves the run as it is, and ends.
  if (!write_all(channel, std::string_view(head, static_cast<std::size_t>(length))) ||
      !write_all(channel, text) || !write_all(channel, "\n"))
    channel.fd = -1;
}

int report_descriptor() { return report_channel().fd; }

void end_report() { report_channel().fd = -1; }

// Opens the record that the header line in head_ announces.
bool ReportReader::take_head() {
  const std::string_view head = head_;
  const std::size_t space = head.find(' ');
  if (space == std::string_view::npos) return false;
  const std::string_view word = head.substr(0, space);
  ReportRecord record;
  if (word == kind_word(ReportKind::kError)) {
    record.kind = ReportKind::kError;
  } else if (word != kind_word(ReportKind::kNote)) {
    return false;
  }
  // The numbers end at a space each, the length at the header's end.
  const std::string line_end = head_ + "\n";
  std::size_t at = space + 1;
  int64_t length = 0;
  if (!read_number(line_end, at, ' ', record.line) ||
      !read_number(line_end, at, ' ', record.columns.from) ||
      !read_number(line_end, at, ' ', record.columns.to) ||
      !read_number(line_end, at, '\n', length) || at != line_end.size())
    return false;
  text_left_ = static_cast<uint64_t>(length);
  keep_ = record.kind == ReportKind::kError || text_left_ <= max_note_bytes_ - note_bytes_;
  if (keep_ && record.kind == ReportKind::kNote) note_bytes_ += text_left_;
  open_ = std::move(record);
  return true;
}

void ReportReader::read(std::string_view bytes) {
  while (!bytes.empty() && !ended_) {
    if (!open_) {
      const std::size_t end = bytes.find('\n');
      head_.append(bytes.substr(0, end));
      if (head_.size() > kMaxHeadBytes) ended_ = true;
      if (end == std::string_view::npos || ended_) return;
      bytes.remove_prefix(end + 1);
      ended_ = !take_head();
      head_.clear();
      continue;
    }
    const std::size_t part = static_cast<std::size_t>(std::min<uint64_t>(text_left_, bytes.size()));
    if (keep_) open_->text.append(bytes.substr(0, part));
    text_left_ -= part;
    bytes.remove_prefix(part);
    if (text_left_ > 0 || bytes.empty()) continue;
    // The text ends with a line end of its own.
    if (bytes.front() != '\n') {
      ended_ = true;
      return;
    }
    bytes.remove_prefix(1);
    if (keep_) {
      records_.push_back(std::move(*open_));
    } else {
      ++notes_left_out_;
    }
    open_.reset();
  }
}

std::vector<ReportRecord> read_report_records(std::string_view report) {
  ReportReader reader;
  reader.read(report);
  return reader.records();
}
