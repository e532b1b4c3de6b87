/*
 * Ties the entries of a table file to the point sets of an instruction file. read_point_sets fills
 * a PointSets and accepts it only if its runs end where the used entries end. The other functions
 * then work from those runs: set_of_entries turns them into one owner per entry, entry_colours
 * maps the owners to colour-map indices, and describe_set puts a run into words.
 */
#include "point_sets.h"

#include <algorithm>

#include "utils.h"
#include "visible_text.h"

namespace {

std::string quoted(const std::string& name) { return "'" + visible_text(name) + "'"; }

std::string entry_range(int64_t first, int64_t count) {
  if (count == 1) return "entry " + std::to_string(first);
  return "entries " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

// The sets cover exactly the entries in use, and fit a table file.
bool sets_fit_tables(const PointSets& sets, const MotionTables& tables, std::string& error) {
  // Checked before the comparison with the tables, so a file asking for too many points gets this
  // message and not the one about a mismatch.
  const int64_t asked = sets.entries();
  if (asked > kMaxPoints) {
    error = quoted(sets.source) + " asks for " + std::to_string(asked) +
            " points in its point sets, more than the " + std::to_string(kMaxPoints) +
            " that vortapix writes to a table file";
    return false;
  }
  // Only the totals are compared: sets of 40 and 10 points ask for 50, which passes with 50 used
  // entries and fails with 49. Zero on both sides passes.
  const int used = used_entries(tables);
  if (used == asked) return true;
  const std::string sets_part =
      asked == 0 ? quoted(sets.source) + " has no point set"
                 : "the point sets of " + quoted(sets.source) + " cover " + entry_range(0, asked);
  const std::string table_part =
      used == 0 ? "the tables hold no point" : "the tables hold points in " + entry_range(0, used);
  error = sets_part + ", but " + table_part + ": they did not come from this instruction file";
  return false;
}

}  // namespace

bool read_point_sets(const std::string& name, const MotionTables& tables, PointSets& sets,
                     std::string& error) {
  // Set before anything can fail, since sets_fit_tables quotes it in its messages. After a refusal
  // the name is already replaced while the runs are still the old ones.
  sets.source = name;
  const InstructionRead read = read_instructions(name.c_str());
  // The notes are those the tool gives on the same file.
  for (const InstructionNote& n : read.notes) note_at_line(n.line, "%s", n.text.c_str());
  if (read.refusal) {
    // The refusal's own line breaks stay: its second line gives the reason.
    error = "cannot use instruction file " + quoted(name) + ": " +
            visible_text(read.refusal->message, Layout::kLinesKept);
    return false;
  }
  sets.runs = point_set_runs();
  return sets_fit_tables(sets, tables, error);
}

std::vector<int> set_of_entries(const PointSets& sets, int used) {
  std::vector<int> owner(static_cast<std::size_t>(std::max(used, 0)), -1);
  for (std::size_t s = 0; s < sets.runs.size(); ++s) {
    const SetRun& run = sets.runs[s];
    // Clamped so that no index passes the end of `owner`: a run of 20 from entry 40 stops at 50
    // when `used` is 50.
    const int64_t end = std::min<int64_t>(run.first + run.count, used);
    for (int64_t k = run.first; k < end; ++k)
      owner[static_cast<std::size_t>(k)] = static_cast<int>(s);
  }
  return owner;
}

EntryColours entry_colours(const PointSets& sets, int used) {
  EntryColours colours;
  for (const int set : set_of_entries(sets, used)) {
    // The colours repeat after twelve sets: set 13 gets index 19 + 13 % 12 = 20, the same as set
    // 1.
    colours.push_back(set < 0 ? kPointIndex : set_colour_index(static_cast<std::size_t>(set)));
  }
  return colours;
}

std::string describe_set(const PointSets& sets, std::size_t set) {
  const SetRun& run = sets.runs[set];
  return "set " + std::to_string(set) + ", line " + std::to_string(run.line) + ": " +
         std::to_string(run.count) + (run.count == 1 ? " point, " : " points, ") +
         entry_range(run.first, run.count) + ", " + run.bitmap + " <" + run.x + ";" + run.y + ">";
}

std::string one_line(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte keeps values from 0x80 up, as in UTF-8 text, from comparing as negative
    // and turning into '?'.
    line += byte < 0x20 || byte == 0x7f ? '?' : c;
  }
  return line;
}
