// One run of the vortapix program in a child process, so that a run that
// fails (the tool ends its process on every error) or hangs cannot take the
// caller with it. The tables come back through an anonymous memory file
// handed to the child as /dev/fd/3: nothing is written to the disk. What the
// run said comes back as its run report (run_report.h) on descriptor 4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_report.h"
#include "run_result.h"

// What one child process of the tool gave back.
struct ToolProcessResult {
  bool ok = false;     // the tool ended with status 0 and wrote a whole table file
  std::string tables;  // the table file's bytes when ok
  std::string out;     // its standard output (the reports)
  std::string err;     // its standard error (notes and the error message, for a person)
  // Its run report: the same notes and error as records, the error last. Of
  // a run that notes a great deal, the notes beyond kMaxReportedNoteBytes
  // are left out and counted, and the error is kept.
  std::vector<ReportRecord> report;
  std::size_t notes_left_out = 0;
  std::string failure;  // why the run itself failed (the program is missing, it hung), else empty
};

// The vortapix program beside the running program, or empty when the
// running program's own file cannot be found.
std::string tool_beside_this_program();

// Runs `tool infile /dev/fd/3` in the current folder, with SOURCE_DATE_EPOCH
// set to `seed` and the run report asked for on descriptor 4. A run that takes longer than
// `time_limit_ms` is killed, and so is one during which `stop_fd` (when not -1) becomes readable.
ToolProcessResult run_tool(const std::string& tool, const std::string& infile, uint64_t seed,
                           int time_limit_ms, int stop_fd = -1);
