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
#include "preview_settings.h"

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
