// For tests and fuzz targets that run the tool's code in their own process:
// linked with the vortapix_quit_throws library, quit and quit_at_line throw
// QuitThrown instead of ending the process. The linker sends every call of
// the other objects to the wraps (-Wl,--wrap), so the programs themselves
// keep no seam that could turn their fatal exit off.
#pragma once

#include <cstdint>
#include <string>

struct QuitThrown {
  int64_t line = 0;     // the line that quit_at_line was given, 0 for quit
  std::string message;  // the formatted message
};
