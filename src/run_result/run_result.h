// The run result: what one run of the tool gave, as the studio and the live
// preview show it, in one JSON object:
//
//   {"tables": "<base64>" | null, "used": 40, "sets": [...],
//    "messages": [{"kind": "note" | "error", "line": 3 | null,
//                  "from": 16 | null, "to": 19 | null, "text": "..."}, ...],
//    "reports": "Pointset at 0:\n..."}
//
//   tables    the table file's bytes as the tool wrote them, in base64; null
//             when the run made none (it failed)
//   used      the entries that the player draws: up to the last one in use,
//             and at least to the end of the last set; 0 without tables
//   sets      the instruction file's sets as the reader found them (those
//             before a refused line, when one was refused), as sets_json
//             writes them
//   messages  the notes in the order they were said, and last the error of
//             a run that failed (a failed run always has one)
//     kind    "note" for a run that goes on, "error" for what ended it
//     line    the instruction file's line, counted from 1; null for none
//     from    the place in that line the message names: the half-open range
//     to      [from, to) from 0, counted in UTF-16 code units (as a
//             JavaScript string is indexed) of the line as the tool read it,
//             carriage returns dropped; both null when the message names no
//             narrower place than its line
//     text    the message as standard error has it after "Note: " or
//             "ERROR: ", its line ends included
//   reports   the tool's standard output
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "html_player.h"
#include "instructions.h"
#include "run_report.h"

// The notes' texts that a result holds at most: a run that notes more (a
// megabyte of lines that each get a note) has the rest counted, so that its
// error still comes through and the page stays quick.
constexpr std::size_t kMaxReportedNoteBytes = 64 * 1024;

// The parts of a run, as the program that made it has them.
struct RunResult {
  std::string tables;                  // the table file's bytes; empty when none was made
  std::vector<SetRun> sets;            // the instruction file's sets
  std::vector<ReportRecord> messages;  // the notes in order, then the error, if any
  std::size_t notes_left_out = 0;      // notes beyond kMaxReportedNoteBytes, not in `messages`
  std::string reports;                 // the tool's standard output
};

// The run as its JSON object. The columns of the messages, which the run
// report gives in bytes, are counted in `instructions`, the instruction file's
// text as the run read it. A run without tables that said no error gets one.
Json run_result_json(const RunResult& run, std::string_view instructions);
