// The run report: what a run of the tool said, for the program that runs it
// (the live preview), in a form meant to be read back rather than the lines
// meant for a person. When the environment variable VORTAPIX_REPORT_FD names
// an open descriptor (3 or above), every note and the error that ends the run
// also go there, one record each, besides their lines on standard error:
//
//   <kind> <line> <length>\n<text>\n
//
//   kind    "note" or "error"
//   line    the line of the instruction file that the message is about, in
//           decimal; 0 when it is about none
//   length  the bytes of text, in decimal
//   text    the message as it reads on standard error after "Note: " or
//           "ERROR: ", line ends inside it included
//
// The length lets a text hold any byte; nothing is escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kReportFdVariable = "VORTAPIX_REPORT_FD";

enum class ReportKind { kNote, kError };

struct ReportRecord {
  ReportKind kind = ReportKind::kNote;
  int64_t line = 0;
  std::string text;
};

// Writes one record to the descriptor that VORTAPIX_REPORT_FD names, when it
// names one; else does nothing. Allocates nothing, so that the report of
// running out of memory can be written too.
void write_report_record(ReportKind kind, int64_t line, std::string_view text);

// The records of a report, in order. A record cut short or malformed ends
// the list: what came before it is kept.
std::vector<ReportRecord> read_report_records(std::string_view report);
