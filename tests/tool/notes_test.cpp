// Notes on standard error for runs that succeed but are probably not what was
// meant, and their absence from runs that are.
#include <filesystem>
#include <functional>
#include <string>

#include "tool_folder_test.h"

namespace {

// SetUp writes bitmaps that either bring out a note or stay just short of one, and the tests
// compare the program's whole standard error with the expected text. Changing a bitmap's size or
// pixels can therefore change which notes the case table must list.
class Notes : public ToolFolderTest {
 protected:
  // Takes a colour index for each pixel, where the inherited bitmap() can only mix index 0 with
  // one other colour. A failed ASSERT returns from this helper alone, but it counts as a fatal
  // failure in SetUp, so the test body is then not run.
  void colours(const std::string& name, const std::function<int(int, int)>& colour) {
    const BitmapPtr bmp(bmp_create(320, 200, 4));
    ASSERT_NE(bmp, nullptr);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) bmp_putpixel(bmp.get(), x, y, colour(x, y));
    ASSERT_EQ(bmp_save(bmp.get(), path(name).c_str(), 0), 1);
  }
  void SetUp() override {
    // Half the screen is set, 32000 pixels: plenty for the small counts asked of it, and below the
    // 60% that brings the colour note.
    bitmap("half.bmp", 320, 200, 1, [](int x, int) { return x % 2 == 0; });
    bitmap("full.bmp", 320, 200, 1, [](int, int) { return true; });
    // Index 15 on 60% of the screen, the rest index 4; and just below 60%.
    colours("paper.bmp", [](int, int y) { return y < 120 ? 15 : 4; });
    // Rows 0 to 118 give 38080 pixels and row 119 adds 319, so index 15 has 38399 of 64000, one
    // pixel short of the 38400 in paper.bmp. The pair pins the limit: exactly 60% is reported,
    // anything less is not.
    colours("under.bmp", [](int x, int y) { return y < 119 || (y == 119 && x < 319) ? 15 : 4; });
    bitmap("seven.bmp", 320, 200, 4, [](int x, int y) { return y == 50 && x < 7; });
    bitmap("one.bmp", 320, 200, 1, [](int x, int y) { return x == 5 && y == 5; });
    bitmap("empty.bmp", 320, 200, 4, [](int, int) { return false; });
    // Alternate columns keep the part inside the screen at 50%, so only the size note appears.
    bitmap("big.bmp", 400, 300, 4, [](int x, int) { return x % 2 == 0; });
    // Holds index 0 alone, yet three points find room because the positions outside it count as
    // set. Those positions belong to no colour's share, so no colour note follows either.
    bitmap("small.bmp", 10, 10, 4, [](int, int) { return false; });
    // Its part on the screen is 320x100, which is 50% of the positions, so both halves of the size
    // note appear without the colour note.
    bitmap("wide.bmp", 400, 100, 1, [](int, int) { return true; });
    // A page that its palette shows as all white, with white at index 0.
    bitmap("white.bmp", 320, 200, 1, [](int, int) { return false; });
    std::string page = read_file(path("white.bmp"));
    // Byte 54 comes after the 14-byte file header and the 40-byte info header, so these eight
    // bytes are the two palette entries: index 0 becomes white and index 1 black. The explicit
    // length is needed because the text holds zero bytes, at the first of which a plain C string
    // would end.
    page.replace(54, 8, std::string("\xff\xff\xff\0\0\0\0\0", 8));
    write_file(path("white.bmp"), page);
    // Rows that end inside a byte: 317 bits, 319 nibbles.
    bitmap("narrow1.bmp", 317, 200, 1, [](int, int) { return true; });
    const BitmapPtr narrow4(bmp_create(319, 200, 4));
    ASSERT_NE(narrow4, nullptr);
    // The corners are inclusive, so all 319x200 pixels get index 9. That is 63800 of 64000, or
    // 99.7%, and the note says 99%: the fraction is dropped, not rounded.
    bmp_rect(narrow4.get(), 0, 0, 318, 199, 9);
    ASSERT_EQ(bmp_save(narrow4.get(), path("narrow4.bmp").c_str(), 0), 1);
  }
};

