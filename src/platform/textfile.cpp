#include "textfile.h"

#include <cstdio>

namespace {
constexpr int kCtrlZ = 26;
}

bool DosTextReader::open(const char* name) {
  file_ = open_file(name, "rb");
  ended_ = false;
  failed_ = false;
  return file_ != nullptr;
}

int DosTextReader::next_char() {
  while (!ended_) {
    const int c = std::fgetc(file_.get());
    if (c == '\r') continue;
    if (c == EOF || c == kCtrlZ) {
      ended_ = true;
      failed_ = c == EOF && std::ferror(file_.get());
      break;
    }
    return c;
  }
  return EOF;
}

std::size_t DosTextReader::read_line(char* buf, std::size_t size) {
  if (!file_ || size == 0) return 0;
  std::size_t n = 0;
  while (n + 1 < size) {
    const int c = next_char();
    if (c == EOF) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n;
}
