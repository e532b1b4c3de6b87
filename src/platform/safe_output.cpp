#include "safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The permissions a newly created file would get: those of the file being
// replaced, or the usual 0666 less the process's umask.
mode_t mode_for_replacement(const struct stat* existing) {
  if (existing) return existing->st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Where the bytes really go: a symbolic link is followed, so that the link
// stays a link and its target is replaced.
std::string resolve_link(const char* name) {
  struct stat st {};
  if (::lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(name, real)) return real;
  }
  return name;
}

}  // namespace

SafeOutput::~SafeOutput() { discard(); }

// Callers may end the process right after a failure (the tool's fatal exit
// runs no destructors), so every failure removes the temporary file at once.
void SafeOutput::discard() {
  const int saved = errno;
  file_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  errno = saved;
}

bool SafeOutput::open(const char* name) {
  target_ = resolve_link(name);
  temp_.clear();
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    file_ = open_file(target_.c_str(), "wb");
    return file_ != nullptr;
  }

  std::string pattern = target_ + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  temp_ = pattern;
  if (::fchmod(fd, mode_for_replacement(exists ? &st : nullptr)) != 0 ||
      !(file_ = FilePtr(::fdopen(fd, "wb")))) {
    const int saved = errno;
    if (!file_) ::close(fd);
    discard();
    errno = saved;
    return false;
  }
  return true;
}

bool SafeOutput::commit() {
  if (!file_) return false;
  FILE* f = file_.release();
  const bool written = std::fflush(f) == 0 && !std::ferror(f);
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    if (!written) errno = write_errno;
    discard();
    return false;
  }
  if (temp_.empty()) return true;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  temp_.clear();
  return true;
}
