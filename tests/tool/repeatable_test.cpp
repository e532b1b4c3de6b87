// Repeatable runs: --seed and SOURCE_DATE_EPOCH stand in for the clock that
// seeds the generator, and an instruction file reads the same with a byte order mark.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "random_draws.h"
#include "tool_folder_test.h"

namespace {

constexpr const char* kEpoch = "SOURCE_DATE_EPOCH";

class Repeatable : public ToolFolderTest {
 protected:
  void SetUp() override {
    // Six pixels in increasing order: 0, 321, 1000, 32159, 40000, 63999.
    bitmap("six.bmp", 320, 200, 1, [](int x, int y) {
      const int p = y * 320 + x;
      return p == 0 || p == 321 || p == 1000 || p == 32159 || p == 40000 || p == 63999;
    });
    bitmap("full.bmp", 320, 200, 1, [](int, int) { return true; });
  }
  std::string tables_with(const std::optional<std::string>& epoch,
                          const std::string& instructions) {
    const ProcessResult r = run(instructions, "out.msc", {.env = {{kEpoch, epoch}}});
    EXPECT_EQ(r.status, 0) << r.err;
    return output();
  }
};

// Placement draws first, one value per point, then each point's rnd(10): with
// the seed 1 (GNU C library) the pixels come in the order of the placement
// test and the X velocities are the seventh to twelfth draws. The
// expected numbers were printed by the tool and checked against that sequence.
TEST_F(Repeatable, AFixedEpochGivesTheSameTablesAtAnyTime) {
  const std::string instructions = "6 six.bmp <rnd(10);ans>\n";
  const std::string first = tables_with("1", instructions);
  ASSERT_EQ(first.size(), 32000u);
  EXPECT_EQ(tables_with("1", instructions), first);

  seed_draws(1);
  ASSERT_EQ(next_draw(), 1804289383);
  const std::vector<int> pixels{321, 40000, 32159, 1000, 63999, 0};
  const std::vector<int> delX{-210, 343, -284, 69, -28, 164};
  const Tables t = decode_tables(first);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t.posY[i] / 128 * 320 + t.posX[i] / 128, pixels[i]) << i;
    EXPECT_EQ(t.delX[i], delX[i]) << i;
    EXPECT_EQ(t.delY[i], -delX[i]) << i;
  }
}

TEST_F(Repeatable, DifferentEpochsPlaceDifferently) {
  const std::string instructions = "50 full.bmp <0;0>\n";
  const std::string one = tables_with("1", instructions);
  const std::string two = tables_with("2", instructions);
  EXPECT_NE(one.substr(0, 8000), two.substr(0, 8000)) << "start columns";
}

// Unset, the clock's seconds seed the run: a run that starts and ends within
// one second matches a run with that second as its epoch.
TEST_F(Repeatable, WithoutItTheClockSeeds) {
  const std::string instructions = "50 full.bmp <rnd(1);0>\n";
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const std::string clocked = tables_with(std::nullopt, instructions);
    if (std::time(nullptr) != before) continue;
    EXPECT_EQ(tables_with(std::to_string(before), instructions), clocked);
    return;
  }
  FAIL() << "no run fitted into one second";
}

TEST_F(Repeatable, EpochsOfTheWholeRangeAreAccepted) {
  for (const char* epoch : {"0", "0001", "4294967296", "9223372036854775807"})
    EXPECT_EQ(tables_with(epoch, "5 full.bmp <x;y>\n").size(), 32000u) << epoch;
}

