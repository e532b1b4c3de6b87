// The instruction file: one point set per line,
//
//     <count> <bitmap file> <X expression;Y expression>   e.g.  40 ring.bmp <x/8;y/8+2>
//
// read as DOS text (carriage returns dropped, Ctrl-Z ends the file, a UTF-8
// byte order mark at its very start skipped). Of each line its first 511
// characters are read; the rest of a longer line is passed over, so it never
// becomes a line of its own. A line that begins with a space, a tab, a line
// end or '#' is skipped whole. Every other line fills the next record of the
// set table: the count and file name as "%d %s" would scan them, the X text
// from after the first '<' to the first ';' after it, the Y text from after
// the first ';' of the line to the first '>' after it (a missing closing
// delimiter lets the text run to the end of the line, line end included).
// Text after '>' is ignored. The list of sets ends at the first record whose
// count is 0 (ends_set_list).
//
// A line that the driver's walk will use must be usable as written: a negative
// count, a missing '<' or ';', a field too long for its record, or a set that
// does not end within the 511 characters read is refused with a message
// naming the line. Lines after the end of the list are stored, cut to their
// fields, and never cause an error; when set lines follow the line that ended
// the list, a note says so.
//
// A file of more than a megabyte, or one that a FIFO or a device does not
// deliver whole within ten seconds, is refused as unreadable, with the reason
// on the message's second line.
#include "instructions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "instructions_internal.h"
#include "textfile.h"
#include "utils.h"

std::array<PointSet, kMaxPointSets> pointsets;
std::array<int64_t, kMaxPointSets> pointset_lines;
std::array<SetColumns, kMaxPointSets> pointset_columns;

bool ends_set_list(const PointSet& set) { return set.points == 0; }

namespace {

constexpr std::size_t kLineBufferSize = 512;  // the first 511 characters of a line

bool is_skipped_line(char first) { return first != '\0' && std::strchr(" \t\n\r#", first); }

bool is_scan_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The count as "%d" reads it: white space, an optional sign, decimal digits.
// Values beyond the int range are held at its ends. False when no digit is found.
bool scan_count(std::string_view& rest, int32_t& count) {
  std::size_t i = 0;
  while (i < rest.size() && is_scan_space(rest[i])) ++i;
  const bool negative = i < rest.size() && rest[i] == '-';
  if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) ++i;
  const std::size_t digits_start = i;
  int64_t value = 0;
  for (; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i)
    value = std::min<int64_t>(value * 10 + (rest[i] - '0'), int64_t{INT32_MAX} + 1);
  if (i == digits_start) return false;
  if (negative) value = -value;
  count = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  rest.remove_prefix(i);
  return true;
}

// The file name as " %s" reads it: the next run of characters without white space.
std::string_view scan_word(std::string_view rest) {
  std::size_t start = 0;
  while (start < rest.size() && is_scan_space(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !is_scan_space(rest[end])) ++end;
  return rest.substr(start, end - start);
}

// The text after the first `open` of `line` up to the first `close` after it,
// or to the end of the line when no `close` follows.
struct Delimited {
  std::string_view text;
  bool opened = false;
  bool closed = false;
};

Delimited delimited(std::string_view line, char open, char close) {
  Delimited d;
  const auto start = line.find(open);
  if (start == std::string_view::npos) return d;
  d.opened = true;
  const auto after = line.substr(start + 1);
  const auto end = after.find(close);
  d.closed = end != std::string_view::npos;
  d.text = d.closed ? after.substr(0, end) : after;
  return d;
}

// Where `part`, a view into `line`, stands in it; {0, 0} for no part.
LineColumns columns_of(std::string_view line, std::string_view part) {
  if (part.data() == nullptr) return {};
  const auto from = static_cast<int64_t>(part.data() - line.data());
  return {from, from + static_cast<int64_t>(part.size())};
}

template <std::size_t N>
bool fits(std::string_view text, const char (&)[N]) {
  return text.size() < N;
}

template <std::size_t N>
void store(std::string_view text, char (&field)[N]) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.begin(), n, field);
  field[n] = '\0';
}

// A line of two words and a "<" after them, as a set line with a mistyped
// count ("l00 ring.bmp <x;y>") reads.
bool looks_like_set(std::string_view line) {
  const std::string_view first = scan_word(line);
  if (first.empty()) return false;
  const std::string_view rest =
      line.substr(static_cast<std::size_t>(first.data() - line.data()) + first.size());
  const std::string_view second = scan_word(rest);
  return !second.empty() && second.front() != '<' && rest.find('<') != std::string_view::npos;
}

