#include "bounded_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool BoundedInput::open(const char* name, InputBounds bounds) {
  bounds_ = bounds;
  taken_ = 0;
  refused_size_ = 0;
  error_ = 0;
  end_ = InputEnd::kEnd;
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  fd_.reset(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd_) return false;
  end_ = InputEnd::kNotYet;
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) {
    error_ = errno;
    end_ = InputEnd::kError;
    return true;
  }
  regular_ = S_ISREG(st.st_mode);
  if (regular_ && static_cast<uint64_t>(st.st_size) > bounds_.max_bytes) {
    refused_size_ = static_cast<uint64_t>(st.st_size);
    end_ = InputEnd::kTooLarge;
  }
  deadline_ = std::chrono::steady_clock::now() + bounds_.max_time;
  return true;
}

// True once the descriptor has data or its end to give; false when the time
// ran out or the wait failed, with end_ saying which.
bool BoundedInput::wait_for_data() {
  for (;;) {
    int timeout = -1;
    if (bounds_.max_time.count() > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        end_ = InputEnd::kTooSlow;
        return false;
      }
      timeout = static_cast<int>(std::min<int64_t>(left.count() + 1, 60'000));
    }
    pollfd pfd{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, timeout);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      error_ = errno;
      end_ = InputEnd::kError;
      return false;
    }
  }
}

std::size_t BoundedInput::read(unsigned char* buf, std::size_t size) {
  while (end_ == InputEnd::kNotYet && size > 0) {
    // A FIFO without a writer reads as ended at once: its data are waited
    // for first, however the kind of input reports them.
    if (!regular_ && !wait_for_data()) return 0;
    // One byte beyond the limit tells a longer input from one that fits.
    const uint64_t room = bounds_.max_bytes - std::min(taken_, bounds_.max_bytes);
    const uint64_t wanted = room == UINT64_MAX ? room : room + 1;
    const auto ask = static_cast<std::size_t>(std::min<uint64_t>(size, wanted));
    const ssize_t got = ::read(fd_.get(), buf, ask);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      error_ = errno;
      end_ = InputEnd::kError;
      return 0;
    }
    if (got == 0) {
      end_ = InputEnd::kEnd;
      return 0;
    }
    taken_ += static_cast<uint64_t>(got);
    if (taken_ > bounds_.max_bytes) {
      end_ = InputEnd::kTooLarge;
      return 0;
    }
    return static_cast<std::size_t>(got);
  }
  return 0;
}
