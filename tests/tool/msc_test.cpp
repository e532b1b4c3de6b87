/*
 * Checks the bytes export_MSC writes from the four global tables, and what it leaves in the folder
 * when it fails. The tables are shared by the whole process, so each test clears them before it
 * exports to a path and looks at the result. The failure cases are death tests, because export_MSC
 * then ends the process with status 1.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "file_size_limit.h"
#include "temp_dir.h"
#include "vortapix.h"

namespace {

void clear_tables() {
  MSCposX = {};
  MSCdelX = {};
  MSCposY = {};
  MSCdelY = {};
}

TEST(ExportMsc, FourTablesLittleEndianInOrder) {
  clear_tables();
  MSCposX[0] = 40832;  // column 319
  MSCdelX[1] = -1;
  MSCposY[2] = 0x1234;
  MSCdelY[3999] = -32768;
  TempDir dir;
  const std::string out = dir.file("out.msc");
  export_MSC(out.c_str());

  const std::string bytes = read_file(out);
  ASSERT_EQ(bytes.size(), 32000u);
  auto at = [&bytes](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
  // 40832 is 319 * 128 = 0x9F80, stored low byte first.
  EXPECT_EQ(at(0), 0x80);
  EXPECT_EQ(at(1), 0x9F);
  EXPECT_EQ(at(8000 + 2), 0xFF);
  EXPECT_EQ(at(8000 + 3), 0xFF);
  EXPECT_EQ(at(16000 + 4), 0x34);
  EXPECT_EQ(at(16000 + 5), 0x12);
  EXPECT_EQ(at(31998), 0x00);
  EXPECT_EQ(at(31999), 0x80);
  std::size_t nonzero = 0;
  for (char c : bytes) nonzero += c != 0;
  // Two bytes each for 40832, -1 and 0x1234, but one for -32768 (0x8000), whose low byte is zero.
  EXPECT_EQ(nonzero, 7u);
}

TEST(ExportMscDeathTest, FailuresEndTheRunAndKeepThePreviousFile) {
  clear_tables();
  TempDir dir;
  EXPECT_EXIT(export_MSC(dir.file("no/such/dir/out.msc").c_str()), testing::ExitedWithCode(1),
              "^\nERROR: Could not create output file .*out.msc: No such file or directory\n$");
  EXPECT_EXIT(export_MSC("/dev/full"), testing::ExitedWithCode(1),
              "^\nERROR: Could not write output file /dev/full: No space left on device\n$");
  EXPECT_EXIT(export_MSC(dir.path().c_str()), testing::ExitedWithCode(1),
              "^\nERROR: Could not create output file .*: Is a directory\n$");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no temporary file left behind";
}

TEST(ExportMscDeathTest, AFailedWriteKeepsThePreviousFileAndLeavesNoTemporary) {
  clear_tables();
  TempDir dir;
  const std::string out = dir.file("out.msc");
  write_file(out, "previous");
  EXPECT_EXIT(
      {
        const FileSizeLimit disk_full_after(1000);
        export_MSC(out.c_str());
      },
      testing::ExitedWithCode(1),
      "^\nERROR: Could not write output file .*out.msc: File too large\n$");
  EXPECT_EQ(read_file(out), "previous");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file left behind";
}

TEST(ExportMsc, ReplacesAnExistingFileWhole) {
  clear_tables();
  TempDir dir;
  const std::string out = dir.file("out.msc");
  // The old file is longer than the new one, so writing over it in place would leave 8000 bytes of
  // x at the end.
  write_file(out, std::string(40000, 'x'));
  export_MSC(out.c_str());
  EXPECT_EQ(read_file(out), std::string(32000, '\0'));
}

}  // namespace