// Whether the walk will reach the record being filled: every record before it
// asks for points, and so does this one. Once the walk is closed, the line
// that closed it and the set lines after it are kept for the note.
class SetTable {
 public:
  bool walk_open() const { return walk_open_; }
  bool full() const { return next_ >= kMaxPointSets; }
  PointSet& next_record(int64_t line_number, const SetColumns& columns) {
    pointset_lines[next_] = line_number;
    pointset_columns[next_] = columns;
    return pointsets[next_++];
  }
  // Counts a set line: the one that ends the list, or one after it.
  // `looks_like_set` tells a line such as "l00 ring.bmp <x;y>" from an end line.
  void count_set_line(int64_t line_number, bool ends_list, bool has_count,
                      bool looks_like_set = false) {
    if (!walk_open_) {
      ++unused_lines_;
    } else if (ends_list) {
      walk_open_ = false;
      end_line_ = line_number;
      end_has_count_ = has_count;
      end_looks_like_set_ = looks_like_set;
    }
  }
  // The note on the set lines after the end of the list, if there are any.
  std::optional<InstructionNote> unused_lines_note() const;

 private:
  int next_ = 0;
  bool walk_open_ = true;
  int64_t end_line_ = 0;
  bool end_has_count_ = false;
  bool end_looks_like_set_ = false;
  int64_t unused_lines_ = 0;
};

// Set lines after the end of the list look like sets but are never used: a
// mistyped count ("l00") or a stray 0 hides every set below it.
std::optional<InstructionNote> SetTable::unused_lines_note() const {
  if (walk_open_) return std::nullopt;
  if (unused_lines_ == 0) {
    if (!end_has_count_ && end_looks_like_set_)
      return InstructionNote{
          end_line_,
          formatted("line %" PRId64 " ends the list of point sets (it does not start with a "
                    "number), but looks like a point set",
                    end_line_)};
    return std::nullopt;
  }
  const bool one = unused_lines_ == 1;
  return InstructionNote{
      end_line_,
      formatted("line %" PRId64 " ends the list of point sets (%s): the %" PRId64
                " set line%s after it %s not used",
                end_line_, end_has_count_ ? "its count is 0" : "it does not start with a number",
                unused_lines_, one ? "" : "s", one ? "is" : "are")};
}

// A count runs as far as its digits go, and the name is the next word: in
// "7OO star.bmp" the count is 7 and the name OO, in "1e3" and "100.5" the
// name is "e3" and ".5". Words between the name and "<" are not read at all.
// Either is said, with the count and the name as read, for a line that the
// walk uses or that ends it. `after_count` is the line after the count.
std::optional<InstructionNote> reading_note(std::string_view line, int64_t line_number,
                                            bool has_count, int32_t count,
                                            std::string_view after_count, std::string_view name) {
  if (!has_count) return std::nullopt;
  const std::string shown_name(name);
  const bool glued = !after_count.empty() && !is_scan_space(after_count.front());
  if (glued) {
    const auto count_from = static_cast<int64_t>(line.find_first_not_of(" \t\n\v\f\r"));
    return InstructionNote{
        line_number,
        formatted("line %" PRId64 ": the count is read as %" PRId32 " and the bitmap name as %s",
                  line_number, count, shown_name.c_str()),
        {count_from, columns_of(line, name).to}};
  }
  const auto bracket = line.find('<');
  if (name.empty() || bracket == std::string_view::npos) return std::nullopt;
  const std::size_t name_end = static_cast<std::size_t>(name.data() - line.data()) + name.size();
  if (name_end > bracket) return std::nullopt;  // the "<" is part of the name
  std::string_view between = line.substr(name_end, bracket - name_end);
  const auto first = std::find_if_not(between.begin(), between.end(), is_scan_space);
  const auto last = std::find_if_not(between.rbegin(), between.rend(), is_scan_space).base();
  if (first >= last) return std::nullopt;
  const std::string words(first, last);
  return InstructionNote{
      line_number,
      formatted("line %" PRId64 ": the count is read as %" PRId32
                " and the bitmap name as %s; \"%s\" before "
                "\"<\" is not used",
                line_number, count, shown_name.c_str(), words.c_str()),
      columns_of(line, std::string_view(&*first, static_cast<std::size_t>(last - first)))};
}