struct Case {
  const char* what;
  std::string instructions;
  std::string notes;  // all of standard error
};

TEST_F(Notes, EachConditionGetsItsLineAndAPlainRunNone) {
  // The first set and its padding take 16 + 495 = 511 characters. A reader that took lines in
  // pieces of that length would see the rest as a new line with a leading blank that looks like a
  // point set, and would print a note where the plain case expects none.
  const std::string long_line = "1 half.bmp <x;y>" + std::string(495, ' ') + " 5 half.bmp <x;y>\n";
  // An indented line is reported only if it has both a leading number and a bracket: "  7 words"
  // and the tab-indented remark pass silently. After the end of the list, only unindented lines
  // that start with a number are counted, so behind "l00" the sets with counts 3 and 2 make two,
  // while the comment and "  4 indented" are left out. An ending line with no sets after it, like
  // "0 end" in the plain case, gets no note.
  const Case cases[] = {
      {"only skipped lines",
       "# comment\n\n  # indented comment\n\tremark <with a bracket>\n  7 words\n",
       "Note: instruction file in.txt has no point set: the tables are all zero\n"},
      {"plain", "5 half.bmp <x;y>\n  no count <x;y>\n" + long_line + "0 end\n# spare sets\n", ""},
      {"count 0", "0 half.bmp <x;y>\n5 half.bmp <x;y>\n",
       "Note: line 1 ends the list of point sets (its count is 0): the 1 set line after it is not "
       "used\n"
       "Note: instruction file in.txt has no point set: the tables are all zero\n"},
      {"a count that is no number",
       "5 half.bmp <x;y>\nl00 half.bmp <x;y>\n3 half.bmp <x;y>\n# c\n  4 indented\n2 half.bmp "
       "<x;y>\n",
       "Note: line 2 ends the list of point sets (it does not start with a number): the 2 set "
       "lines after it are not used\n"},
      {"indented sets", "  5 half.bmp <x;y>\n2 half.bmp <x;y>\n\t3 half.bmp<x;y>\n",
       "Note: line 1 starts with a blank and is skipped, but looks like a point set\n"
       "Note: line 3 starts with a blank and is skipped, but looks like a point set\n"},
      {"larger", "1 big.bmp <x;y>\n",
       "Note: bitmap big.bmp of the point set in line 1 is 400x300, not 320x200: only its "
       "top-left 320x200 is read\n"},
      {"smaller", "# a\n3 small.bmp <x;y>\n",
       "Note: bitmap small.bmp of the point set in line 2 is 10x10, not 320x200: every screen "
       "position outside it counts as set\n"},
      {"wider and shorter", "1 wide.bmp <x;y>\n",
       "Note: bitmap wide.bmp of the point set in line 1 is 400x100, not 320x200: only its "
       "top-left 320x200 is read, and every screen position outside it counts as set\n"},
      {"one colour on most of the screen",
       "1 full.bmp <x;y>\n1 paper.bmp <x;y>\n1 under.bmp <x;y>\n",
       "Note: bitmap full.bmp of the point set in line 1 has colour index 1 on 100% of the "
       "screen: only index 0 is background, so all of it gets points (see \"From a picture to a "
       "bitmap\" in the README)\n"
       "Note: bitmap paper.bmp of the point set in line 2 has colour index 15 on 60% of the "
       "screen: only index 0 is background, so all of it gets points (see \"From a picture to a "
       "bitmap\" in the README)\n"},
      // The same bitmap twice gets its note twice.
      {"rows that end inside a byte",
       "1 narrow1.bmp <x;y>\n1 narrow4.bmp <x;y>\n1 narrow1.bmp <x;y>\n",
       "Note: bitmap narrow1.bmp of the point set in line 1 is 317x200, not 320x200: every screen "
       "position outside it counts as set\n"
       "Note: bitmap narrow1.bmp of the point set in line 1 has colour index 1 on 99% of the "
       "screen: only index 0 is background, so all of it gets points (see \"From a picture to a "
       "bitmap\" in the README)\n"
       "Note: bitmap narrow4.bmp of the point set in line 2 is 319x200, not 320x200: every screen "
       "position outside it counts as set\n"
       "Note: bitmap narrow4.bmp of the point set in line 2 has colour index 9 on 99% of the "
       "screen: only index 0 is background, so all of it gets points (see \"From a picture to a "
       "bitmap\" in the README)\n"
       "Note: bitmap narrow1.bmp of the point set in line 3 is 317x200, not 320x200: every screen "
       "position outside it counts as set\n"
       "Note: bitmap narrow1.bmp of the point set in line 3 has colour index 1 on 99% of the "
       "screen: only index 0 is background, so all of it gets points (see \"From a picture to a "
       "bitmap\" in the README)\n"},
      {"more points", "7 seven.bmp <x;y>\n10 seven.bmp <x;y>\n2 one.bmp <x;y>\n1 empty.bmp <x;y>\n",
       "Note: the point set in line 2 asks for 10 points, but bitmap seven.bmp has 7 set pixels: "
       "3 of the points stay at the top-left pixel\n"
       "Note: the point set in line 3 asks for 2 points, but bitmap one.bmp has 1 set pixel: "
       "1 of the points stays at the top-left pixel\n"
       "Note: the point set in line 4 asks for 1 point, but bitmap empty.bmp has 0 set pixels: "
       "1 of the points stays at the top-left pixel\n"},
      {"white at index 0", "3 white.bmp <x;y>\n",
       "Note: the point set in line 1 asks for 3 points, but bitmap white.bmp has 0 set pixels: "
       "3 of the points stay at the top-left pixel; its palette shows index 0 as white, and "
       "index 0 is background whatever its colour (see \"From a picture to a bitmap\" in the "
       "README)\n"},
  };
  for (const Case& c : cases) {
    // Each case alone: empty tables over an earlier case's points would be kept.
    std::filesystem::remove(path("out.msc"));
    // run() stores the instructions as in.txt, which is why the notes name that file.
    const ProcessResult r = run(c.instructions);
    // A note never turns a run into a failure.
    EXPECT_EQ(r.status, 0) << c.what;
    // Comparing the whole text also pins the order of the notes and catches extra ones.
    EXPECT_EQ(r.err, c.notes) << c.what;
    EXPECT_EQ(r.out.find("Note"), std::string::npos) << c.what << ": the report stays as it is";
    // The tables are written at full size even when no point set was used.
    EXPECT_EQ(output().size(), 32000u) << c.what;
  }
}

TEST_F(Notes, TheBundledExamplesGiveNone) {
  const std::filesystem::path examples = std::filesystem::path(VORTAPIX_SOURCE_DIR) / "examples";
  int runs = 0;
  for (const auto& file : std::filesystem::directory_iterator(examples)) {
    // The build script shares the extension but is no instruction file.
    if (file.path().extension() != ".txt" || file.path().filename() == "CMakeLists.txt") continue;
    // The program runs inside the examples folder so that bitmap names relative to it resolve,
    // while the output path leads to the scratch folder and keeps the source tree unchanged.
    const ProcessResult r =
        run_process(VORTAPIX_EXE, {file.path().filename().string(), path("out.msc")},
                    {.workdir = examples.string()});
    EXPECT_EQ(r.status, 0) << file.path();
    EXPECT_EQ(r.err, "") << file.path();
    ++runs;
  }
  // Without this check the test would pass on a folder where the loop found nothing to run.
  EXPECT_GE(runs, 3);
}

}  // namespace
