// vortapix-preview --sets: the instruction file's point sets in every
// output, taken as vortapix takes them, and refused when they cannot be
// the sets of the tables.
#include <filesystem>
#include <sstream>

#include "bmp16.h"
#include "preview_run.h"

using namespace preview_test;

namespace {

// Two sets with a skipped line between them and lines after the end of the
// list; the second set's bitmap name and expressions would be code or markup
// wherever they were not escaped. Its entries 0-1 and 2-4.
const std::string kSetsFile =
    "# two sets\n"
    "2 a.bmp <x;y>\n"
    "   9 hidden.bmp <1;1>\n"
    "3 */%error.bmp <x</script>*/;\"y\\ \x01>\n"
    "0 end\n"
    "5 never.bmp <1;1>\n";

const std::vector<Entry> kEntries = {point(10, 10), point(20, 10), point(30, 10), point(40, 10),
                                     point(50, 10)};

class Sets : public PreviewRun {
 protected:
  std::string sets(const std::string& content = kSetsFile) {
    write_file(path("in.txt"), content);
    return path("in.txt");
  }
};

TEST_F(Sets, CsvGivesEachEntrysSetAndLine) {
  const std::string tables = table(kEntries, "t.msc");
  const ProcessResult r = run({"--sets", sets(), tables, path("t.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string csv = read_file(path("t.csv"));
  EXPECT_TRUE(
      csv.starts_with("entry,column,row,column_delta,row_delta,column_raw,row_raw,"
                      "column_delta_raw,row_delta_raw,set,set_line\n"))
      << csv;
  EXPECT_NE(csv.find("\n1,20,10,0,0,2560,1280,0,0,0,2\n2,30,10,0,0,3840,1280,0,0,1,4\n"),
            std::string::npos)
      << csv;
  EXPECT_TRUE(csv.ends_with("\n4,50,10,0,0,6400,1280,0,0,1,4\n")) << csv;

  // Entries that no set covers have both columns empty.
  ASSERT_EQ(run({"--all", "--sets", sets(), tables, path("all.csv")}).status, 0);
  EXPECT_TRUE(read_file(path("all.csv")).ends_with("\n3999,0,0,0,0,0,0,0,0,,\n"));
}

TEST_F(Sets, PicturesColourEachSetAndPrintTheLegend) {
  const std::string tables = table(kEntries, "t.msc");
  const std::string legend = "2 point sets of " + path("in.txt") +
                             ":\n"
                             "  #ff5a5a  set 0, line 2: 2 points, entries 0 to 1, a.bmp <x;y>\n"
                             "  #5ab4ff  set 1, line 4: 3 points, entries 2 to 4, "
                             "*/%error.bmp <x</script>*/;\"y\\ \\x01>\n";
  ProcessResult r = run({"-n", "1", "-s", "1", "--sets", sets(), tables, path("s.gif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "5 points in 1 frames written to " + path("s.gif") + "\n" + legend);
  const Animation gif = read_gif(path("s.gif"));
  ASSERT_EQ(gif.frames.size(), 1u);
  r = run({"-s", "1", "--sets", sets(), tables, path("s.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(legend)) << r.out;
  const Picture png = read_png(path("s.png"));

  for (const Picture* picture : {&gif.frames[0], &png}) {
    EXPECT_EQ(picture->at(10, 10), kSetColours[0]);
    EXPECT_EQ(picture->at(20, 10), kSetColours[0]);
    for (const int x : {30, 40, 50}) EXPECT_EQ(picture->at(x, 10), kSetColours[1]) << x;
    EXPECT_EQ(picture->at(60, 10), (Rgb{0, 0, 0}));
  }
}

// The still's trails take their set's colour, halfway to the background,
// whatever the point colour says.
TEST_F(Sets, TrailsAreInTheirSetsColour) {
  const std::string tables = table({point(10, 50, 128, 0), point(10, 60), point(10, 100, 128, 0),
                                    point(10, 110), point(10, 120)});
  ASSERT_EQ(run({"-s", "1", "-p", "ff0000", "--sets", sets(), tables, path("s.png")}).status, 0);
  const Picture png = read_png(path("s.png"));
  const auto trail = [](Rgb c) {
    return Rgb{static_cast<uint8_t>(c.r / 2), static_cast<uint8_t>(c.g / 2),
               static_cast<uint8_t>(c.b / 2)};
  };
  EXPECT_EQ(png.at(10, 50), kSetColours[0]);
  EXPECT_EQ(png.at(10, 100), kSetColours[1]);
  for (const int x : {11, 14, 18}) {
    EXPECT_EQ(png.at(x, 50), trail(kSetColours[0])) << x;
    EXPECT_EQ(png.at(x, 100), trail(kSetColours[1])) << x;
  }
  // Without sets, the trail is halfway to the point colour, as before.
  ASSERT_EQ(run({"-s", "1", "-p", "ff0000", tables, path("plain.png")}).status, 0);
  EXPECT_EQ(read_png(path("plain.png")).at(14, 50), (Rgb{0x7f, 0, 0}));
}

TEST_F(Sets, PageDataListsTheSetsAsText) {
  const std::string tables = table(kEntries, "t.msc");
  ASSERT_EQ(run({"--sets", sets(), tables, path("p.html")}).status, 0);
  const std::string page = read_file(path("p.html"));
  EXPECT_NE(page.find(R"("sets":[{"first":0,"count":2,"line":2,"bitmap":"a.bmp","x":"x","y":"y"},)"
                      R"({"first":2,"count":3,"line":4,"bitmap":"*/%error.bmp",)"
                      R"("x":"x\u003c/script\u003e*/","y":"\"y\\ \u0001"}],"setsSource":"in.txt")"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("</script>*/"), std::string::npos) << "the expression ends no script";

  ASSERT_EQ(run({tables, path("plain.html")}).status, 0);
  EXPECT_NE(read_file(path("plain.html")).find(R"("sets":[],"setsSource":"",)"), std::string::npos)
      << "no sets without --sets";
}

TEST_F(Sets, SetsThatCannotBeThoseOfTheTablesAreRefused) {
  const std::string tables = table(kEntries, "t.msc");
  const struct {
    std::string content;
    std::string message;
  } cases[] = {
      {"3 a.bmp <x;y>\n3 b.bmp <x;y>\n",
       "the point sets of '" + path("in.txt") +
           "' cover entries 0 to 5, but the tables hold points in entries 0 to 4: they did not "
           "come from this instruction file"},
      {"2 a.bmp <x;y>\n", "cover entries 0 to 1, but the tables hold points in entries 0 to 4"},
      {"# none\n", "' has no point set, but the tables hold points in entries 0 to 4"},
      {"3000 a.bmp <x;y>\n1000 b.bmp <x;y>\n",
       "' asks for 4000 points in its point sets, more than the 3999 that vortapix writes to a "
       "table file"},
      {"2 a.bmp <x;y>\n-3 b.bmp <x;y>\n",
       "cannot use instruction file '" + path("in.txt") + "': Line 2: negative point count -3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const ProcessResult r = run({"--sets", sets(c.content), tables, path("a.gif")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(path("a.gif")));
  }
  const ProcessResult missing = run({"--sets", path("none.txt"), tables, path("a.gif")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot use instruction file '" + path("none.txt") +
                             "': Could not find Instruction File"),
            std::string::npos)
      << missing.err;

  // The instruction file is an input like the tables: never the picture.
  write_file(path("in.h"), kSetsFile);
  const ProcessResult over_input = run({"--sets", path("in.h"), tables, path("./in.h")});
  EXPECT_EQ(over_input.status, 1);
  EXPECT_NE(over_input.err.find("is the input file"), std::string::npos) << over_input.err;
  EXPECT_EQ(read_file(path("in.h")), kSetsFile);

  // A full table's 3999 points are the most that sets can ask for.
  const std::string full = table(std::vector<Entry>(3999, point(1, 1)), "full.msc");
  EXPECT_EQ(run({"--sets", sets("3999 a.bmp <x;y>\n"), full, path("full.csv")}).status, 0);
}

// The tool's own run: a set whose bitmap has fewer set pixels than it asks
// for still owns its whole count, and the next set starts after it.
TEST_F(Sets, BoundariesAreThoseOfTheToolsRun) {
  for (const auto& [name, pixels] : {std::pair{"few.bmp", 3}, std::pair{"one.bmp", 1}}) {
    const BitmapPtr bmp(bmp_create(kScreenWidth, kScreenHeight, 1));
    ASSERT_NE(bmp, nullptr);
    for (int i = 0; i < pixels; ++i) bmp_putpixel(bmp.get(), 100 + 10 * i, 50, 1);
    ASSERT_EQ(bmp_save(bmp.get(), path(name).c_str(), 0), 1);
  }
  // X deltas of 1 and 2 pixels tell the sets' entries apart in the tables.
  write_file(path("in.txt"), "5 few.bmp <1;0>\n# between\n2 one.bmp <2;0>\n");
  const ProcessResult made =
      run_process(VORTAPIX_EXE, {"in.txt", "t.msc"}, {.workdir = dir_.path().string()});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(run({"--sets", path("in.txt"), path("t.msc"), path("t.csv")}).status, 0);
  std::istringstream csv(read_file(path("t.csv")));
  std::string line;
  std::getline(csv, line);
  std::vector<std::string> sets_and_deltas;
  while (std::getline(csv, line)) {
    // column_delta_raw, then set and set_line at the end of the line
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 11u) << line;
    sets_and_deltas.push_back(fields[7] + " " + fields[9] + " " + fields[10]);
  }
  EXPECT_EQ(sets_and_deltas, (std::vector<std::string>{"128 0 1", "128 0 1", "128 0 1", "128 0 1",
                                                       "128 0 1", "256 1 3", "256 1 3"}));
}

}  // namespace
