// Table file layout: four tables of kTableEntries entries each, one after the
// other, every entry a 16-bit little-endian integer (signed ones in two's
// complement). There is no header, count or trailer.
//
//   offset   bytes  table
//        0   8000   posX  unsigned, start column x 128
//     8000   8000   delX  signed, column delta, positive to the right
//    16000   8000   posY  unsigned, start row x 128, row 0 at the top
//    24000   8000   delY  signed, row delta, positive down the screen
#include "motion_tables.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "file_handle.h"
#include "le.h"

namespace {

template <typename Entry>
void decode_table(const uint8_t* bytes, std::array<Entry, kTableEntries>& table) {
  for (auto& entry : table) {
    entry = static_cast<Entry>(load_le16(bytes));
    bytes += 2;
  }
}

}  // namespace

bool read_table_file(const char* name, MotionTables& tables, std::string& error) {
  const FilePtr file = open_file(name, "rb");
  if (!file) {
    error = std::string("cannot open table file '") + name + "': " + std::strerror(errno);
    return false;
  }
  // One byte more than a table file holds, so that a longer file is noticed.
  std::vector<uint8_t> bytes(kTableFileSize + 1);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get())) {
    error = std::string("cannot read table file '") + name + "': " + std::strerror(errno);
    return false;
  }
  if (got != kTableFileSize) {
    const std::string size =
        got > kTableFileSize ? "more than " + std::to_string(kTableFileSize) : std::to_string(got);
    error = std::string("'") + name + "' is not a table file: it holds " + size +
            " bytes instead of " + std::to_string(kTableFileSize);
    return false;
  }
  decode_table(bytes.data() + 0 * kTableBytes, tables.posX);
  decode_table(bytes.data() + 1 * kTableBytes, tables.delX);
  decode_table(bytes.data() + 2 * kTableBytes, tables.posY);
  decode_table(bytes.data() + 3 * kTableBytes, tables.delY);
  return true;
}

int used_entries(const MotionTables& tables) {
  for (int entry = kTableEntries; entry > 0; --entry) {
    const int k = entry - 1;
    if (tables.posX[k] || tables.delX[k] || tables.posY[k] || tables.delY[k]) return entry;
  }
  return 0;
}
