// Opening a file for reading only when it is a regular file. The name is
// opened without blocking and examined on the open descriptor, so a FIFO, a
// device or a folder is turned away before any read could wait on it, and
// nothing can swap the file between the test and the open.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "file_handle.h"

enum class FileKind { kRegular, kDirectory, kFifo, kCharDevice, kBlockDevice, kSocket, kOther };

struct RegularFile {
  FilePtr file;                      // open in binary mode; null on failure
  FileKind kind = FileKind::kOther;  // what the name leads to, once it opened
  int error = 0;                     // errno of a failed open or examination
  uint64_t size = 0;                 // length in bytes of a regular file
};

inline FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

// A short description of a kind that is not a regular file: "a FIFO".
inline const char* describe_kind(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular:
      return "a regular file";
    case FileKind::kDirectory:
      return "a directory";
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kCharDevice:
      return "a character device";
    case FileKind::kBlockDevice:
      return "a block device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kOther:
      break;
  }
  return "not a file";
}

// On success file is set and kind is kRegular. When the name opens but is
// something else, file is null and kind says what it is; when it does not
// open at all, file is null and error holds the reason.
inline RegularFile open_regular_file(const char* name) {
  RegularFile result;
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  result.kind = kind_of(st.st_mode);
  if (result.kind != FileKind::kRegular) {
    ::close(fd);
    return result;
  }
  // Reads of a regular file never wait; the flag goes only for tidiness.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  result.size = static_cast<uint64_t>(st.st_size);
  result.file.reset(::fdopen(fd, "rb"));
  if (!result.file) {
    result.error = errno;
    ::close(fd);
  }
  return result;
}
