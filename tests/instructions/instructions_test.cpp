/*
 * Checks how an instruction file becomes the table of point sets, by writing small files and
 * reading them back. The reader fills the global pointsets and, beside it, pointset_lines with the
 * line of each record; a record with zero points ends the list. Two entrances are tested:
 * read_instructions returns its refusal and notes as values, while parse_instructions prints them
 * and ends the process with status 1, so its refusals run as death tests. point_set_runs takes no
 * argument and works from what was read last, so a read has to come before it.
 */
#include "instructions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

class Instructions : public testing::Test {
 protected:
  // Clears the set table and reads content as the instruction file.
  void parse(const std::string& content) {
    // The table is cleared between writing and reading, so that a record found at zero speaks of
    // this file and not of one parsed earlier in the same test. pointset_lines is not cleared
    // here.
    write_file(file_, content);
    pointsets = {};
    parse_instructions(file_.c_str());
  }
  const char* name() const { return file_.c_str(); }

  TempDir dir_;
  // Has to stay below dir_: members are initialised in the order of their declaration, and this
  // one asks dir_ for its path.
  std::string file_ = dir_.file("in.txt");
};

// A failure is reported at a line inside this helper, so the trace adds which record was being
// compared.
void expect_set(int record, int32_t points, const char* filename, const char* x, const char* y) {
  SCOPED_TRACE("record " + std::to_string(record));
  EXPECT_EQ(pointsets[record].points, points);
  EXPECT_STREQ(pointsets[record].filename, filename);
  EXPECT_STREQ(pointsets[record].Xcomponent, x);
  EXPECT_STREQ(pointsets[record].Ycomponent, y);
}

// Text after the ">" is ignored. Records count from 0 and lines from 1, and the zero in record 1
// marks the end of the list.
TEST_F(Instructions, ReadsFieldsOfASetLine) {
  parse("40 ring.bmp <x/8;y/8+2> trailing text\n");
  expect_set(0, 40, "ring.bmp", "x/8", "y/8+2");
  EXPECT_EQ(pointset_lines[0], 1);
  EXPECT_EQ(pointsets[1].points, 0);
}

// Skipped lines take no record but still count as lines: the set on the fifth line becomes record
// 0 with line number 5.
TEST_F(Instructions, SkipsCommentsEmptyAndIndentedLines) {
  parse("# comment\n\n   5 a.bmp <1;2>\n\t6 b.bmp <1;2>\r\n7 c.bmp <x;y>\n");
  expect_set(0, 7, "c.bmp", "x", "y");
  EXPECT_EQ(pointset_lines[0], 5);
  EXPECT_EQ(pointsets[1].points, 0);
}

// A zero in the very first record is how an empty list looks to the code that walks it.
TEST_F(Instructions, OnlySkippedLinesGiveAnEmptyList) {
  parse("# nothing\n  10 a.bmp <x;y>\n\n");
  EXPECT_EQ(pointsets[0].points, 0);
}

TEST_F(Instructions, CrLfLineEndsAndCtrlZ) {
  // The literal is split after \x1A because a hex escape takes all the hex digits that follow it,
  // and the "3" would become part of the character.
  parse(
      "1 a.bmp <x;y>\r\n2 b.bmp <1;2>\r\n\x1A"
      "3 c.bmp <x;y>\n");
  expect_set(0, 1, "a.bmp", "x", "y");
  expect_set(1, 2, "b.bmp", "1", "2");
  EXPECT_EQ(pointsets[2].points, 0) << "nothing after Ctrl-Z is read";
}

TEST_F(Instructions, KeepsSpacesAndOddCharactersOfTheTexts) {
  // X runs from behind the "<" to the next ";", blanks included, which is why "x / 8 " keeps its
  // last one.
  parse(
      "40 ring.bmp <x / 8 ; y / 8> \n"
      "1 a;b.bmp <p;q>\n"
      "2 last.bmp <x;y");
  expect_set(0, 40, "ring.bmp", "x / 8 ", " y / 8");
  // The first ';' of the line starts the Y text, even inside the file name.
  expect_set(1, 1, "a;b.bmp", "p", "b.bmp <p;q");
  // Without '>' the Y text runs to the end of the line.
  expect_set(2, 2, "last.bmp", "x", "y");
}

// The newline is an ordinary character to the search for ">", so it ends up in the Y text. A last
// line without a newline gives plain "y".
TEST_F(Instructions, WithoutClosingDelimiterTheLineEndBelongsToTheText) {
  parse("1 a.bmp <x;y\n");
  expect_set(0, 1, "a.bmp", "x", "y\n");
}

