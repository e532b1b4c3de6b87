// Bitmaps that cannot be used, given to both programs: vortapix as a set's
// bitmap and vortapix-preview as the background. Each kind gets its own reason
// in both programs' messages, and nothing is written. Every run has a time
// limit, so that a program that blocks (on a FIFO) fails instead of hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "le.h"
#include "sanitizers.h"
#include "test_support.h"
#include "tool_folder_test.h"

namespace {

// A small 4-bit file of our own, changed by hand.
Bytes own_file(const std::function<void(Bytes&)>& change) {
  TempDir dir;
  const BitmapPtr bmp(bmp_create(8, 4, 4));
  bmp_rect(bmp.get(), 0, 0, 7, 3, 9);
  if (bmp_save(bmp.get(), dir.file("own.bmp").c_str(), 0) != 1) std::abort();
  Bytes bytes = read_bytes(dir.file("own.bmp"));
  change(bytes);
  return bytes;
}

// A bare 54-byte header of a 4-bit file claiming width x height pixels.
Bytes header_claiming(uint32_t width, uint32_t height) {
  Bytes h(54, 0);
  h[0] = 'B';
  h[1] = 'M';
  store_le32(&h[10], 54);
  store_le32(&h[14], 40);
  store_le32(&h[18], width);
  store_le32(&h[22], height);
  store_le16(&h[26], 1);
  store_le16(&h[28], 4);
  return h;
}

class BitmapRefusal : public ToolFolderTest {
 protected:
  void SetUp() override {
    write_file(path("in.txt"), "# one set\n5 b.bmp <x;y>\n");
    write_file(path("tables.msc"), std::string(32000, '\0'));
  }
  ProcessResult vortapix(const RunOptions& options = {}) const {
    return run_args({"in.txt", "out.msc"}, options);
  }
  ProcessResult preview(RunOptions options = {}) const {
    options.workdir = folder_.string();
    return run_process(VORTAPIX_PREVIEW_EXE, {"--background", "b.bmp", "tables.msc", "out.gif"},
                       options);
  }
  std::string bitmap_path() const { return path("b.bmp"); }
  void expect_nothing_written() const {
    EXPECT_FALSE(std::filesystem::exists(path("out.msc")));
    EXPECT_FALSE(std::filesystem::exists(path("out.gif")));
  }
};

// How a case's message begins in each program, by the kind of failure.
// kRemade: refused for its depth or compression, so vortapix adds the command
// that makes a readable bitmap of the picture.
// kRemadeFrame: a GIF, made from its first frame.
enum class Kind { kOpen, kRead, kRefused, kRemade, kRemadeFrame };

std::string remake_line(const std::string& source) {
  return "A readable one (see \"From a picture to a bitmap\" in the README; add -negate before "
         "-threshold for a light background): convert " +
         source +
         " -background black -alpha remove -resize 320x200 -gravity center -extent 320x200 "
         "-colorspace Gray -threshold 50% -type Bilevel -compress none BMP3:points.bmp\n";
}

std::string tool_message(Kind kind, const std::string& reason) {
  const std::string set = " bitmap b.bmp of the point set in line 2";
  switch (kind) {
    case Kind::kOpen:
      return "\nERROR: Could not open" + set + ": " + reason + "\n";
    case Kind::kRead:
      return "\nERROR: Could not read" + set + ": " + reason + "\n";
    case Kind::kRemade:
      return "\nERROR: Bitmap b.bmp of the point set in line 2 " + reason + "\n" +
             remake_line("b.bmp");
    case Kind::kRemadeFrame:
      return "\nERROR: Bitmap b.bmp of the point set in line 2 " + reason + "\n" +
             remake_line("'b.bmp[0]'");
    case Kind::kRefused:
      break;
  }
  return "\nERROR: Bitmap b.bmp of the point set in line 2 " + reason + "\n";
}

std::string preview_message(Kind kind, const std::string& reason) {
  const std::string start = "vortapix-preview: ";
  switch (kind) {
    case Kind::kOpen:
      return start + "cannot open background bitmap 'b.bmp': " + reason + "\n";
    case Kind::kRead:
      return start + "cannot read background bitmap 'b.bmp': " + reason + "\n";
    case Kind::kRefused:
    case Kind::kRemade:
    case Kind::kRemadeFrame:
      break;
  }
  return start + "background bitmap 'b.bmp' " + reason + "\n";
}

struct Case {
  const char* what;
  std::function<void(const std::string& name)> make;
  Kind kind;
  const char* reason;
};

std::function<void(const std::string&)> copy_of(const char* fixture_name) {
  return [=](const std::string& name) { std::filesystem::copy_file(fixture(fixture_name), name); };
}

std::function<void(const std::string&)> bytes(const Bytes& content) {
  return [=](const std::string& name) { write_bytes(name, content); };
}

TEST_F(BitmapRefusal, EachKindOfUnusableBitmapHasItsOwnReasonInBothPrograms) {
  const Case cases[] = {
      {"missing", [](const std::string&) {}, Kind::kOpen, "No such file or directory"},
      {"directory", [](const std::string& n) { std::filesystem::create_directory(n); },
       Kind::kRefused, "is a directory, not a regular file"},
      {"FIFO", [](const std::string& n) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); },
       Kind::kRefused, "is a FIFO, not a regular file"},
      {"device", [](const std::string& n) { std::filesystem::create_symlink("/dev/zero", n); },
       Kind::kRefused, "is a character device, not a regular file"},
      // A process's own memory reads as a regular file that fails at offset 0.
      {"read error",
       [](const std::string& n) { std::filesystem::create_symlink("/proc/self/mem", n); },
       Kind::kRead, "Input/output error"},
      {"empty", bytes({}), Kind::kRefused, "is empty, not a BMP file"},
      {"text", bytes({'h', 'e', 'l', 'l', 'o', '\n'}), Kind::kRefused, "is not a BMP file"},
      {"PNG", copy_of("colours_png_renamed.bmp"), Kind::kRemade,
       "is a PNG picture, not a BMP file"},
      {"GIF", copy_of("colours_gif_renamed.bmp"), Kind::kRemadeFrame,
       "is a GIF picture, not a BMP file"},
      {"JPEG", copy_of("colours_jpeg_renamed.bmp"), Kind::kRemade,
       "is a JPEG picture, not a BMP file"},
      {"24 bits", copy_of("colours_24bit_imagemagick.bmp"), Kind::kRemade,
       "has 24 bits per pixel, where 1 or 4 are read"},
      {"8 bits", copy_of("colours_8bit_ppmtobmp.bmp"), Kind::kRemade,
       "has 8 bits per pixel, where 1 or 4 are read"},
      {"RLE8", copy_of("colours_rle8_imagemagick.bmp"), Kind::kRemade,
       "is compressed (RLE8) at 8 bits per pixel, where uncompressed files of 1 or 4 are read"},
      {"RLE4", bytes(own_file([](Bytes& b) { store_le32(&b[30], 2); })), Kind::kRemade,
       "is compressed (RLE4), where only uncompressed files are read"},
      {"top-down", bytes(own_file([](Bytes& b) { store_le32(&b[22], static_cast<uint32_t>(-4)); })),
       Kind::kRefused, "is stored top-down, where only bottom-up files are read"},
      {"OS/2 header", copy_of("colours_os2_ppmtobmp.bmp"), Kind::kRefused,
       "has an OS/2 header of 12 bytes, where 40 or more are read"},
      {"pixels inside the headers", bytes(own_file([](Bytes& b) { store_le32(&b[10], 20); })),
       Kind::kRefused, "puts its pixels at byte 20, inside its 54 bytes of headers"},
      {"cut in the header", bytes(own_file([](Bytes& b) { b.resize(30); })), Kind::kRefused,
       "ends inside its headers, after 30 of 54 bytes"},
      {"huge height in 54 bytes", bytes(header_claiming(1, 536870911)), Kind::kRefused,
       "claims 1 x 536870911 pixels, beyond the limit of 16384 a side and 134217728 in all"},
      {"rows it does not hold", bytes(header_claiming(4096, 4096)), Kind::kRefused,
       "claims 4096 x 4096 pixels but holds only 0 of their 8388608 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(bitmap_path());
    c.make(bitmap_path());

    const ProcessResult tool = vortapix();
    ASSERT_FALSE(tool.timed_out) << "vortapix did not end";
    EXPECT_EQ(tool.status, 1);
    EXPECT_EQ(tool.err, tool_message(c.kind, c.reason));
    EXPECT_EQ(tool.out, "");

    const ProcessResult pre = preview();
    ASSERT_FALSE(pre.timed_out) << "vortapix-preview did not end";
    EXPECT_EQ(pre.status, 1);
    EXPECT_EQ(pre.err, preview_message(c.kind, c.reason));
    EXPECT_EQ(pre.out, "");
    expect_nothing_written();
  }
}

