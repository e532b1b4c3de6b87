#include "table_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "file_handle.h"
#include "table_format.h"

namespace {

bool all_zero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// Whether the regular file `name` is a table file that places at least one
// point somewhere or moves one: a table whose bytes are not all zero. Anything
// that cannot be read as such counts as not.
bool holds_points(const char* name) {
  const UniqueFd fd(::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) != kTableFileSize)
    return false;
  std::vector<uint8_t> bytes(kTableFileSize);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return !all_zero(bytes);
}

}  // namespace

void keep_what_tables_must_not_replace(SafeOutput& out, const char* name,
                                       std::span<const uint8_t> bytes) {
  const std::optional<uint64_t> size = out.replaced_size();
  if (!size) return;
  if (*size != 0 && *size != kTableFileSize) out.keep_previous();
  if (*size == kTableFileSize && all_zero(bytes) && holds_points(name)) out.keep_previous();
}
