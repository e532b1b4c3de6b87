#include "standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool close_standard_output() {
  // A write that failed earlier set the error flag; its errno is long gone.
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_error = errno;
  const bool closed = std::fclose(stdout) == 0;
  if (!flushed) errno = flush_error;
  if (failed_before && flushed && closed) errno = EIO;
  return !failed_before && flushed && closed;
}

int standard_output_error() {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags == -1) return errno;
  return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}
