#include "include_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <span>
#include <vector>

namespace {

constexpr int kValuesPerLine = 10;

// The table names in the order of the table file.
constexpr std::array<std::string_view, 4> kTableSuffixes{"_posX", "_delX", "_posY", "_delY"};

// How an effect plays the tables, in the heading of every include file. The
// README and both man pages hold the same words, which a test keeps so.
constexpr std::string_view kPlayingTheTables =
    R"(Playing the tables. Entry k of the four tables is point k, in 1/128 pixel:
  posX  start column, unsigned: 0 to 40832 (column 319)
  delX  column change per frame, signed: -32768 to 32767, + to the right
  posY  start row, unsigned: 0 to 25472 (row 199), row 0 at the top
  delY  row change per frame, signed: -32768 to 32767, + down the screen
The table file holds them in this order, 4000 little-endian words each.
After t frames the point is at position posX + t * delX across and
posY + t * delY down; its pixel is the position / 128, rounded down, and
it is drawn while 0 <= column < 320 and 0 <= row < 200.
It moves in a straight line: once off the screen, it never comes back.
32-bit positions are exact for 65536 frames. In 16 bits, the step whose
sum leaves 0..65535 would wrap and bring the point back: mark the point
gone on that step and never draw it again (until then the word is exact):
  C     moved = (uint16_t)(pos + (uint16_t)delta);
        if (delta >= 0 ? moved < pos : moved >= pos) gone = 1;
  8086  add ax, [delta]   ; ax: the unsigned position
        sbb bx, bx        ; bx = FFFFh after a carry, else 0
        xor bx, [delta]   ; sign bit set: carry xor negative delta
        js gone
Play the entries up to the count. A point that a set could not place (its
bitmap had fewer set pixels than the set's count) starts on the top-left
pixel with the deltas of that pixel and is drawn like any other: ask for
no more points than the bitmap has set pixels. Entries after the last set
are all zero and beyond the count, unless --all wrote them: played, each
would be a still point on the top-left pixel, which the preview leaves out.
)";

bool is_identifier_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

struct CommentStyle {
  std::string_view opening;  // the first line's start
  std::string_view lead;     // the start of every further line
  std::string_view closing;  // the line that ends the comment, if any
  // What must not appear inside a line: the comment's end, and for C its
  // start too, which compilers warn about.
  std::array<std::string_view, 2> breaks;
};

constexpr CommentStyle kCComment{"/*", " *", " */", {"*/", "/*"}};
constexpr CommentStyle kSemicolonComment{";", ";", "", {}};  // NASM and 68000

// Outside text fit for one line of a comment: control characters shown as
// '?' so that the line cannot end early, and the style's breaks split by a
// space ("*/" becomes "* /").
std::string comment_text(std::string_view outside, const CommentStyle& style) {
  std::string text;
  for (const char c : one_line(outside)) {
    text += c;
    for (const std::string_view b : style.breaks) {
      if (!b.empty() && text.ends_with(b)) text.insert(text.size() - 1, " ");
    }
  }
  return text;
}

// A file name fit for a comment: only its last part, since the folders
// are the user's business.
std::string comment_safe(std::string_view source, const CommentStyle& style) {
  const std::size_t slash = source.find_last_of('/');
  if (slash != std::string_view::npos) source.remove_prefix(slash + 1);
  return comment_text(source, style);
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// The four tables' first `used` entries, widened so one loop prints them all.
std::array<std::vector<int32_t>, 4> table_values(const MotionTables& tables, int used) {
  std::array<std::vector<int32_t>, 4> values;
  for (int k = 0; k < used; ++k) {
    values[0].push_back(tables.posX[k]);
    values[1].push_back(tables.delX[k]);
    values[2].push_back(tables.posY[k]);
    values[3].push_back(tables.delY[k]);
  }
  return values;
}

void put(FILE* out, const std::string& text) { std::fputs(text.c_str(), out); }

// `values` as lines of `lead` followed by up to kValuesPerLine numbers
// between `separator`s, each line but the last ended by `line_end`.
void write_value_lines(FILE* out, std::span<const int32_t> values, std::string_view lead,
                       std::string_view line_end, std::string_view separator = ", ") {
  for (std::size_t first = 0; first < values.size(); first += kValuesPerLine) {
    std::string line(lead);
    const std::size_t last = std::min(values.size(), first + kValuesPerLine);
    for (std::size_t i = first; i < last; ++i) {
      if (i > first) line += separator;
      line += std::to_string(values[i]);
    }
    if (last != values.size()) line += line_end;
    put(out, line + "\n");
  }
}

// `text` as comment lines, each started by the style's lead.
void write_comment_lines(FILE* out, const CommentStyle& style, std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    put(out, std::string(style.lead) + (line.empty() ? "" : " ") + std::string(line) + "\n");
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// The comment at the top: where the tables come from, their names and the
// count's, and how an effect plays them.
void write_heading(FILE* out, const CommentStyle& style, std::string_view source, int used,
                   std::string_view prefix, std::string_view count_name) {
  const std::string name(prefix);
  put(out, std::string(style.opening) + " The motion tables of " + comment_safe(source, style) +
               ", written by vortapix-preview:\n");
  write_comment_lines(out, style,
                      std::to_string(used) + " entries (" + std::string(count_name) + ") in " +
                          name + "_posX, " + name + "_delX,\n" + name + "_posY and " + name +
                          "_delY, called posX, delX, posY and delY below.\n\n");
  write_comment_lines(out, style, kPlayingTheTables);
}

// How a syntax names a constant and gives it its value.
struct ConstantSyntax {
  bool upper_case;           // EFFECT_SET0_FIRST rather than effect_set0_first
  std::string_view before;   // ahead of the name
  std::string_view between;  // between the name and the value
};

constexpr ConstantSyntax kCConstants{true, "#define ", " "};
constexpr ConstantSyntax kEquConstants{false, "", " equ "};  // NASM and 68000

// The point sets as constants: their number, and for set k its first entry,
// its count and its instruction line, under a comment that names each set's
// bitmap and expressions.
void write_set_constants(FILE* out, const CommentStyle& comment, const ConstantSyntax& syntax,
                         const PointSets& sets, std::string_view prefix) {
  const auto cased = [&](const std::string& text) {
    return syntax.upper_case ? upper(text) : text;
  };
  // The name of `field` of the set numbered `set` ("<k>" in the comment).
  const auto name = [&](const std::string& set, const std::string& field) {
    return cased(std::string(prefix) + "_set") + set + cased(field);
  };
  const auto constant = [&](const std::string& constant_name, int64_t value) {
    put(out, std::string(syntax.before) + constant_name + std::string(syntax.between) +
                 std::to_string(value) + "\n");
  };
  const std::string lead = std::string(comment.lead) + " ";
  put(out, "\n" + std::string(comment.opening) + " The point sets of " +
               comment_safe(sets.source, comment) + ", in the order of its lines: set <k>\n" +
               lead + "owns the " + name("<k>", "_count") + " entries from entry " +
               name("<k>", "_first") + " on.\n");
  for (std::size_t k = 0; k < sets.runs.size(); ++k) {
    put(out, lead + "  " + comment_text(describe_set(sets, k), comment) + "\n");
  }
  if (!comment.closing.empty()) put(out, std::string(comment.closing) + "\n");
  constant(cased(std::string(prefix) + "_sets"), static_cast<int64_t>(sets.runs.size()));
  for (std::size_t k = 0; k < sets.runs.size(); ++k) {
    const std::string set = std::to_string(k);
    constant(name(set, "_first"), sets.runs[k].first);
    constant(name(set, "_count"), sets.runs[k].count);
    constant(name(set, "_line"), sets.runs[k].line);
  }
}

// The tables' values as data lines of one assembler's syntax: the count and
// the point sets as `equ` constants, then each table under its label,
// `directive` opening every line and `separator` between the values.
void write_assembler_tables(FILE* out, const MotionTables& tables, int used,
                            std::string_view prefix, std::string_view directive,
                            std::string_view separator, const PointSets* sets) {
  const std::string name(prefix);
  put(out, "\n" + name + "_count equ " + std::to_string(used) + "\n");
  if (sets) write_set_constants(out, kSemicolonComment, kEquConstants, *sets, prefix);
  const auto values = table_values(tables, used);
  for (std::size_t t = 0; t < kTableSuffixes.size(); ++t) {
    put(out, "\n" + name + std::string(kTableSuffixes[t]) + ":\n");
    write_value_lines(out, values[t], directive, "", separator);
  }
}

// What the colour tables hold, above them in every include file.
constexpr std::string_view kColourTables =
    "The colours of the points in their sets' bitmaps: _colour gives each\n"
    "entry's colour index (0 to 15) at its start pixel, 0 for an entry no set\n"
    "covers; _palette the bitmaps' 16 colours, red, green and blue (0 to 255).\n";

// The colour tables' values: each entry's index, then the palette.
std::array<std::vector<int32_t>, 2> colour_values(const BitmapColours& colours, int used) {
  std::array<std::vector<int32_t>, 2> values;
  for (int k = 0; k < used; ++k) {
    const auto entry = static_cast<std::size_t>(k);
    values[0].push_back(entry < colours.entry.size() ? colours.entry[entry] : 0);
  }
  for (const Rgb colour : colours.palette)
    values[1].insert(values[1].end(), {colour.r, colour.g, colour.b});
  return values;
}

// The colour tables as data lines of one assembler: a comment, then
// `<prefix>_colour` and `<prefix>_palette` of bytes, `directive` opening
// every line.
void write_assembler_colours(FILE* out, const BitmapColours& colours, int used,
                             std::string_view prefix, std::string_view directive,
                             std::string_view separator) {
  const std::string name(prefix);
  put(out, "\n");
  write_comment_lines(out, kSemicolonComment, kColourTables);
  const auto values = colour_values(colours, used);
  put(out, name + "_colour:\n");
  write_value_lines(out, values[0], directive, "", separator);
  put(out, name + "_palette:\n");
  write_value_lines(out, values[1], directive, "", separator);
}

}  // namespace

std::string table_prefix(std::string_view picture) {
  const std::size_t slash = picture.find_last_of('/');
  if (slash != std::string_view::npos) picture.remove_prefix(slash + 1);
  const std::size_t dot = picture.find_last_of('.');
  if (dot != std::string_view::npos) picture = picture.substr(0, dot);
  std::string prefix;
  for (const char c : picture) prefix += is_identifier_char(c) ? c : '_';
  // A name must not start with a digit, and one that starts with '_' is
  // reserved to the C implementation.
  if (prefix.empty()) return "vortapix";
  if (!std::isalpha(static_cast<unsigned char>(prefix.front()))) prefix.insert(0, "vortapix_");
  return prefix;
}

// Each character of the name has its own code, and no code is the start of
// another, so that two names give two guards: a small letter its capital, a
// digit itself, '.' "_0", '_' "__", and any other byte (a capital among them)
// "_X" and its two hex digits. "fx.h" gives VORTAPIX_FX_0H, "FX.h"
// VORTAPIX__X46_X58_0H.
std::string header_guard(std::string_view picture) {
  const std::size_t slash = picture.find_last_of('/');
  if (slash != std::string_view::npos) picture.remove_prefix(slash + 1);
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string guard = "VORTAPIX_";
  for (const char c : picture) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') {
      guard += static_cast<char>(byte - 'a' + 'A');
    } else if (byte >= '0' && byte <= '9') {
      guard += c;
    } else if (c == '.') {
      guard += "_0";
    } else if (c == '_') {
      guard += "__";
    } else {
      guard += "_X";
      guard += kHex[byte >> 4];
      guard += kHex[byte & 15];
    }
  }
  return guard;
}

