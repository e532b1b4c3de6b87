/*
 * Checks the wildcard matcher on plain strings, then the file search on a real temporary folder,
 * where a pattern counts only if it fits an ordinary file.
 */
#include "findfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace {

TEST(WildcardMatch, StarAndQuestionMarkOnly) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // Brackets are literal, and a star may stand for nothing or run past an earlier candidate: in
  // a*b*c against aXbYbZc the second star takes YbZ.
  const Case cases[] = {
      {"out.bmp", "out.bmp", true},   {"out.bmp", "out.bmpx", false}, {"*", "", true},
      {"*.bak?", "a.bmp.bak3", true}, {"*.bak?", "a.bmp.bak", false}, {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},     {"?", "", false},               {"[ab]", "[ab]", true},
      {"[ab]", "a", false},           {"**x", "yx", true},            {"x*", "x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
}

TEST(FindFirstFile, OrdinaryFilesOnly) {
  TempDir dir;
  write_file(dir.file("ring.bmp"), "x");
  std::filesystem::create_directory(dir.path() / "sub.bmp");

  EXPECT_TRUE(find_first_file(dir.file("ring.bmp").c_str()));
  EXPECT_FALSE(find_first_file(dir.file("missing.bmp").c_str()));
  EXPECT_FALSE(find_first_file(dir.file("sub.bmp").c_str()));
  EXPECT_TRUE(find_first_file(dir.file("r*.bmp").c_str()));
  // Four question marks fit the four letters of ring; sub has only three, so the folder plays no
  // part here.
  EXPECT_TRUE(find_first_file(dir.file("????.bmp").c_str()));
  EXPECT_FALSE(find_first_file(dir.file("s*").c_str())) << "only a directory matches";
  EXPECT_FALSE(find_first_file(dir.file("*.txt").c_str()));
  EXPECT_FALSE(find_first_file((dir.path().string() + "/").c_str()));
}

}  // namespace
