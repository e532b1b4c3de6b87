#include "visible_text.h"

#include <gtest/gtest.h>

#include <string>

#include "utils.h"

namespace {

TEST(VisibleText, WhatATerminalWouldActOnIsWrittenAsAnEscape) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"x/8+sin(y)*2", "x/8+sin(y)*2"},
      {"back\\slash stays", "back\\slash stays"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},  // OSC: sets the window's title
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},        // clears the screen
      {"a\tb\rc\nd", "a\\tb\\rc\\nd"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"\x7f\x08", "\\x7f\\x08"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},  // C1 CSI in its UTF-8 form
      {"\x9b"
       "2J",
       "\\x9b2J"},  // C1 CSI as an 8-bit terminal reads it
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\x86", "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\x86"},
      {"\xc2\xa0no-break", "\xc2\xa0no-break"},
      {"cp437 \x82t\x82", "cp437 \\x82t\\x82"},  // not UTF-8: each byte escaped
      {"cut \xe2\x86", "cut \\xe2\\x86"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(visible_text(c.text), c.shown) << c.shown;
  // Text of several lines keeps its line feeds; text echoed as given keeps
  // its tabs too; nothing else is kept.
  EXPECT_EQ(visible_text("a\tb\rc\nd\x1b", Layout::kLinesKept), "a\\tb\\rc\nd\\x1b");
  EXPECT_EQ(visible_text("a\tb\rc\nd\x1b\v", Layout::kTabsAndLinesKept), "a\tb\\rc\nd\\x1b\\x0b");
}

TEST(VisibleTextDeathTest, QuitShowsOutsideTextVisiblyAndNotesStayOneLine) {
  // A fatal message echoes its values' tabs and line feeds as they stand.
  EXPECT_EXIT(quit("Bitmap %s\nsecond line", "a\x1b[2Jb\tc\nd"), testing::ExitedWithCode(1),
              "^\nERROR: Bitmap a\\\\x1b\\[2Jb\tc\nd\nsecond line\n$");
  const std::string long_name = std::string(20000, 'n') + "\x1b";
  EXPECT_EXIT(quit("%s", long_name.c_str()), testing::ExitedWithCode(1),
              "^\nERROR: (n{200}){100}\\\\x1b\n$");
  EXPECT_EXIT(
      {
        note("bitmap %s", "\x1b]0;x\x07\ta\nb");
        std::exit(0);
      },
      // A note stays one line.
      testing::ExitedWithCode(0), "^Note: bitmap \\\\x1b]0;x\\\\x07\\\\ta\\\\nb\n$");
}

}  // namespace
