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

// A file name fit for a comment: only its last part, since the folders
// are the user's business, with control characters shown as '?' so that
// the comment cannot end early. `comment_end` ("*/" for C) is broken up.
std::string comment_safe(std::string_view source, std::string_view comment_end) {
  const std::size_t slash = source.find_last_of('/');
  if (slash != std::string_view::npos) source.remove_prefix(slash + 1);
  std::string text;
  for (const char c : source) {
    const auto byte = static_cast<unsigned char>(c);
    text += byte < 0x20 || byte == 0x7f ? '?' : c;
    if (!comment_end.empty() && text.ends_with(comment_end)) text.insert(text.size() - 1, " ");
  }
  return text;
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

struct CommentStyle {
  std::string_view opening;  // the first line's start
  std::string_view lead;     // the start of every further line
  std::string_view end;      // what would end the comment inside a line, if anything
};

// The comment at the top: where the tables come from and how they are laid out.
void write_heading(FILE* out, const CommentStyle& style, std::string_view source, int used,
                   std::string_view prefix) {
  const std::string lead = std::string(style.lead) + " ";
  const std::string unit = "1/" + std::to_string(kSubpixelsPerPixel);
  put(out, std::string(style.opening) + " The motion tables of " + comment_safe(source, style.end) +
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
                    std::string_view guard_text, std::string_view source) {
  const std::string name(prefix);
  const std::string count = upper(prefix) + "_COUNT";
  const std::string guard(guard_text);
  write_heading(out, {"/*", " *", "*/"}, source, used, prefix);
  put(out, " */\n#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n");
  put(out, "#define " + count + " " + std::to_string(used) + "\n");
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
                        std::string_view source) {
  const std::string name(prefix);
  write_heading(out, {";", ";", ""}, source, used, prefix);
  put(out, "\n" + name + "_count equ " + std::to_string(used) + "\n");
  const auto values = table_values(tables, used);
  for (std::size_t t = 0; t < kTables.size(); ++t) {
    put(out, "\n" + name + std::string(kTables[t].suffix) + ":\n");
    write_value_lines(out, values[t], "    dw ", "");
  }
}
