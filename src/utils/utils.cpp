#include "utils.h"

#include <sys/stat.h>

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backup_name.h"
#include "findfile.h"
#include "le.h"
#include "run_report.h"
#include "visible_text.h"

namespace {

// The message goes out in its visible form (visible_text.h), since the names
// and expressions in it are outside text; formatting it allocates nothing.
[[noreturn]] void end_run(const ReportPlace& place, const char* message, va_list args) {
  static std::array<char, 16384> text;
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(text.data(), text.size(), message, args);
  if (length < 0) text[0] = '\0';

  write_report_record(ReportKind::kError, place, text.data());
  std::fputs("\nERROR: ", stderr);
  put_visible_format(stderr, message, again);
  va_end(again);
  std::fputc('\n', stderr);
  std::exit(1);
}

}  // namespace

void quit(const char* message, ...) {
  va_list args;
  va_start(args, message);
  end_run(0, message, args);
}

void quit_at_line(ReportPlace place, const char* message, ...) {
  va_list args;
  va_start(args, message);
  end_run(place, message, args);
}

namespace {

bool opens_for_writing(const char* access) {
  return std::strchr(access, 'w') != nullptr || std::strchr(access, 'a') != nullptr;
}

// Anything at that name, not only an ordinary file: whatever the open would
// replace is what the caller asked to keep.
bool name_exists(const char* filename) {
  struct stat st {};
  return ::lstat(filename, &st) == 0;
}

}  // namespace

FILE* openfile(const char* filename, const char* access, int backup) {
  if (backup && opens_for_writing(access) && name_exists(filename)) {
    // The caller asked to keep the old file: if it cannot be moved away, it must
    // not be truncated by the open either. A name is free when no ordinary
    // file has it.
    const auto moved = take_backup_name(filename, [filename](const std::string& name) {
      if (fileexists(name.c_str())) return BackupAttempt::kInUse;
      return std::rename(filename, name.c_str()) == 0 ? BackupAttempt::kTaken
                                                      : BackupAttempt::kFailed;
    });
    if (!moved) return nullptr;
  }
  return std::fopen(filename, access);
}

int fileexists(const char* filename) { return find_first_file(filename) ? 1 : 0; }

// DOS executable header, 28 bytes at the start of the file, all fields
// unsigned 16-bit little-endian:
//   0 mzid          "MZ" (or "ZM")        14 init_ss
//   2 image_l       bytes in last page    16 init_sp
//   4 image_h       512-byte pages        18 checksum
//   6 num_relocs                          20 init_ip
//   8 header_size   16-byte paragraphs    22 init_cs
//  10 min_paras                           24 reloc_offset
//  12 max_paras                           26 overlay_num
namespace {

constexpr std::size_t kExeHeaderSize = 28;
constexpr uint16_t kSignatureMZ = 0x5A4D;
constexpr uint16_t kSignatureZM = 0x4D5A;
constexpr uint32_t kPageSize = 512;
constexpr uint32_t kParagraphSize = 16;

EXE_HEADER decode_exe_header(const uint8_t* bytes) {
  uint16_t fields[kExeHeaderSize / 2];
  for (std::size_t i = 0; i < kExeHeaderSize / 2; ++i) fields[i] = load_le16(bytes + 2 * i);
  return EXE_HEADER{fields[0],  fields[1],  fields[2],  fields[3], fields[4],
                    fields[5],  fields[6],  fields[7],  fields[8], fields[9],
                    fields[10], fields[11], fields[12], fields[13]};
}

}  // namespace

int get_exe_image_size(FILE* f, uint32_t* imglen, uint32_t* headerlen) {
  *imglen = 0;
  *headerlen = 0;
  std::rewind(f);
  uint8_t bytes[kExeHeaderSize];
  if (std::fread(bytes, 1, kExeHeaderSize, f) != kExeHeaderSize) return 0;
  const EXE_HEADER header = decode_exe_header(bytes);
  if (header.mzid != kSignatureMZ && header.mzid != kSignatureZM) return 0;

  const uint32_t pages = header.image_h;
  const uint32_t file_length =
      header.image_l == 0 ? pages * kPageSize : (pages - 1) * kPageSize + header.image_l;
  *headerlen = header.header_size * kParagraphSize;
  *imglen = file_length - *headerlen;
  return 1;
}
