// Reading text files the way the DOS C library's text mode did: carriage
// returns are dropped, a Ctrl-Z (byte 26) ends the file, and lines come in
// pieces no longer than the caller's buffer allows, like fgets; the rest of a
// line too long for the buffer can be passed over. The file is read within
// the caller's bounds (bounded_input.h): an input beyond them reads as ended,
// and input_end() tells why.
#pragma once

#include <array>
#include <cstddef>

#include "bounded_input.h"

class DosTextReader {
 public:
  // False, with errno set, when the file cannot be opened for reading.
  bool open(const char* name, InputBounds bounds = {});

  // Skips a UTF-8 byte order mark (EF BB BF) when the file starts with one, as
  // files saved by Windows editors do. Call it right after open; bytes that
  // only begin like the mark are read as text.
  void skip_utf8_bom();

  // Reads the next piece of a line into buf, zero-terminated: at most size - 1
  // characters, up to and including the line feed. Returns the number of
  // characters read (a piece may hold zero bytes of its own); 0 at the end of
  // the file or on a read error (see failed()).
  std::size_t read_line(char* buf, std::size_t size);

  // Reads on to the end of the current line, its line feed included, keeping
  // nothing. Returns the number of characters passed over before the line
  // feed: 0 when the piece last read already ended its line.
  std::size_t skip_rest_of_line();

  // True when reading stopped because of an error rather than the file's end.
  bool failed() const { return input_.end() == InputEnd::kError; }
  // How the input ended, once reading has stopped: kEnd also for a Ctrl-Z.
  const BoundedInput& input() const { return input_; }

 private:
  int buffered_byte();
  int next_byte();
  int next_char();

  BoundedInput input_;
  bool open_ = false;
  std::array<unsigned char, 16384> buffer_{};
  std::size_t buffered_ = 0;
  std::size_t buffer_next_ = 0;
  // Bytes read ahead by skip_utf8_bom that turned out to be text.
  std::array<int, 3> pending_{};
  std::size_t pending_count_ = 0;
  std::size_t pending_next_ = 0;
  bool ended_ = false;
};
