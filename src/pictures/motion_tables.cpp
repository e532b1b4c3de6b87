// Reading a table file, whose layout table_format.h describes.
#include "motion_tables.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "bounded_input.h"

namespace {

// A FIFO or a device has this long to deliver the whole table file.
constexpr std::chrono::seconds kMaxTableTime{10};

}  // namespace

bool read_table_file(const char* name, MotionTables& tables, std::string& error) {
  BoundedInput input;
  if (!input.open(name, {kTableFileSize, kMaxTableTime})) {
    error = std::string("cannot open table file '") + name + "': " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes(kTableFileSize);
  std::size_t got = 0;
  while (const std::size_t n = input.read(bytes.data() + got, bytes.size() - got)) got += n;
  // One byte more than a table file holds, so that a longer file is noticed.
  uint8_t beyond = 0;
  if (got == kTableFileSize) input.read(&beyond, 1);
  if (input.end() == InputEnd::kError) {
    error = std::string("cannot read table file '") + name + "': " + std::strerror(input.error());
    return false;
  }
  if (input.end() == InputEnd::kTooSlow) {
    error = std::string("cannot read table file '") + name + "': it did not end within " +
            std::to_string(kMaxTableTime.count()) + " seconds";
    return false;
  }
  if (input.end() == InputEnd::kTooLarge) {
    error = std::string("'") + name + "' is not a table file: it holds more than " +
            std::to_string(kTableFileSize) + " bytes instead of " + std::to_string(kTableFileSize);
    return false;
  }
  if (got != kTableFileSize) {
    error = std::string("'") + name + "' is not a table file: it holds " + std::to_string(got) +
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