void write_c_header(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                    std::string_view guard_text, std::string_view source, const PointSets* sets,
                    const BitmapColours* colours) {
  const std::string name(prefix);
  const std::string count = upper(prefix) + "_COUNT";
  const std::string guard(guard_text);
  write_heading(out, kCComment, source, used, prefix, count);
  put(out, " */\n#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n");
  put(out, "#define " + count + " " + std::to_string(used) + "\n");
  if (sets) write_set_constants(out, kCComment, kCConstants, *sets, prefix);
  // ISO C has no empty arrays: with no entry in use each table keeps one 0,
  // and the count still says 0.
  const bool empty = used == 0;
  if (empty) put(out, "/* No entry is in use: each array holds a single 0. */\n");
  const auto values = table_values(tables, used);
  for (std::size_t t = 0; t < kTableSuffixes.size(); ++t) {
    const std::string type = t % 2 == 0 ? "uint16_t" : "int16_t";
    const std::string size = empty ? "1" : count;
    put(out, "\nstatic const " + type + " " + name + std::string(kTableSuffixes[t]) + "[" + size +
                 "] = {\n");
    if (empty) {
      put(out, "    0\n");
    } else {
      write_value_lines(out, values[t], "    ", ",");
    }
    put(out, "};\n");
  }
  if (colours) {
    const auto colour_table = colour_values(*colours, used);
    put(out, "\n/*\n");
    write_comment_lines(out, kCComment, kColourTables);
    put(out, " */\n#define " + upper(prefix) + "_COLOURS 1\n\nstatic const uint8_t " + name +
                 "_colour[" + (empty ? "1" : count) + "] = {\n");
    if (empty) {
      put(out, "    0\n");
    } else {
      write_value_lines(out, colour_table[0], "    ", ",");
    }
    put(out, "};\n\nstatic const uint8_t " + name + "_palette[16 * 3] = {\n");
    write_value_lines(out, colour_table[1], "    ", ",");
    put(out, "};\n");
  }
  put(out, "\n#endif /* " + guard + " */\n");
}