// The name runs to the next blank, and the delimiters are looked for in the line independently of
// it. The same characters therefore serve both as part of the name and as the two texts.
TEST_F(Instructions, ANameAgainstTheBracketKeepsIt) {
  parse("40 ring.bmp<x;y>\n");
  expect_set(0, 40, "ring.bmp<x;y>", "x", "y");
}

// The reader goes on storing after the end of the list, and it is the walk that stops at the zero.
// When no number can be read the name stays empty too, yet the texts are still found by their
// delimiters.
TEST_F(Instructions, CountZeroOrNoNumberEndsTheListButLaterLinesAreStored) {
  parse("3 a.bmp <x;y>\n0 ring.bmp <x;y>\n5 b.bmp <1;2>\n");
  expect_set(1, 0, "ring.bmp", "x", "y");
  expect_set(2, 5, "b.bmp", "1", "2");

  parse("abc ring.bmp <x;y>\n");
  expect_set(0, 0, "", "x", "y");
}

// The second count does not fit 32 bits and is held at INT32_MAX. Wrapping round could instead
// give a small or negative count that looks like a different instruction.
TEST_F(Instructions, CountsAreSignedDecimal) {
  parse("+12 a.bmp <x;y>\n");
  EXPECT_EQ(pointsets[0].points, 12);
  parse("99999999999 a.bmp <x;y>\n");
  EXPECT_EQ(pointsets[0].points, INT32_MAX) << "held at the end of the range, refused later";
}

// Of a line longer than 511 characters only the first 511 are read; what
// follows them is never read as a line of its own, whatever it looks like.
TEST_F(Instructions, ALongLineIsOneLine) {
  // The "#" and 510 letters make exactly 511 characters, so the "99 logo.bmp" set begins right
  // where reading is cut. In padded, the 13 characters of the set and 498 blanks do the same for
  // "2 b.bmp".
  const std::string comment = "#" + std::string(510, 'c') + "99 logo.bmp <1;1>\n";
  const std::string remark = "1 a.bmp <x;y> " + std::string(600, 'r') + "\n";
  const std::string padded = "1 a.bmp <x;y>" + std::string(511 - 13, ' ') + "2 b.bmp <3;4>\n";
  parse(comment + remark + "2 c.bmp <1;2>\n");
  expect_set(0, 1, "a.bmp", "x", "y");
  expect_set(1, 2, "c.bmp", "1", "2");
  EXPECT_EQ(pointset_lines[1], 3);
  EXPECT_EQ(pointsets[2].points, 0);
  parse(padded + "# end\n");
  expect_set(0, 1, "a.bmp", "x", "y");
  EXPECT_EQ(pointsets[1].points, 0) << "the line's tail is no set";
  // Exactly 511 characters and the line end: the next line is read as usual.
  parse(padded.substr(0, 511) + "\n2 b.bmp <3;4>\n");
  expect_set(1, 2, "b.bmp", "3", "4");
  EXPECT_EQ(pointset_lines[1], 2);
}

// The end line is the 257th and needs no record of its own, so a full table can still be closed,
// with a zero or with a word. The set after it is not counted against the limit.
TEST_F(Instructions, TwoHundredFiftySixSetsAndAnEndLineAreAccepted) {
  std::string content;
  for (int i = 0; i < 256; ++i) content += "1 a.bmp <x;y>\n";
  for (const char* end : {"0 end\n", "end\n"}) {
    parse(content + end + "1 never.bmp <x;y>\n");
    EXPECT_EQ(pointsets[255].points, 1) << end;
  }
}

// Past the end of the list nothing is refused: the count of -5 is stored as it is, the name is cut
// from 40 to 31 characters and both texts from 200 to 127.
TEST_F(Instructions, LinesAfterTheEndOfTheListAreCutToTheirFields) {
  const std::string long_text(200, 'x');
  parse("0 end\n-5 " + std::string(40, 'n') + " <" + long_text + ";" + long_text + ">\nnothing\n");
  expect_set(1, -5, std::string(31, 'n').c_str(), std::string(127, 'x').c_str(),
             std::string(127, 'x').c_str());
  EXPECT_EQ(pointsets[2].points, 0);
}

