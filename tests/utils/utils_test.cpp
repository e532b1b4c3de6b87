/*
 * Checks the helpers for fatal errors, for opening files with a numbered backup, for finding files
 * and for reading the size fields of an EXE header. Since quit ends the process, its tests run it
 * in a child process and match the exit status and standard error against a pattern. The others
 * work on real files in a temporary folder that belongs to one test, so no test sees another's
 * files. The openfile tests mostly follow one path: put old files in place, write through the
 * function, then read back both the new file and its backups.
 */
#include "utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// quit --------------------------------------------------------------------

TEST(QuitDeathTest, WritesErrorLineAndExitsWithStatusOne) {
  EXPECT_EXIT(quit("Could not find Instruction File"), testing::ExitedWithCode(1),
              "^\nERROR: Could not find Instruction File\n$");
  EXPECT_EXIT(quit("Point=%d", 5), testing::ExitedWithCode(1), "^\nERROR: Point=5\n$");
  // The percent sign arrives in an argument, so it must come out as it is and not be taken as the
  // start of another conversion.
  EXPECT_EXIT(quit("%s", "100% sure"), testing::ExitedWithCode(1), "^\nERROR: 100% sure\n$");
  // Longer than the fixed buffer that quit formats into: printed whole.
  const std::string long_name(40000, 'n');
  // 200 times 200 is the 40000 characters of the name. The repeat is nested because POSIX regular
  // expressions only guarantee counts up to 255.
  EXPECT_EXIT(quit("%s is the instruction file", long_name.c_str()), testing::ExitedWithCode(1),
              "^\nERROR: (n{200}){200} is the instruction file\n$");
}

// openfile ---------------------------------------------------------------

class OpenFile : public testing::Test {
 protected:
  std::string name(const std::string& n) const { return dir_.file(n); }
  // True for a directory as well as for a file.
  bool exists(const std::string& n) const { return fs::exists(dir_.path() / n); }
  std::string content(const std::string& n) const { return read_file(name(n)); }

  // Opens out.bmp, writes "new" and closes it; true when the open worked.
  bool write_new(const char* access, int backup) {
    // The temporary string from name() lives until the end of this full expression, so the pointer
    // is valid during the call but must not be kept after it.
    FILE* f = openfile(name("out.bmp").c_str(), access, backup);
    if (!f) return false;
    std::fputs("new", f);
    // Closing flushes the text, so the tests can read the file back right after this returns.
    std::fclose(f);
    return true;
  }

  TempDir dir_;
};

// The current file moves to bak1 because bak0 is taken, and the older backup keeps its name and
// content.
TEST_F(OpenFile, BackupTakesTheFirstFreeNumber) {
  write_file(name("out.bmp"), "v2");
  write_file(name("out.bmp.bak0"), "v1");
  ASSERT_TRUE(write_new("wb", 1));
  EXPECT_EQ(content("out.bmp"), "new");
  EXPECT_EQ(content("out.bmp.bak0"), "v1");
  EXPECT_EQ(content("out.bmp.bak1"), "v2");
}

// The newer v2 lands in bak0 while v1 stays in bak1, so a higher number does not mean a later
// backup.
TEST_F(OpenFile, AGapInTheBackupsIsFilledFirst) {
  write_file(name("out.bmp"), "v2");
  write_file(name("out.bmp.bak1"), "v1");
  ASSERT_TRUE(write_new("wb", 1));
  EXPECT_EQ(content("out.bmp.bak0"), "v2");
  EXPECT_EQ(content("out.bmp.bak1"), "v1");
}

TEST_F(OpenFile, NoBackupWhenNotAskedOrNothingToKeep) {
  write_file(name("out.bmp"), "old");
  ASSERT_TRUE(write_new("wb", 0));
  EXPECT_EQ(content("out.bmp"), "new");
  EXPECT_FALSE(exists("out.bmp.bak0"));

  // With the file gone, the second half asks for a backup when there is nothing to move. The check
  // above has already shown that no bak0 is left over from the first half.
  fs::remove(name("out.bmp"));
  ASSERT_TRUE(write_new("wb", 1));
  EXPECT_FALSE(exists("out.bmp.bak0"));
}

TEST_F(OpenFile, ModesThatDoNotWriteNeverBackUp) {
  write_file(name("out.bmp"), "old");
  // The mode "r+" needs an existing file, so moving it aside first would make the open itself
  // fail.
  FILE* f = openfile(name("out.bmp").c_str(), "r+", 1);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(content("out.bmp"), "old");
  EXPECT_FALSE(exists("out.bmp.bak0"));
}

