/*
 * Bytes come in blocks from the bounded input, then pass a filter that drops carriage returns and
 * latches the end at Ctrl-Z. Line reading and skipping both draw on that filter, so they share one
 * position. Opening again resets all of it.
 */
#include "textfile.h"

#include <cstdio>

namespace {
constexpr int kCtrlZ = 26;
constexpr std::array<int, 3> kUtf8Bom{0xEF, 0xBB, 0xBF};
}  // namespace

bool DosTextReader::open(const char* name, InputBounds bounds) {
  ended_ = false;
  pending_count_ = pending_next_ = 0;
  buffered_ = buffer_next_ = 0;
  open_ = input_.open(name, bounds);
  return open_;
}

void DosTextReader::skip_utf8_bom() {
  if (!open_ || pending_count_ != 0) return;
  for (const int expected : kUtf8Bom) {
    const int c = buffered_byte();
    // Each compared byte is kept, so after a mismatch such as EF BB 41 all three are replayed as
    // text before the buffer is read on.
    pending_[pending_count_++] = c;
    if (c != expected) return;
  }
  pending_count_ = 0;
}

int DosTextReader::next_byte() {
  if (pending_next_ < pending_count_) return pending_[pending_next_++];
  return buffered_byte();
}

int DosTextReader::buffered_byte() {
  if (buffer_next_ == buffered_) {
    buffered_ = input_.read(buffer_.data(), buffer_.size());
    buffer_next_ = 0;
    if (buffered_ == 0) return EOF;
  }
  return buffer_[buffer_next_++];
}

int DosTextReader::next_char() {
  while (!ended_) {
    const int c = next_byte();
    if (c == '\r') continue;
    if (c == EOF || c == kCtrlZ) {
      ended_ = true;
      break;
    }
    return c;
  }
  return EOF;
}

std::size_t DosTextReader::read_line(char* buf, std::size_t size) {
  if (!open_ || size == 0) return 0;
  std::size_t n = 0;
  // One place stays reserved for the terminator: with size 1 nothing is read and 0 comes back,
  // although the file has not ended.
  while (n + 1 < size) {
    const int c = next_char();
    if (c == EOF) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n;
}

std::size_t DosTextReader::skip_rest_of_line() {
  if (!open_) return 0;
  std::size_t skipped = 0;
  for (int c = next_char(); c != EOF && c != '\n'; c = next_char()) ++skipped;
  return skipped;
}
