#include "include_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <span>
#include <vector>

namespace {

constexpr int kValuesPerLine = 10;

struct TableText {
  std::string_view suffix;  // after the prefix: "_posX"
  std::string_view meaning;
};

// In the order of the table file.
constexpr std::array<TableText, 4> kTables{{
    {"_posX", "start column in 1/128 pixel, unsigned"},
    {"_delX", "column change per frame, positive to the right"},
    {"_posY", "start row in 1/128 pixel, unsigned, row 0 at the top"},
    {"_delY", "row change per frame, positive down the screen"},
}};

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
constexpr CommentStyle kNasmComment{";", ";", "", {}};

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

// `values` as lines of `lead` followed by up to kValuesPerLine numbers,
// each line but the last ended by `line_end`.
void write_value_lines(FILE* out, std::span<const int32_t> values, std::string_view lead,
                       std::string_view line_end) {
  for (std::size_t first = 0; first < values.size(); first += kValuesPerLine) {
    std::string line(lead);
    const std::size_t last = std::min(values.size(), first + kValuesPerLine);
    for (std::size_t i = first; i < last; ++i) {
      if (i > first) line += ", ";
      line += std::to_string(values[i]);
    }
    if (last != values.size()) line += line_end;
    put(out, line + "\n");
  }
}

// The comment at the top: where the tables come from and how they are laid out.
void write_heading(FILE* out, const CommentStyle& style, std::string_view source, int used,
                   std::string_view prefix) {
  const std::string lead = std::string(style.lead) + " ";
  const std::string unit = "1/" + std::to_string(kSubpixelsPerPixel);
  put(out, std::string(style.opening) + " The motion tables of " + comment_safe(source, style) +
               ", written by vortapix-preview.\n" + std::string(style.lead) + "\n" + lead +
               std::to_string(used) + " entries of four tables of 16-bit words, in " + unit +
               " pixel:\n");
  for (const TableText& table : kTables) {
    put(out, lead + "  " + std::string(prefix) + std::string(table.suffix) + "  " +
                 std::string(table.meaning) + "\n");
  }
  const std::string per_pixel = std::to_string(kSubpixelsPerPixel);
  put(out, lead + "Point k after t frames: column (posX[k] + t * delX[k]) / " + per_pixel +
               " and\n" + lead + "row (posY[k] + t * delY[k]) / " + per_pixel +
               ", rounded down; off the screen\n" + lead + "(outside " +
               std::to_string(kScreenWidth) + " x " + std::to_string(kScreenHeight) +
               ") it is not drawn.\n");
}

// How a syntax names a constant and gives it its value.
struct ConstantSyntax {
  bool upper_case;           // EFFECT_SET0_FIRST rather than effect_set0_first
  std::string_view before;   // ahead of the name
  std::string_view between;  // between the name and the value
};

constexpr ConstantSyntax kCConstants{true, "#define ", " "};
constexpr ConstantSyntax kNasmConstants{false, "", " equ "};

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

void write_c_header(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                    std::string_view source, const PointSets* sets) {
  const std::string name(prefix);
  const std::string count = upper(prefix) + "_COUNT";
  const std::string guard = "VORTAPIX_" + upper(prefix) + "_H";
  write_heading(out, kCComment, source, used, prefix);
  put(out, " */\n#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n");
  put(out, "#define " + count + " " + std::to_string(used) + "\n");
  if (sets) write_set_constants(out, kCComment, kCConstants, *sets, prefix);
  // ISO C has no empty arrays: with no entry in use each table keeps one 0,
  // and the count still says 0.
  const bool empty = used == 0;
  if (empty) put(out, "/* No entry is in use: each array holds a single 0. */\n");
  const auto values = table_values(tables, used);
  for (std::size_t t = 0; t < kTables.size(); ++t) {
    const std::string type = t % 2 == 0 ? "uint16_t" : "int16_t";
    const std::string size = empty ? "1" : count;
    put(out, "\nstatic const " + type + " " + name + std::string(kTables[t].suffix) + "[" + size +
                 "] = {\n");
    if (empty) {
      put(out, "    0\n");
    } else {
      write_value_lines(out, values[t], "    ", ",");
    }
    put(out, "};\n");
  }
  put(out, "\n#endif /* " + guard + " */\n");
}

void write_nasm_include(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                        std::string_view source, const PointSets* sets) {
  const std::string name(prefix);
  write_heading(out, kNasmComment, source, used, prefix);
  put(out, "\n" + name + "_count equ " + std::to_string(used) + "\n");
  if (sets) write_set_constants(out, kNasmComment, kNasmConstants, *sets, prefix);
  const auto values = table_values(tables, used);
  for (std::size_t t = 0; t < kTables.size(); ++t) {
    put(out, "\n" + name + std::string(kTables[t].suffix) + ":\n");
    write_value_lines(out, values[t], "    dw ", "");
  }
}
