// Outside text (names and expressions from an instruction file, names from
// a command line) made fit for a terminal: every byte that a terminal would
// act on instead of showing it is written as a C-style escape, so that text
// can neither move the cursor, clear the screen nor set the window's title.
// Escaped are the C0 control characters and DEL ("\r", else "\x1b"), the
// C1 control characters U+0080 to U+009F in their UTF-8 form ("\xc2\x9b"),
// and every byte that is not part of a well-formed UTF-8 character, which an
// 8-bit terminal could take for a C1 control. A tab and a line feed only lay
// text out: where the text is echoed as it was given (the tool's reports and
// fatal messages) they stand as they are; in a message of one line ("\t",
// "\n") they are escaped like the others. Other text, backslashes included,
// is shown as it stands.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

enum class Layout {
  kEscaped,           // "\t" and "\n" like any other control: the text stays one line
  kLinesKept,         // line feeds stay line breaks, for text of several lines
  kTabsAndLinesKept,  // tabs and line feeds as they stand: text echoed as given
};

std::string visible_text(std::string_view text, Layout layout = Layout::kEscaped);

// Writes visible_text(text, layout) to `out` without allocating, for the
// fatal exit when memory has run out. False when a write failed.
bool put_visible_text(std::FILE* out, std::string_view text, Layout layout);

// Writes the message that `format` makes of `args` to `out` in its visible
// form, its tabs and line breaks kept: the values are outside text, the
// format the program's own. Allocates nothing for a message of up to 16 KiB.
void put_visible_format(std::FILE* out, const char* format, va_list args);
