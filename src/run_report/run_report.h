// The run report: what a run of the tool said, for the program that runs it
// (the live preview), in a form meant to be read back rather than the lines
// meant for a person. When the environment variable VORTAPIX_REPORT_FD names
// an open descriptor (3 or above), every note and the error that ends the run
// also go there, one record each, besides their lines on standard error:
//
//   <kind> <line> <from> <to> <length>\n<text>\n
//
//   kind    "note" or "error"
//   line    the line of the instruction file that the message is about, in
//           decimal; 0 when it is about none
//   from    the place in that line the message names, as the bytes [from,
//   to      to) counted from the line's start (0) in the line as the tool
//           read it, in decimal; both 0 when it names no narrower place than
//           the line
//   length  the bytes of text, in decimal
//   text    the message as it reads on standard error after "Note: " or
//           "ERROR: ", line ends inside it included
//
// The length lets a text hold any byte; nothing is escaped.
//
// A report never holds or ends the run: a pipe is written only while it has
// room (a write waits at most a tenth of a second for the reader), and a
// write that fails (the pipe full, its reader gone: no SIGPIPE) ends the
// report, so that it holds the records up to there, the last perhaps cut
// short. A descriptor that is one of the run's own inputs gets no record
// (the tool refuses the run first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kReportFdVariable = "VORTAPIX_REPORT_FD";

enum class ReportKind { kNote, kError };

// Bytes [from, to) of a line; {0, 0} when no narrower place than the line.
struct LineColumns {
  int64_t from = 0;
  int64_t to = 0;
  friend bool operator==(const LineColumns&, const LineColumns&) = default;
};

// What a message is about: a line of the instruction file (0 for none) and
// the columns in it. Made from a line number alone where no columns are
// known.
struct ReportPlace {
  int64_t line = 0;
  LineColumns columns;
  constexpr ReportPlace(int64_t line_number = 0,
                        LineColumns in_line = {})  // NOLINT: a line is a place
      : line(line_number), columns(in_line) {}
};

struct ReportRecord {
  ReportKind kind = ReportKind::kNote;
  int64_t line = 0;
  LineColumns columns;
  std::string text;
};

// Writes one record to the descriptor that VORTAPIX_REPORT_FD names, when it
// names one; else does nothing. Allocates nothing, so that the report of
// running out of memory can be written too.
void write_report_record(ReportKind kind, const ReportPlace& place, std::string_view text);

// The descriptor that the records go to, or -1 when there is none (or no
// more): for the check that it is none of the run's inputs.
int report_descriptor();

// Writes no more records in this process.
void end_report();

// Reads a report as it comes, in pieces of any size. The notes are kept while
// their texts stay within `max_note_bytes`; those after are counted, not
// kept, so that a run that notes a great deal still costs little memory. The
// error, which ends the run and comes last, is kept whatever came before it.
// A record cut short or malformed ends the reading: what came before it is
// kept.
class ReportReader {
 public:
  explicit ReportReader(std::size_t max_note_bytes = SIZE_MAX) : max_note_bytes_(max_note_bytes) {}
  void read(std::string_view bytes);
  // The records kept, in the order they came.
  const std::vector<ReportRecord>& records() const { return records_; }
  // The notes that came beyond the bound and were left out.
  std::size_t notes_left_out() const { return notes_left_out_; }

 private:
  bool take_head();

  std::size_t max_note_bytes_;
  std::size_t note_bytes_ = 0;
  std::vector<ReportRecord> records_;
  std::size_t notes_left_out_ = 0;
  std::string head_;  // the header line so far, while no record is open
  std::optional<ReportRecord> open_;
  bool keep_ = false;       // whether the open record's text is kept
  uint64_t text_left_ = 0;  // bytes of the open record's text still to come
  bool ended_ = false;      // a malformed record ended the reading
};

// The records of a whole report, in order (a ReportReader without a bound).
std::vector<ReportRecord> read_report_records(std::string_view report);
