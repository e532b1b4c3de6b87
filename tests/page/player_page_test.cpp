// The player page as a file: self-contained, its outside text escaped, its
// data the table file's bytes; and the new kinds written as safely as the
// pictures. The page's behaviour in a browser is player_browser_test.py.
#include <filesystem>

#include "html_player.h"
#include "preview_run.h"

using namespace preview_test;

namespace {

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The value of "name" in the page's data, when it is a JSON string.
std::string data_string(const std::string& page, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const std::size_t start = page.find(key);
  if (start == std::string::npos) return "";
  const std::size_t from = start + key.size();
  return page.substr(from, page.find('"', from) - from);
}

TEST(PlayerText, Base64FollowsTheStandardVectors) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(base64(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(PlayerText, OutsideTextCannotLeaveItsPlaceInThePage) {
  EXPECT_EQ(script_json("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(script_json("</script><b>&"), R"("\u003c/script\u003e\u003cb\u003e\u0026")");
  EXPECT_EQ(script_json(std::string("\n\x01", 2)), R"("\n\u0001")");
  // Bytes that are no UTF-8 (a Latin-1 file name) still give JSON.
  EXPECT_EQ(script_json({{"name", "caf\xe9.bmp"}}), "{\"name\":\"caf\xef\xbf\xbd.bmp\"}");
  EXPECT_EQ(html_escaped("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
}

using PlayerPage = PreviewRun;

TEST_F(PlayerPage, IsOneFileThatHoldsTheTablesAndAsksForNothing) {
  const std::vector<Entry> entries = {point(10, 20, 128, -3), {40832, -32768, 25472, 32767}};
  const std::string tables = table(entries, "a<b>&\".msc");
  const ProcessResult r = run({"--frames", "30", tables, path("p.html")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 points in a player of 30 frames written to " + path("p.html") + "\n");
  const std::string page = read_file(path("p.html"));

  EXPECT_NE(page.find("<title>a&lt;b&gt;&amp;&quot;.msc - vortapix player</title>"),
            std::string::npos);
  EXPECT_NE(page.find(R"("source":"a\u003cb\u003e\u0026\".msc")"), std::string::npos);
  EXPECT_NE(page.find("content=\"default-src 'none'; "), std::string::npos) << "no requests";
  for (const char* outside : {" src=", " href=", "<link", "url(", "http:", "https:", "import "}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_EQ(count_of(page, "<script"), 2u);
  EXPECT_EQ(count_of(page, "</script>"), 2u) << "nothing embedded ends a script early";
  EXPECT_EQ(count_of(page, "</style>"), 1u);

  EXPECT_EQ(data_string(page, "tables"), base64(table_bytes(entries)));
  EXPECT_NE(page.find("\"used\":2,\"frames\":30,"), std::string::npos);
  EXPECT_NE(page.find("\"screen\":null}"), std::string::npos) << "no background bitmap";
  // A few tens of KB beyond the data.
  EXPECT_LT(page.size() - data_string(page, "tables").size(), 40000u);
}

TEST_F(PlayerPage, CarriesTheBackgroundBitmapAsTheGifDrawsIt) {
  const std::string tables = table({point(1, 1)}, "t.msc");
  const ProcessResult r =
      run({"--background", std::string(VORTAPIX_SOURCE_DIR) + "/tests/preview/data/stripes16x4.bmp",
           tables, path("p.html")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file(path("p.html"));
  // Row 0 of the fixture holds colour (x + y) mod 16, and beyond its 16
  // columns the screen has the background index 16.
  std::string row0;
  for (int x = 0; x < 16; ++x) row0 += static_cast<char>(x);
  const std::string expected_start = base64(row0 + std::string(320 - 16, '\x10')).substr(0, 400);
  EXPECT_EQ(data_string(page, "screen").substr(0, 400), expected_start);
  EXPECT_EQ(data_string(page, "screen").size(), base64(std::string(320 * 200, 0)).size());
}

TEST_F(PlayerPage, NewKindsAreWrittenSafelyAndNeverOverTheirInput) {
  for (const char* name : {"t.html", "t.h", "t.inc", "t.ASM"}) {
    SCOPED_TRACE(name);
    const std::string tables = table({point(1, 1)}, name);
    const ProcessResult over_input = run({tables, (dir_.path() / "." / name).string()});
    EXPECT_EQ(over_input.status, 1);
    EXPECT_NE(over_input.err.find("is the input file"), std::string::npos) << over_input.err;
    EXPECT_EQ(read_file(tables), table_bytes({point(1, 1)}));

    const std::string full = std::string("full") + std::filesystem::path(name).extension().string();
    std::filesystem::create_symlink("/dev/full", path(full));  // a disk that is always full
    const ProcessResult on_full_disk = run({tables, path(full)});
    EXPECT_EQ(on_full_disk.status, 1);
    EXPECT_NE(on_full_disk.err.find("cannot write"), std::string::npos) << on_full_disk.err;
    EXPECT_EQ(on_full_disk.out, "");
  }
}

}  // namespace
