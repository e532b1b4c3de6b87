/*
 * Checks how a table file is read and refused, how many entries count as in use, and where a point
 * stands at a given frame. The file tests write their input into a temporary folder and read it
 * back through read_table_file, while the others fill MotionTables directly and rely on new tables
 * being all zero.
 */
#include "motion_tables.h"
#include "preview_test_support.h"
#include "temp_dir.h"

using namespace preview_test;

TEST(TableFile, ReadsTheFourTablesInFileOrderWithFullRanges) {
  TempDir dir;
  // Column 319 needs the unsigned range; the deltas reach both signed ends.
  write_file(dir.file("t.msc"), table_bytes({{40832, -32768, 25472, 32767}, {}, {1, 2, 3, -4}}));
  MotionTables tables;
  std::string error;
  ASSERT_TRUE(read_table_file(dir.file("t.msc").c_str(), tables, error)) << error;
  EXPECT_EQ(tables.posX[0], 40832);
  EXPECT_EQ(tables.delX[0], -32768);
  EXPECT_EQ(tables.posY[0], 25472);
  EXPECT_EQ(tables.delY[0], 32767);
  EXPECT_EQ(tables.posX[2], 1);
  EXPECT_EQ(tables.delX[2], 2);
  EXPECT_EQ(tables.posY[2], 3);
  EXPECT_EQ(tables.delY[2], -4);
  EXPECT_EQ(used_entries(tables), 3);
}

// A table file is exactly 4 tables of 4000 two-byte entries, 32000 bytes, so one byte less or more
// is refused. Each message must also name the file.
TEST(TableFile, RefusesWhatIsNotATableFile) {
  TempDir dir;
  write_file(dir.file("empty"), "");
  write_file(dir.file("short"), std::string(31999, 1));
  write_file(dir.file("long"), std::string(32001, 1));
  std::filesystem::create_directory(dir.file("folder"));
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"missing", "cannot open table file"},
      {"empty", "holds 0 bytes instead of 32000"},
      {"short", "holds 31999 bytes instead of 32000"},
      {"long", "holds more than 32000 bytes"},
      {"folder", "cannot read table file"},
  };
  for (const auto& c : cases) {
    MotionTables tables;
    std::string error;
    EXPECT_FALSE(read_table_file(dir.file(c.name).c_str(), tables, error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.name), std::string::npos) << "names the file: " << error;
  }
}

// The result is the last used index plus one, hence 10 for an entry at index 9, where only a
// negative delta is set.
TEST(TableFile, UsedEntriesEndAtTheLastNonZeroEntryOfAnyTable) {
  MotionTables tables;
  EXPECT_EQ(used_entries(tables), 0);
  tables.posX[0] = 5;
  tables.posX[7] = 0;  // an all-zero entry inside the used ones stays used
  tables.delY[9] = -1;
  EXPECT_EQ(used_entries(tables), 10);
  // One table at a time holds the only non-zero value, in its last entry, so a search that leaves
  // out a table or stops early fails.
  for (int table = 0; table < 4; ++table) {
    MotionTables last;
    if (table == 0) last.posX[3999] = 1;
    if (table == 1) last.delX[3999] = -1;
    if (table == 2) last.posY[3999] = 1;
    if (table == 3) last.delY[3999] = 1;
    EXPECT_EQ(used_entries(last), 4000) << "table " << table;
  }
}

// A position is start plus frame times delta, in 1/128 pixel, divided with rounding towards minus
// infinity. At frame 21 column 1280 - 21 * 64 = -64 gives pixel -1; rounding towards zero would
// give 0, a column on the screen.
TEST(Motion, PositionsMoveByWholeDeltasAndRoundDownToPixels) {
  MotionTables tables;
  tables.posX[0] = 10 * 128;
  tables.delX[0] = -64;  // half a pixel to the left per frame
  // The last unit of the bottom row: a single step of 1 leads to row 200, below the screen.
  tables.posY[0] = 199 * 128 + 127;
  tables.delY[0] = 1;
  const struct {
    int64_t frame;
    Pixel expected;
    bool visible;
  } cases[] = {
      {0, {10, 199}, true},       {1, {9, 200}, false},   {2, {9, 200}, false},
      {20, {0, 200}, false},      {21, {-1, 200}, false},  // -0.5 pixel is left of the screen
      {1000, {-490, 207}, false},
  };
  for (const auto& c : cases) {
    const Pixel p = position_at(tables, 0, c.frame);
    EXPECT_EQ(p.x, c.expected.x) << "frame " << c.frame;
    EXPECT_EQ(p.y, c.expected.y) << "frame " << c.frame;
    EXPECT_EQ(on_screen(p), c.visible) << "frame " << c.frame;
  }
  EXPECT_TRUE(on_screen({0, 0}));
  EXPECT_TRUE(on_screen({319, 199}));
  EXPECT_FALSE(on_screen({320, 0}));
  EXPECT_FALSE(on_screen({0, -1}));
}
