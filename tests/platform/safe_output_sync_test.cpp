// The order in which a replacement reaches the disk: the new file's data is
// synced before the rename puts it in place, and the folder after it, so that
// a power cut leaves either the old file or the complete new one. The calls
// are observed through the linker's --wrap of fsync, rename and renameat;
// linkat and openat are wrapped too, to play a file system without hard
// links (nor files without a name, which need them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "safe_output.h"
#include "temp_dir.h"

namespace {
std::vector<std::string> calls;
bool hard_links_fail = false;
}  // namespace

extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __real_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags);
int __real_openat(int dir, const char* name, int flags, ...);

int __wrap_fsync(int fd) {
  struct stat st {};
  calls.push_back(::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "sync folder" : "sync file");
  return __real_fsync(fd);
}
int __wrap_rename(const char* from, const char* to) {
  calls.push_back("rename");
  return __real_rename(from, to);
}
int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  calls.push_back("rename");
  return __real_renameat(from_dir, from, to_dir, to);
}
int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  calls.push_back("link");
  if (!hard_links_fail) return __real_linkat(from_dir, from, to_dir, to, flags);
  errno = EPERM;  // what vfat answers
  return -1;
}
int __wrap_openat(int dir, const char* name, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, unsigned));
    va_end(args);
  }
  if (hard_links_fail && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;  // vfat again
    return -1;
  }
  return __real_openat(dir, name, flags, mode);
}
}

namespace {

TEST(SafeOutputSync, DataReachesTheDiskBeforeItsName) {
  TempDir dir;
  for (const bool replaces : {false, true}) {
    if (replaces) write_file(dir.file("out.msc"), "old");
    calls.clear();
    SafeOutput out;
    ASSERT_TRUE(out.open(dir.file("out.msc").c_str()));
    std::fputs("new", out.stream());
    ASSERT_TRUE(out.commit());
    // The file without a name gets one: the final one for a new file, else a
    // temporary one that the rename then puts in place.
    const std::vector<std::string> expected =
        replaces ? std::vector<std::string>{"sync file", "link", "rename", "sync folder"}
                 : std::vector<std::string>{"sync file", "link", "sync folder"};
    EXPECT_EQ(calls, expected) << (replaces ? "replacing" : "creating");
    EXPECT_EQ(read_file(dir.file("out.msc")), "new");
  }
}

// Without hard links the previous file is moved to its backup name instead,
// and the new one is written to a named temporary file from the start.
TEST(SafeOutputSync, ABackupIsMadeWhereHardLinksFail) {
  TempDir dir;
  for (const bool links_fail : {false, true}) {
    write_file(dir.file("notes.txt"), "previous");
    hard_links_fail = links_fail;
    SafeOutput out;
    ASSERT_TRUE(out.open(dir.file("notes.txt").c_str()));
    out.keep_previous();
    std::fputs("new", out.stream());
    ASSERT_TRUE(out.commit());
    hard_links_fail = false;
    const std::string backup = dir.file(links_fail ? "notes.txt.bak1" : "notes.txt.bak0");
    EXPECT_EQ(out.backup(), backup);
    EXPECT_EQ(read_file(backup), "previous");
    EXPECT_EQ(read_file(dir.file("notes.txt")), "new");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            3)
      << "no temporary file";
}

}  // namespace
