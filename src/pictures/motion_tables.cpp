// Reading a table file, whose layout table_format.h describes.
#include "motion_tables.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "file_handle.h"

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
  decode_table_file(bytes.data(), tables.posX, tables.delX, tables.posY, tables.delY);
  return true;
}

int used_entries(const MotionTables& tables) {
  for (int entry = kTableEntries; entry > 0; --entry) {
    const int k = entry - 1;
    if (tables.posX[k] || tables.delX[k] || tables.posY[k] || tables.delY[k]) return entry;
  }
  return 0;
}
