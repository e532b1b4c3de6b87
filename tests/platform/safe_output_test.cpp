/*
 * Checks that a file's new content takes its place at the commit and not before. The cases write
 * through the output's stdio stream, in a scratch folder or to a device, then commit or let the
 * object go out of scope. Results are judged by reading the target back and by counting the
 * folder's entries, where one means just the target. Errors can surface at open, at the write or
 * at the commit, so a caller needs all three results. The last case races a second thread that
 * keeps replacing the same file.
 */
#include "safe_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "file_size_limit.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// True says that the stream took all the bytes. Some may still sit in its buffer, so a disk error
// can first show in commit().
bool write_all(SafeOutput& out, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) == bytes.size();
}

TEST(SafeOutput, ReplacesTheFileOnlyOnCommit) {
  TempDir dir;
  const std::string name = dir.file("out.msc");
  write_file(name, "old");
  {
    SafeOutput out;
    ASSERT_TRUE(out.open(name.c_str()));
    ASSERT_TRUE(write_all(out, "new content"));
    EXPECT_EQ(read_file(name), "old") << "nothing replaced before the commit";
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(read_file(name), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary file left behind";
}

TEST(SafeOutput, AnAbandonedOutputLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string name = dir.file("out.msc");
  write_file(name, "old");
  {
    SafeOutput out;
    ASSERT_TRUE(out.open(name.c_str()));
    // With no commit, the end of this block destroys the output, which has to discard what was
    // written.
    write_all(out, "partial");
  }
  EXPECT_EQ(read_file(name), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SafeOutput, KeepsThePermissionsOfTheReplacedFile) {
  TempDir dir;
  const std::string name = dir.file("out.msc");
  write_file(name, "old");
  // Mode 0640 differs from the 0644 that a new file gets under the common umask of 022, so a match
  // is no accident.
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  SafeOutput out;
  ASSERT_TRUE(out.open(name.c_str()));
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(fs::status(name).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SafeOutput, ASymbolicLinkStaysALinkToTheNewContent) {
  TempDir dir;
  write_file(dir.file("real.msc"), "old");
  fs::create_symlink("real.msc", dir.path() / "link.msc");
  SafeOutput out;
  ASSERT_TRUE(out.open(dir.file("link.msc").c_str()));
  ASSERT_TRUE(write_all(out, "new"));
  ASSERT_TRUE(out.commit());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.msc"));
  EXPECT_EQ(read_file(dir.file("real.msc")), "new");
}

TEST(SafeOutput, FailuresAreReported) {
  TempDir dir;
  SafeOutput missing_dir;
  EXPECT_FALSE(missing_dir.open(dir.file("no/such/dir/out.msc").c_str()));
  SafeOutput a_directory;
  EXPECT_FALSE(a_directory.open(dir.path().c_str()));

  SafeOutput full;
  ASSERT_TRUE(full.open("/dev/full")) << "a device is written directly";
  // The result is left unchecked, since the failure that counts here is the one commit() reports.
  write_all(full, std::string(64 * 1024, 'x'));
  EXPECT_FALSE(full.commit());
}

TEST(SafeOutput, AFailedWriteKeepsTheOldFileAndRemovesTheTemporaryAtOnce) {
  TempDir dir;
  const std::string name = dir.file("out.msc");
  write_file(name, "old");
  SafeOutput out;
  ASSERT_TRUE(out.open(name.c_str()));
  {
    const FileSizeLimit limit(1000);
    EXPECT_FALSE(write_all(out, std::string(32000, 'x')));
    // errno is read straight after the write, before another call can change it.
    EXPECT_EQ(errno, EFBIG);
    EXPECT_FALSE(out.commit());
  }
  EXPECT_EQ(read_file(name), "old");
  // Still inside the output's lifetime: a caller that exits now leaves nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SafeOutput, WritesDevicesDirectly) {
  SafeOutput out;
  ASSERT_TRUE(out.open("/dev/null"));
  ASSERT_TRUE(write_all(out, "discarded"));
  EXPECT_TRUE(out.commit());
}

}  // namespace

// Two writers of one output at once: one's rename can land between the
// other's open and its look at the folder. That run opens the name again
// instead of failing.
TEST(SafeOutput, AFileReplacedWhileBeingOpenedIsOpenedAgain) {
  TempDir dir;
  const std::string name = dir.file("out.msc");
  write_file(name, "first");
  std::atomic<bool> done = false;
  std::thread other_writer([&] {
    for (int i = 0; !done; ++i) {
      const std::string next = dir.file("next-" + std::to_string(i % 2));
      write_file(next, "other");
      std::rename(next.c_str(), name.c_str());
    }
  });
  int failed = 0;
  for (int i = 0; i < 500; ++i) {
    SafeOutput out;
    // Either writer may come last, so failed runs are counted and the content is left unchecked.
    if (!out.open(name.c_str()) || !write_all(out, "ours") || !out.commit()) ++failed;
  }
  // The thread loops until it sees this flag, so joining first would wait for ever.
  done = true;
  other_writer.join();
  EXPECT_EQ(failed, 0);
}
