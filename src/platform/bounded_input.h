// Reading an input that may never end, within a size and a time. A name may
// lead to a FIFO whose writer never writes or never closes, to a device such
// as /dev/zero, to a file that keeps growing, or to a sparse file of many
// gigabytes: each ends as too large or too slow instead of holding the
// reader. A regular file longer than the limit is refused before its first
// byte is read; any other kind is read without blocking, waiting for its
// data only until the time is up.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "file_handle.h"

struct InputBounds {
  uint64_t max_bytes = std::numeric_limits<uint64_t>::max();
  // The time the whole input may take to arrive, counted from the open;
  // zero for no limit. Regular files are read without it, since their reads
  // do not wait for a writer.
  std::chrono::milliseconds max_time{0};
};

enum class InputEnd {
  kNotYet,    // reading goes on
  kEnd,       // the input ended within its bounds
  kError,     // a read failed (error() says why)
  kTooLarge,  // the input holds, or went on to, more than max_bytes
  kTooSlow,   // the input did not end within max_time
};

class BoundedInput {
 public:
  // False, with errno set, when the name cannot be opened.
  bool open(const char* name, InputBounds bounds);

  // Reads up to `size` bytes into buf. Returns the number read; 0 once the
  // input has ended (see end()). Nothing beyond max_bytes is ever returned.
  std::size_t read(unsigned char* buf, std::size_t size);

  InputEnd end() const { return end_; }
  int error() const { return error_; }
  // The length of a regular file found too large when it was opened, else 0.
  uint64_t refused_size() const { return refused_size_; }

 private:
  bool wait_for_data();

  UniqueFd fd_;
  InputBounds bounds_;
  bool regular_ = false;
  std::chrono::steady_clock::time_point deadline_{};
  uint64_t taken_ = 0;
  uint64_t refused_size_ = 0;
  InputEnd end_ = InputEnd::kEnd;
  int error_ = 0;
};
