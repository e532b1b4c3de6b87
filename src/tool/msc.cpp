// The output file: the four motion tables as one table file, laid out as
// table_format.h describes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "file_handle.h"
#include "safe_output.h"
#include "utils.h"
#include "visible_text.h"
#include "vortapix.h"

PositionTable MSCposX{};
DeltaTable MSCdelX{};
PositionTable MSCposY{};
DeltaTable MSCdelY{};

namespace {

bool all_zero(const std::vector<uint8_t>& bytes) {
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

void export_MSC(const char* outfile) {
  std::vector<uint8_t> bytes(kTableFileSize);
  encode_table_file(MSCposX, MSCdelX, MSCposY, MSCdelY, bytes.data());

  // The previous output survives any failure: the new one replaces it only
  // once it has been written and closed completely.
  SafeOutput out;
  if (!out.open(outfile))
    quit("Could not create output file %s: %s", outfile, std::strerror(errno));
  // Another table is simply replaced, but a file of any other kind (the
  // arguments swapped, a mistyped name) is the user's and is kept.
  if (const auto size = out.replaced_size(); size && *size != 0 && *size != kTableFileSize)
    out.keep_previous();
  // Empty tables over a table with points are most often a typo in the
  // instruction file ("l00" for 100): the effect that worked is kept too.
  if (out.replaced_size() == kTableFileSize && all_zero(bytes) && holds_points(outfile))
    out.keep_previous();
  // quit runs no destructors, so a failed output is given up before it.
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size() || !out.commit()) {
    const int error = errno;
    out.discard();
    quit("Could not write output file %s: %s", outfile, std::strerror(error));
  }
  if (!out.backup().empty())
    std::fprintf(stderr, "kept the previous %s as %s\n", visible_text(outfile).c_str(),
                 visible_text(out.backup()).c_str());
}
