/*
 * Feeds small files to DosTextReader and compares the pieces that read_line returns. A piece keeps
 * its newline, and a line longer than the buffer is spread over several pieces. The helper
 * pieces_of does the whole round: write, open, optionally skip the mark, read to the end.
 */
#include "textfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// Every piece the reader gives for a file, with a buffer of buffer_size bytes.
std::vector<std::string> pieces_of(const std::string& content, std::size_t buffer_size = 512,
                                   bool skip_bom = false) {
  TempDir dir;
  write_file(dir.file("in.txt"), content);
  DosTextReader reader;
  EXPECT_TRUE(reader.open(dir.file("in.txt").c_str()));
  if (skip_bom) reader.skip_utf8_bom();
  std::vector<std::string> pieces;
  std::vector<char> buf(buffer_size);
  // A return of 0 can mean the end or a read error, so failed() is asked afterwards. The returned
  // length bounds each piece, which keeps zero bytes.
  while (const std::size_t n = reader.read_line(buf.data(), buf.size()))
    pieces.emplace_back(buf.data(), n);
  EXPECT_FALSE(reader.failed());
  return pieces;
}

using Pieces = std::vector<std::string>;

TEST(DosTextReader, DropsCarriageReturnsAnywhere) {
  EXPECT_EQ(pieces_of("a\r\nb\rc\n"), (Pieces{"a\n", "bc\n"}));
}

TEST(DosTextReader, CtrlZEndsTheFile) {
  EXPECT_EQ(pieces_of("one\ntw\x1Ao\nthree\n"), (Pieces{"one\n", "tw"}));
  // The literal is split because the a and f of "after" are hex digits and would be read as part
  // of the escape.
  EXPECT_EQ(pieces_of("\x1A"
                      "after"),
            Pieces{});
}

TEST(DosTextReader, LastLineWithoutLineEnd) { EXPECT_EQ(pieces_of("a\nb"), (Pieces{"a\n", "b"})); }

TEST(DosTextReader, LongLinesComeInPiecesThatFitTheBuffer) {
  // A buffer of 4 gives at most 3 bytes a piece, so the first line's 8 bytes come as 3, 3 and 2.
  EXPECT_EQ(pieces_of("abcdefg\nhi\n", 4), (Pieces{"abc", "def", "g\n", "hi\n"}));
  const std::string line(600, 'x');
  const Pieces pieces = pieces_of(line + "\n");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], std::string(511, 'x'));
  EXPECT_EQ(pieces[1], std::string(89, 'x') + "\n");
}

TEST(DosTextReader, KeepsZeroBytesInsideAPiece) {
  // The explicit length 4 is needed: a string built from the bare literal would stop at the zero
  // byte.
  EXPECT_EQ(pieces_of(std::string("a\0b\n", 4)), (Pieces{std::string("a\0b\n", 4)}));
}

TEST(DosTextReader, SkipsOnlyAWholeByteOrderMarkAtTheStart) {
  const std::string bom = "\xEF\xBB\xBF";
  // Only the first of two marks goes, and the bytes of an incomplete mark come back as text, with
  // a carriage return after them still dropped.
  const struct {
    std::string content;
    Pieces pieces;
  } cases[] = {
      {bom + "a\n", {"a\n"}},
      {bom, {}},
      {bom + "\x1A", {}},
      {bom + bom + "a\n", {bom + "a\n"}},
      {"\xEF\xBBx\n", {"\xEF\xBBx\n"}},
      {"\xEF\xBB\r\n", {"\xEF\xBB\n"}},
      {"\xEF", {"\xEF"}},
      {"", {}},
      {"a\n" + bom + "b\n", {"a\n", bom + "b\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces_of(c.content, 512, true), c.pieces) << c.content;
  EXPECT_EQ(pieces_of(bom + "abcdef\n", 4, true), (Pieces{"abc", "def", "\n"}))
      << "pieces are cut after the mark";
}

TEST(DosTextReader, MissingFileDoesNotOpen) {
  DosTextReader reader;
  EXPECT_FALSE(reader.open("/nonexistent-dir/none.txt"));
}

TEST(DosTextReader, DirectoryIsAReadFailure) {
  TempDir dir;
  DosTextReader reader;
  // Where a directory does open, the error comes with the first read, and the 0 alone would look
  // like an empty file.
  if (!reader.open(dir.path().c_str())) GTEST_SKIP() << "directories do not open here";
  char buf[16];
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 0u);
  EXPECT_TRUE(reader.failed());
}

}  // namespace