TEST_F(OpenFile, AppendWithBackupStartsAnEmptyFile) {
  write_file(name("out.bmp"), "log");
  // The old file is moved away before the open, so appending starts from nothing: the result is
  // "new", not "lognew".
  ASSERT_TRUE(write_new("a", 1));
  EXPECT_EQ(content("out.bmp"), "new");
  EXPECT_EQ(content("out.bmp.bak0"), "log");
}

TEST_F(OpenFile, AFileThatCannotBeMovedIsNeitherOpenedNorTruncated) {
  write_file(name("out.bmp"), "precious");
  fs::create_directory(name("out.bmp.bak0"));  // not a file, so it looks free; the move fails
  fs::create_directory(name("out.bmp.bak0/x"));
  // A failed move has to stop the call before the open, because "wb" would empty the only copy.
  EXPECT_FALSE(write_new("wb", 1));
  EXPECT_EQ(content("out.bmp"), "precious");
}

TEST_F(OpenFile, AFileThatCannotBeOpenedGivesNull) {
  // The first path has no parent folder, so even a writing mode cannot create it; the second is
  // opened for reading, which does not create files.
  EXPECT_EQ(openfile(name("no/dir/out.bmp").c_str(), "wb", 1), nullptr);
  EXPECT_EQ(openfile(name("missing.bmp").c_str(), "rb", 0), nullptr);
}

// fileexists --------------------------------------------------------------

TEST(FileExists, OrdinaryFilesAndWildcards) {
  TempDir dir;
  write_file(dir.file("a.bmp"), "");
  fs::create_directory(dir.path() / "d.bmp");
  EXPECT_EQ(fileexists(dir.file("a.bmp").c_str()), 1);
  // The pattern matches both the file and the directory d.bmp; the file is enough for a 1, even
  // though it is empty. The directory asked for by name gives 0.
  EXPECT_EQ(fileexists(dir.file("*.bmp").c_str()), 1);
  EXPECT_EQ(fileexists(dir.file("d.bmp").c_str()), 0);
  EXPECT_EQ(fileexists(dir.file("b.bmp").c_str()), 0);
}

// get_exe_image_size -------------------------------------------------------

std::string exe_header(const char sig[2], uint16_t last_page, uint16_t pages, uint16_t paragraphs) {
  // 28 zeroed bytes, the part of the header that the function reads; fields not set below stay 0.
  std::string h(28, '\0');
  h[0] = sig[0];
  h[1] = sig[1];
  // Stores the low byte first, as the EXE header does: 100 becomes the bytes 0x64 and 0x00.
  auto put16 = [&h](std::size_t at, uint16_t v) {
    h[at] = static_cast<char>(v & 0xFF);
    h[at + 1] = static_cast<char>(v >> 8);
  };
  put16(2, last_page);
  put16(4, pages);
  put16(8, paragraphs);
  return h;
}

struct ExeCase {
  std::string bytes;
  int result;
  uint32_t imglen;
  uint32_t headerlen;
};

TEST(GetExeImageSize, LengthsFromTheHeader) {
  // Pages are 512 bytes and header paragraphs 16. In the first row, two full pages and 100 bytes
  // make 1124; less the header of 32 * 16 = 512, that leaves 612. In the second, three full pages
  // make 1536, less 32 is 1504. ZM is accepted like MZ, while a header one byte short, another
  // signature or an empty file gives 0 throughout.
  const ExeCase cases[] = {
      {exe_header("MZ", 100, 3, 32) + "trailing", 1, 612, 512},
      {exe_header("MZ", 0, 3, 2), 1, 1504, 32},  // a last page of 0 bytes is full
      {exe_header("ZM", 100, 3, 32), 1, 612, 512},
      {exe_header("MZ", 100, 3, 32).substr(0, 27), 0, 0, 0},
      {exe_header("BM", 100, 3, 32), 0, 0, 0},
      {"", 0, 0, 0},
  };
  TempDir dir;
  for (const ExeCase& c : cases) {
    write_file(dir.file("prog.exe"), c.bytes);
    FILE* f = std::fopen(dir.file("prog.exe").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);  // read from the start whatever the position
    // Starting from 99 shows that a failing call sets both lengths to 0 rather than leaving them
    // alone.
    uint32_t imglen = 99;
    uint32_t headerlen = 99;
    EXPECT_EQ(get_exe_image_size(f, &imglen, &headerlen), c.result);
    EXPECT_EQ(imglen, c.imglen);
    EXPECT_EQ(headerlen, c.headerlen);
    if (c.result == 1) {
      // After a success the file stands just past the 28 header bytes; where a failed call leaves
      // it is not checked.
      EXPECT_EQ(std::ftell(f), 28);
    }
    std::fclose(f);
  }
}

}  // namespace