// The end line takes record 0, so 255 of the 300 sets fill records 1 to 255 and the other 45 are
// dropped without a refusal.
TEST_F(Instructions, MoreThan256SetsAreIgnoredAfterTheEndOfTheList) {
  std::string content = "0 end <x;y>\n";
  for (int i = 0; i < 300; ++i) content += "1 a.bmp <x;y>\n";
  parse(content);
  EXPECT_EQ(pointsets[255].points, 1);
}

// The message is put into a regular expression, so its parentheses have to be escaped.
struct Refusal {
  const char* content;
  const char* message;
};

// These faults lie before the end of the list, where a cut or misread field would be used; the
// same faults behind the end are let through.
TEST_F(Instructions, RefusesWhatTheWalkWouldUse) {
  // Each is one character over its limit: 31 for a name, 127 for an expression.
  const std::string long_name(32, 'n');
  const std::string long_text(128, 'x');
  std::string many;
  for (int i = 0; i < 257; ++i) many += "1 a.bmp <x;y>\n";
  const std::string name_line = "1 " + long_name + " <x;y>\n";
  const std::string x_line = "1 a.bmp <" + long_text + ";y>\n";
  const std::string y_line = "# c\n1 a.bmp <x;" + long_text + ">\n";
  // Lines beyond 511 characters: a field too long keeps its message; a set
  // whose delimiters lie beyond the characters read is refused as unfinished.
  const std::string long_x = "1 a.bmp <" + std::string(600, 'x') + ";y>\n";
  const std::string long_y = "1 a.bmp <x;" + std::string(600, 'y') + ">\n";
  const std::string late_bracket = "1 a.bmp" + std::string(600, ' ') + "<x;y>\n";
  // The name ends at character 7 and the "<" stands at 428. With 100 blanks after the x, the ";"
  // falls at 530, beyond the 511 read. Just 83 characters of X are read by then, below 127, so the
  // line is refused as unfinished and not for its length.
  const std::string indent(420, ' ');  // after the name: the texts start near the cut
  const std::string late_semicolon = "1 a.bmp" + indent + "<x" + std::string(100, ' ') + ";y>\n";
  const std::string late_close = "1 a.bmp" + indent + "<x;y" + std::string(100, ' ') + "*2>\n";
  const char* const unfinished =
      "Line 1: the point set does not end \\(\">\"\\) within the first 511 characters of the line";
  // The ";" in the name "a;b.bmp" does not count as the separator when none follows the "<". An
  // overlong text is reported as such even where its closing delimiter was also out of reach.
  const Refusal refusals[] = {
      {"1 a.bmp <x;y>\n-5 b.bmp <x;y>\n", "Line 2: negative point count -5"},
      {name_line.c_str(), "Line 1: bitmap file name longer than 31 characters"},
      {x_line.c_str(), "Line 1: X expression longer than 127 characters"},
      {y_line.c_str(), "Line 2: Y expression longer than 127 characters"},
      {"1 a.bmp x;y\n", "Line 1: no \"<\" before the X expression"},
      {"1 a.bmp <x,y>\n", "Line 1: no \";\" between the X and Y expressions"},
      {"1 a;b.bmp <x>\n", "Line 1: no \";\" between the X and Y expressions"},
      {many.c_str(), "Line 257: more than 256 point sets \\(limit is 256\\)"},
      {long_x.c_str(), "Line 1: X expression longer than 127 characters"},
      {long_y.c_str(), "Line 1: Y expression longer than 127 characters"},
      {late_bracket.c_str(), unfinished},
      {late_semicolon.c_str(), unfinished},
      {late_close.c_str(), unfinished},
  };
  // The reader exits, so it runs in a child process and the tables of this process stay as they
  // were. The pattern is anchored at both ends: the error has to be all that is printed.
  for (const Refusal& r : refusals) {
    write_file(file_, r.content);
    EXPECT_EXIT(parse_instructions(name()), testing::ExitedWithCode(1),
                std::string("^\nERROR: ") + r.message + "\n$")
        << r.content;
  }
}

TEST_F(Instructions, FieldsAtTheirLimitsAreAccepted) {
  const std::string name(31, 'n');
  const std::string text(127, 'x');
  parse("1 " + name + " <" + text + ";" + text + ">\n");
  expect_set(0, 1, name.c_str(), text.c_str(), text.c_str());
}

// The runs as the tool's walk takes them: {first entry, count, line}.
struct ExpectedRun {
  // The sum of the counts of the runs before it, so the runs follow each other without gaps.
  int64_t first;
  int32_t count;
  int64_t line;
};