TEST_F(Repeatable, AnInvalidEpochIsRefusedBeforeAnythingHappens) {
  for (const char* epoch : {"", "-1", "+1", " 1", "1 ", "1.5", "1e3", "0x10", "yesterday", "%s%n",
                            "9223372036854775808", "99999999999999999999999"}) {
    write_file(path("out.msc"), "previous");
    const ProcessResult r = run("5 full.bmp <x;y>\n", "out.msc", {.env = {{kEpoch, epoch}}});
    EXPECT_EQ(r.status, 1) << epoch;
    EXPECT_EQ(r.err,
              std::string("\nERROR: SOURCE_DATE_EPOCH is not a whole number of seconds: \"") +
                  epoch + "\"\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(output(), "previous");
  }
}

// --seed N before the two names seeds the run as SOURCE_DATE_EPOCH=N does,
// with the same rules for N, and wins over the variable.
TEST_F(Repeatable, TheSeedOptionStandsForTheVariable) {
  const std::string instructions = "20 full.bmp <rnd(4);x>\n";
  const std::string by_variable = tables_with("1700000000", instructions);
  write_file(path("in.txt"), instructions);
  const ProcessResult seeded =
      run_args({"--seed", "1700000000", "in.txt", "out.msc"}, {.env = {{kEpoch, "12"}}});
  EXPECT_EQ(seeded.status, 0) << seeded.err;
  EXPECT_EQ(output(), by_variable);
  for (const char* seed : {"", "-1", "1.5", "9223372036854775808"}) {
    write_file(path("out.msc"), "previous");
    const ProcessResult r = run_args({"--seed", seed, "in.txt", "out.msc"});
    EXPECT_EQ(r.status, 1) << seed;
    EXPECT_EQ(r.err,
              std::string("\nERROR: --seed is not a whole number of seconds: \"") + seed + "\"\n");
    EXPECT_EQ(output(), "previous");
  }
}

// The GNU C library seeds with 1 when asked for 0, so the two epochs give one
// run; the manual page says so.
TEST_F(Repeatable, EpochsZeroAndOneGiveTheSameRun) {
  seed_draws(0);
  const int after_zero = next_draw();
  seed_draws(1);
  ASSERT_EQ(next_draw(), after_zero);
  const std::string instructions = "20 full.bmp <rnd(4);x>\n";
  EXPECT_EQ(tables_with("0", instructions), tables_with("1", instructions));
}

// Notepad starts its UTF-8 files with EF BB BF; only that mark, at the very
// start, is skipped.
TEST_F(Repeatable, AByteOrderMarkChangesNothing) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string instructions = "6 six.bmp <rnd(10);ans>\r\n# more\r\n20 full.bmp <1;x>\r\n";
  const std::string plain = tables_with("7", instructions);
  EXPECT_EQ(tables_with("7", bom + instructions), plain);
  EXPECT_EQ(decode_tables(plain).delX[25], 128) << "both sets are used";

  EXPECT_EQ(tables_with("7", "# first\n" + bom + "6 six.bmp <x;y>\n"), std::string(32000, '\0'))
      << "a mark later in the file is text";
}

// Sets that name one bitmap, by the same name, another spelling or a link,
// load it once; their run is the run of sets that each load a copy of it:
// the same draws, reports, notes and tables, and an error at a later set
// after the same reports.
TEST_F(Repeatable, SetsSharingABitmapRunAsSetsLoadingCopiesOfIt) {
  const auto small = [](int x, int y) { return (x * y) % 7 == 0; };  // 100x50: a note each
  for (const char* name : {"a.bmp", "copy1.bmp", "copy2.bmp"}) bitmap(name, 100, 50, 4, small, 9);
  std::filesystem::create_symlink("a.bmp", path("link.bmp"));
  const std::string sets = "30 a.bmp <x/10;rnd(2)>\n20 ./a.bmp <1;y/9>\n25 link.bmp <rnd(x);y>\n";
  const auto copies = [](std::string text) {
    text.replace(text.find("./a.bmp"), 7, "copy1.bmp");
    text.replace(text.find("link.bmp"), 8, "copy2.bmp");
    return text;
  };
  const RunOptions seeded{.env = {{kEpoch, "11"}}};
  for (const std::string& end : {std::string(), std::string("10 missing.bmp <1;1>\n")}) {
    SCOPED_TRACE(end);
    const ProcessResult shared = run(sets + end, "out.msc", seeded);
    const std::string shared_tables = output();
    const ProcessResult copied = run(copies(sets) + end, "out.msc", seeded);
    EXPECT_EQ(shared.status, end.empty() ? 0 : 1);
    EXPECT_EQ(shared.status, copied.status);
    EXPECT_EQ(shared.out, copied.out);
    EXPECT_EQ(copies(shared.err), copied.err);
    if (end.empty()) {
      EXPECT_EQ(shared_tables, output());
    }
  }
}

}  // namespace
