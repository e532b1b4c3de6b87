// The output file: the four motion tables one after the other, 4000 entries
// of 16 bits each, least significant byte first, 32,000 bytes in all. No
// header, count or trailer.
//
//   offset  bytes  contents
//        0   8000  MSCposX  start column × 128, unsigned
//     8000   8000  MSCdelX  column delta, 1/128 pixel, signed (two's complement)
//    16000   8000  MSCposY  start row × 128, unsigned
//    24000   8000  MSCdelY  row delta, 1/128 pixel, signed
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "le.h"
#include "safe_output.h"
#include "utils.h"
#include "vortapix.h"

std::array<uint16_t, kTableEntries> MSCposX{};
std::array<int16_t, kTableEntries> MSCdelX{};
std::array<uint16_t, kTableEntries> MSCposY{};
std::array<int16_t, kTableEntries> MSCdelY{};

namespace {

constexpr std::size_t kTableBytes = kTableEntries * 2;
constexpr std::size_t kFileBytes = 4 * kTableBytes;
static_assert(kFileBytes == 32000);

template <typename Entry>
void encode_table(const std::array<Entry, kTableEntries>& table, uint8_t* out) {
  for (std::size_t i = 0; i < table.size(); ++i)
    store_le16(out + 2 * i, static_cast<uint16_t>(table[i]));
}

}  // namespace

void export_MSC(const char* outfile) {
  std::vector<uint8_t> bytes(kFileBytes);
  encode_table(MSCposX, bytes.data());
  encode_table(MSCdelX, bytes.data() + kTableBytes);
  encode_table(MSCposY, bytes.data() + 2 * kTableBytes);
  encode_table(MSCdelY, bytes.data() + 3 * kTableBytes);

  // The previous output survives any failure: the new one replaces it only
  // once it has been written and closed completely.
  SafeOutput out;
  if (!out.open(outfile))
    quit("Could not create output file %s: %s", outfile, std::strerror(errno));
  // Another table is simply replaced, but a file of any other kind (the
  // arguments swapped, a mistyped name) is the user's and is kept.
  if (const auto size = out.replaced_size(); size && *size != 0 && *size != kFileBytes)
    out.keep_previous();
  // quit runs no destructors, so a failed output is given up before it.
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size() || !out.commit()) {
    const int error = errno;
    out.discard();
    quit("Could not write output file %s: %s", outfile, std::strerror(error));
  }
  if (!out.backup().empty())
    std::fprintf(stderr, "kept the previous %s as %s\n", outfile, out.backup().c_str());
}