TEST_F(Instructions, SetRunsFollowTheWalk) {
  struct Case {
    const char* content;
    std::vector<ExpectedRun> runs;
  };
  const Case cases[] = {
      {"# c\n40 ring.bmp <x/10;y/10>\n\n  5 hidden.bmp <x;y>\n10 b.bmp <1;2>\n",
       {{0, 40, 2}, {40, 10, 5}}},
      {"3 a.bmp <x;y>\n0 end\n5 b.bmp <x;y>\n", {{0, 3, 1}}},
      {"3 a.bmp <x;y>\nabc b.bmp <x;y>\n5 b.bmp <x;y>\n", {{0, 3, 1}}},
      {"# only a comment\n\t7 a.bmp <x;y>\n", {}},
      {"3000 a.bmp <x;y>\n3000 b.bmp <x;y>\n", {{0, 3000, 1}, {3000, 3000, 2}}},
  };
  for (const Case& c : cases) {
    write_file(file_, c.content);
    const InstructionRead read = read_instructions(name());
    // The message is read just when the check fails, which is when a refusal exists.
    ASSERT_FALSE(read.refusal) << c.content << read.refusal->message;
    const std::vector<SetRun> runs = point_set_runs();
    ASSERT_EQ(runs.size(), c.runs.size()) << c.content;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].first, c.runs[i].first) << c.content << " run " << i;
      EXPECT_EQ(runs[i].count, c.runs[i].count) << c.content << " run " << i;
      EXPECT_EQ(runs[i].line, c.runs[i].line) << c.content << " run " << i;
    }
  }
  write_file(file_, "40 ring.bmp <x / 10;y/10>\n");
  ASSERT_FALSE(read_instructions(name()).refusal);
  const std::vector<SetRun> runs = point_set_runs();
  EXPECT_EQ(runs[0].bitmap, "ring.bmp");
  EXPECT_EQ(runs[0].x, "x / 10");
  EXPECT_EQ(runs[0].y, "y/10");
}

TEST_F(Instructions, TheReaderGivesItsRefusalAndNotesAsValues) {
  // The indented second line looks like a set and yields a note, and the third is refused. Both
  // have to come back from the same read.
  write_file(file_, "1 a.bmp <x;y>\n  2 hidden.bmp <x;y>\n-5 b.bmp <x;y>\n");
  InstructionRead read = read_instructions(name());
  ASSERT_TRUE(read.refusal);
  EXPECT_EQ(read.refusal->line, 3);
  EXPECT_EQ(read.refusal->message, "Line 3: negative point count -5");
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_EQ(read.notes[0].line, 2);
  // The records before the refused line stay filled.
  ASSERT_FALSE(point_set_runs().empty());
  EXPECT_EQ(point_set_runs()[0].bitmap, "a.bmp");

  read = read_instructions("/nonexistent-dir/in.txt");
  ASSERT_TRUE(read.refusal);
  EXPECT_EQ(read.refusal->line, 0);
  EXPECT_EQ(read.refusal->system_error, ENOENT);
  EXPECT_EQ(read.refusal->message,
            "Could not find Instruction File\n/nonexistent-dir/in.txt: No such file or directory");
  // The previous read left a.bmp in the table, so an empty result shows that a file that cannot be
  // opened does not leave old sets behind.
  EXPECT_TRUE(point_set_runs().empty());

  // The tool's reader ends the run with the same words, after the notes.
  EXPECT_EXIT(parse_instructions(name()), testing::ExitedWithCode(1),
              "^Note: line 2 starts with a blank and is skipped, but looks like a point set\n"
              "\nERROR: Line 3: negative point count -5\n$");
}

// Needs no fixture, since no file is written. GoogleTest runs suites whose names end in DeathTest
// ahead of the others.
TEST(InstructionsDeathTest, MissingFile) {
  EXPECT_EXIT(parse_instructions("/nonexistent-dir/in.txt"), testing::ExitedWithCode(1),
              "^\nERROR: Could not find Instruction File\n/nonexistent-dir/in.txt: No such file or "
              "directory\n$");
}

TEST(InstructionsDeathTest, UnreadableFile) {
  TempDir dir;
  // A directory opens for reading but gives a read error.
  EXPECT_EXIT(parse_instructions(dir.path().c_str()), testing::ExitedWithCode(1),
              "^\nERROR: Could not read Instruction File .*\n$");
}

}  // namespace