void write_nasm_include(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                        std::string_view source, const PointSets* sets,
                        const BitmapColours* colours) {
  const std::string name(prefix);
  write_heading(out, kSemicolonComment, source, used, prefix, name + "_count");
  write_assembler_tables(out, tables, used, prefix, "    dw ", ", ", sets);
  if (colours) {
    write_assembler_colours(out, *colours, used, prefix, "    db ", ", ");
    put(out, "%define " + name + "_colours\n");
  }
}

void write_m68k_include(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                        std::string_view source, const PointSets* sets,
                        const BitmapColours* colours) {
  const std::string name(prefix);
  write_heading(out, kSemicolonComment, source, used, prefix, name + "_count");
  // A 68000 reads words only at even addresses. In the classic syntax a
  // blank ends the operands, so the values go without one.
  put(out, "\n\teven\n");
  write_assembler_tables(out, tables, used, prefix, "\tdc.w ", ",", sets);
  if (colours) {
    write_assembler_colours(out, *colours, used, prefix, "\tdc.b ", ",");
    put(out, "\teven\n");
  }
}

void write_include_file(FILE* out, PictureKind kind, const MotionTables& tables, int used,
                        std::string_view picture, std::string_view source, const PointSets* sets,
                        const BitmapColours* colours) {
  const std::string prefix = table_prefix(picture);
  if (kind == PictureKind::kCHeader)
    write_c_header(out, tables, used, prefix, header_guard(picture), source, sets, colours);
  else if (kind == PictureKind::kNasmInclude)
    write_nasm_include(out, tables, used, prefix, source, sets, colours);
  else
    write_m68k_include(out, tables, used, prefix, source, sets, colours);
}
