// The instruction file and the set table it fills: one point set per line,
// read by parse_instructions into pointsets. Both programs read it here: the
// tool to build the tables, the preview to show which entries belong to
// which set.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run_report.h"
#include "table_format.h"

// The most an instruction file may hold. The sets that a run can use fill at
// most 256 lines of 511 characters (130,816 bytes); a megabyte leaves room
// for eight times that in comments and unused lines, and turns away a device
// such as /dev/zero or a sparse file of gigabytes after a moment's reading.
constexpr uint64_t kMaxInstructionBytes = uint64_t{1} << 20;
// A FIFO or a device has this long to deliver the whole file.
constexpr std::chrono::seconds kMaxInstructionTime{10};

constexpr int kMaxPointSets = 256;             // records of the set table
constexpr int kMaxPoints = kTableEntries - 1;  // points a run may use: one entry stays free

struct PointSet {
  int32_t points;        // 0 ends the list of sets
  char filename[32];     // at most 31 characters
  char Xcomponent[128];  // at most 127 characters
  char Ycomponent[128];
};

extern std::array<PointSet, kMaxPointSets> pointsets;
// The list of sets is the run of records before the first one for which this
// holds (or all 256): that record and those after it are never used.
bool ends_set_list(const PointSet& set);
// The line of the instruction file that filled each record, for messages.
extern std::array<int64_t, kMaxPointSets> pointset_lines;
// Where each field of a record stands in its line, for the messages about
// it: the bytes of the count, the bitmap name and the two expressions as
// written ({0, 0} for a field the line does not have).
struct SetColumns {
  LineColumns count;
  LineColumns bitmap;
  LineColumns x;
  LineColumns y;
};
extern std::array<SetColumns, kMaxPointSets> pointset_columns;

// What the reader says about the file, as values: notes on lines that are
// probably not what was meant, and the refusal of a file that the tool cannot
// use. Line 0 stands for the file as a whole; the columns narrow the line
// down to the words the message is about, where there are such.
struct InstructionNote {
  int64_t line = 0;
  std::string text;
  LineColumns columns{};
};
struct InstructionRefusal {
  int64_t line = 0;
  std::string message;   // the tool's words, as "ERROR: " is followed by them
  int system_error = 0;  // errno of a file that could not be opened or read, else 0
  LineColumns columns{};
};
// The refusal of a file that cannot be opened begins with these words, in
// the tool's message and wherever it is said again more plainly.
inline constexpr const char* kInstructionsNotFound = "Could not find Instruction File";

struct InstructionRead {
  std::vector<InstructionNote> notes;  // in the order of the lines
  std::optional<InstructionRefusal> refusal;
};

// Clears pointsets, pointset_lines and pointset_columns and reads the
// instruction file into them. A file that cannot be read, or a line that the
// list of sets would use but cannot be used as written, is refused: reading
// stops there, and the records before that line stay filled.
InstructionRead read_instructions(const char* infile);

// The tool's reader: read_instructions, then its notes on standard error and
// a refusal through quit, which ends the run.
void parse_instructions(const char* infile);
// The notes of `read` through note_at_line, then its refusal, if any,
// through quit_at_line.
void end_run_on_refusal(const InstructionRead& read);

// What an input of a run is, in the words of the messages about an output
// that would replace it: the inputs are the instruction file (0), then the
// sets' bitmaps in order, set r's as r + 1, its set on line `set_line`:
// "is the instruction file", "is the bitmap of the point set in line 3".
std::string replaced_input_words(std::size_t input, int64_t set_line);

// One set of the list as the tool's walk takes it. Its run of table entries
// begins at the running total of the counts before it and spans its whole
// count, however many points its bitmap had room for.
struct SetRun {
  int64_t first;  // first table entry of the run
  int32_t count;  // entries in the run
  int64_t line;   // the instruction file's line that holds the set
  std::string bitmap;
  std::string x;  // the X expression as written
  std::string y;  // the Y expression as written
};

// The runs of the list of sets in pointsets, in file order. The total is not
// held to kMaxPoints: a list whose last run ends past it is one the tool
// refuses ("Points limit exceeded!").
std::vector<SetRun> point_set_runs();
