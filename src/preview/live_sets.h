// The point sets of an instruction file as a run of the tool uses them, for
// the live preview's legend and for the list of bitmaps to watch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UsedSet {
  int32_t first = 0;  // its first table entry
  int32_t count = 0;
  int64_t line = 0;   // its line in the instruction file
  std::string bitmap;
  std::string x;  // the X and Y expressions
  std::string y;
};

// The sets of `infile` in the order the tool walks them. False, with the
// tool's message in `error`, when the file cannot be read or a set line is
// not usable; `sets` then holds those read before the failure.
bool read_used_sets(const char* infile, std::vector<UsedSet>& sets, std::string& error);