// A refusal of line `line_number`: "Line <n>: " and the formatted reason.
InstructionRefusal line_refusal(int64_t line_number, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

InstructionRefusal line_refusal(int64_t line_number, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string reason = vformatted(format, args);
  va_end(args);
  return {line_number, formatted("Line %" PRId64 ": %s", line_number, reason.c_str())};
}

InstructionRefusal unfinished_set(int64_t line_number) {
  return line_refusal(line_number,
                      "the point set does not end (\">\") within the first %zu characters"
                      " of the line",
                      kLineBufferSize - 1);
}

// An expression is kept as written, blanks included, so they count toward
// its length; when they are what makes it too long, the line after the
// message says so.
InstructionRefusal too_long(int64_t line_number, char axis, std::string_view text,
                            std::size_t limit, LineColumns columns) {
  InstructionRefusal refusal =
      line_refusal(line_number, "%c expression longer than %zu characters", axis, limit);
  refusal.columns = columns;
  const auto blanks = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }));
  if (blanks > 0)
    refusal.message += formatted(
        "\nit has %zu characters, %zu of them blanks: blanks count too, "
        "since the expression is kept as written",
        text.size(), blanks);
  return refusal;
}

// The refusal of the line, if the walk would use it but it cannot be used as
// written. `cut` tells that the line went on beyond the characters in `line`.
// Notes on the line go to `notes`.
std::optional<InstructionRefusal> parse_set_line(std::string_view line, int64_t line_number,
                                                 bool cut, SetTable& table,
                                                 std::vector<InstructionNote>& notes) {
  std::string_view rest = line;
  int32_t count = 0;
  const bool has_count = scan_count(rest, count);
  const bool ends_list = !has_count || count == 0;
  if (table.full()) {
    // Only a set that the walk would use is one too many.
    if (table.walk_open() && !ends_list)
      return line_refusal(line_number, "more than %d point sets (limit is %d)", kMaxPointSets,
                          kMaxPointSets);
    table.count_set_line(line_number, ends_list, has_count);
    return std::nullopt;
  }
  const std::string_view name = has_count ? scan_word(rest) : std::string_view{};
  const Delimited x = delimited(line, '<', ';');
  const Delimited y = delimited(line, ';', '>');
  // The count with its sign, after the blanks before it.
  const LineColumns count_columns =
      has_count ? LineColumns{static_cast<int64_t>(line.find_first_not_of(" \t\n\v\f\r")),
                              static_cast<int64_t>(line.size() - rest.size())}
                : LineColumns{};
  const SetColumns columns{count_columns, columns_of(line, name),
                           x.opened ? columns_of(line, x.text) : LineColumns{},
                           y.opened ? columns_of(line, y.text) : LineColumns{}};
  PointSet& set = table.next_record(line_number, columns);

  set.points = count;
  const bool was_open = table.walk_open();
  table.count_set_line(line_number, ends_list, has_count, looks_like_set(line));
  if (was_open) {
    if (auto reading = reading_note(line, line_number, has_count, count, rest, name))
      notes.push_back(std::move(*reading));
  }
  if (table.walk_open()) {
    if (count < 0) {
      InstructionRefusal refusal =
          line_refusal(line_number, "negative point count %" PRId32, count);
      refusal.columns = columns.count;
      return refusal;
    }
    if (!fits(name, set.filename)) {
      InstructionRefusal refusal = line_refusal(
          line_number, "bitmap file name longer than %zu characters", sizeof set.filename - 1);
      refusal.columns = columns.bitmap;
      return refusal;
    }
    if (!x.opened) {
      if (cut) return unfinished_set(line_number);
      return line_refusal(line_number, "no \"<\" before the X expression");
    }
    if (!x.closed && !cut)
      return line_refusal(line_number, "no \";\" between the X and Y expressions");
    // A text that runs into the cut is too long when what was read of it is.
    if (!fits(x.text, set.Xcomponent))
      return too_long(line_number, 'X', x.text, sizeof set.Xcomponent - 1, columns.x);
    if (!x.closed) return unfinished_set(line_number);
    if (!fits(y.text, set.Ycomponent))
      return too_long(line_number, 'Y', y.text, sizeof set.Ycomponent - 1, columns.y);
    if (!y.closed && cut) return unfinished_set(line_number);
  }
  store(name, set.filename);
  store(x.text, set.Xcomponent);
  store(y.text, set.Ycomponent);
  return std::nullopt;
}

// A line that begins with blanks but then reads like a set line (a count, a
// name and a "<") was most likely meant to be one: the indentation hides it.
bool looks_like_hidden_set(std::string_view line) {
  const auto text_start = line.find_first_not_of(" \t");
  if (text_start == 0 || text_start == std::string_view::npos) return false;
  std::string_view rest = line.substr(text_start);
  int32_t count = 0;
  return scan_count(rest, count) && !scan_word(rest).empty() &&
         rest.find('<') != std::string_view::npos;
}

