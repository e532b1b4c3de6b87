// vortapix-preview --watch: a live preview that follows an instruction file.
// It serves the player page on the loopback interface, watches the file and
// every bitmap it names, runs the tool again after each change with a fixed
// seed (so that a changed expression does not move the points) and sends the
// page the new tables, the run's reports, its notes and its error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bmp16.h"
#include "instructions.h"
#include "picture_files.h"

struct LiveOptions {
  std::string instructions;  // the instruction file
  std::string tablefile;     // written after each good run; empty for none
  uint16_t port = 0;         // 0: any free port
  uint64_t seed = 1;         // the first run's seed
  PreviewSettings settings;
};

// Runs until SIGINT, SIGTERM, SIGHUP or SIGQUIT, then ends the process by that
// signal, as the preview's other outputs do. Returns 1 only when the server
// cannot start.
int run_live_preview(const LiveOptions& options, const BITMAP16* background);

// What a run of the tool said, as the page shows it.
struct RunMessage {
  int64_t line = 0;  // the line of the instruction file it is about, 0 for none
  std::string text;
};
struct RunReport {
  std::vector<RunMessage> notes;
  RunMessage error;  // empty text when the run succeeded
};

// Reads the tool's run report (run_report.h): its notes and its error in the
// tool's words, each with the line it is about.
RunReport read_run_report(std::string_view records);