// A file that really holds the largest picture allowed (a sparse file, so it
// costs no disk) loads, and fails with its own words when the memory for it
// cannot be had.
TEST_F(BitmapRefusal, ABitmapWithoutMemoryForItSaysOutOfMemory) {
  Bytes header = header_claiming(16384, 8192);  // 64 MiB of rows
  write_bytes(bitmap_path(), header);
  std::filesystem::resize_file(bitmap_path(), 54 + (uint64_t{64} << 20));

  ASSERT_EQ(vortapix().status, 0) << "it loads when there is memory";
  std::filesystem::remove(path("out.msc"));

  RunOptions tight;
  if (kAddressSanitizer) {
    tight.env = {{"ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=32"}};
  } else {
    tight.address_space = rlim_t{48} << 20;
  }
  // The sanitizer's allocator warns of the refused request before the message.
  const auto expect_message = [](const std::string& err, const std::string& message) {
    if (kAddressSanitizer) {
      EXPECT_TRUE(err.ends_with(message)) << err;
    } else {
      EXPECT_EQ(err, message);
    }
  };
  const ProcessResult tool = vortapix(tight);
  EXPECT_EQ(tool.status, 1);
  expect_message(
      tool.err, "\nERROR: Could not load bitmap b.bmp of the point set in line 2: out of memory\n");
  const ProcessResult pre = preview(tight);
  EXPECT_EQ(pre.status, 1);
  expect_message(pre.err,
                 "vortapix-preview: cannot load background bitmap 'b.bmp': out of memory\n");
  expect_nothing_written();
}

}  // namespace