// An input cut off by its bounds (too large, too slow) is refused whole,
// with the reason on a line of its own.
bool beyond_bounds(const BoundedInput& input) {
  return input.end() == InputEnd::kTooLarge || input.end() == InputEnd::kTooSlow;
}

std::optional<InstructionRefusal> bounds_refusal(const char* infile, const BoundedInput& input) {
  if (input.end() == InputEnd::kTooSlow) {
    return InstructionRefusal{
        0, formatted("Could not read Instruction File %s\n%s did not end within %lld seconds",
                     infile, infile, static_cast<long long>(kMaxInstructionTime.count()))};
  }
  if (input.end() != InputEnd::kTooLarge) return std::nullopt;
  if (input.refused_size() != 0) {
    return InstructionRefusal{
        0, formatted("Could not read Instruction File %s\n%s holds %" PRIu64
                     " bytes, beyond the limit of %" PRIu64 " for an instruction file",
                     infile, infile, input.refused_size(), kMaxInstructionBytes)};
  }
  return InstructionRefusal{
      0, formatted("Could not read Instruction File %s\n%s goes on beyond the limit of %" PRIu64
                   " bytes for an instruction file",
                   infile, infile, kMaxInstructionBytes)};
}

}  // namespace

InstructionRead read_instructions(const char* infile) {
  return read_instructions_from_line(infile, 1);
}

InstructionRead read_instructions_from_line(const char* infile, int64_t first_line) {
  pointsets = {};
  pointset_lines = {};
  pointset_columns = {};
  InstructionRead read;
  DosTextReader reader;
  // The second line tells a missing file from one that could not be opened
  // for another reason (no memory, too many open files, no permission).
  if (!reader.open(infile, {kMaxInstructionBytes, kMaxInstructionTime})) {
    const int error = errno;
    read.refusal = InstructionRefusal{
        0, formatted("%s\n%s: %s", kInstructionsNotFound, infile, std::strerror(error)), error};
    return read;
  }
  reader.skip_utf8_bom();

  SetTable table;
  char linebuf[kLineBufferSize];
  int64_t line_number = first_line - 1;
  while (const std::size_t length = reader.read_line(linebuf, sizeof linebuf)) {
    ++line_number;
    const bool cut = linebuf[length - 1] != '\n' && reader.skip_rest_of_line() > 0;
    // A line that the bounds cut short is not the file's own.
    if (beyond_bounds(reader.input())) break;
    // Like the C string functions, the fields see the line up to a zero byte.
    if (!is_skipped_line(linebuf[0])) {
      read.refusal = parse_set_line(linebuf, line_number, cut, table, read.notes);
      if (read.refusal) return read;
    } else if (looks_like_hidden_set(linebuf)) {
      read.notes.push_back(
          {line_number, formatted("line %" PRId64
                                  " starts with a blank and is skipped, but looks like a point set",
                                  line_number)});
    }
  }
  read.refusal = bounds_refusal(infile, reader.input());
  if (read.refusal) return read;
  if (reader.failed()) {
    read.refusal = InstructionRefusal{0, formatted("Could not read Instruction File %s", infile)};
    return read;
  }
  if (auto unused = table.unused_lines_note()) read.notes.push_back(std::move(*unused));
  return read;
}

void parse_instructions(const char* infile) { end_run_on_refusal(read_instructions(infile)); }

void end_run_on_refusal(const InstructionRead& read) {
  for (const InstructionNote& n : read.notes)
    note_at_line({n.line, n.columns}, "%s", n.text.c_str());
  if (read.refusal)
    quit_at_line({read.refusal->line, read.refusal->columns}, "%s", read.refusal->message.c_str());
}

std::string replaced_input_words(std::size_t input, int64_t set_line) {
  if (input == 0) return "is the instruction file";
  return "is the bitmap of the point set in line " + std::to_string(set_line);
}

std::vector<SetRun> point_set_runs() {
  std::vector<SetRun> runs;
  int64_t total = 0;  // the running total: first entry of the next set's run
  for (int r = 0; r < kMaxPointSets && !ends_set_list(pointsets[r]); ++r) {
    const PointSet& set = pointsets[r];
    runs.push_back(
        {total, set.points, pointset_lines[r], set.filename, set.Xcomponent, set.Ycomponent});
    total += set.points;
  }
  return runs;
}
