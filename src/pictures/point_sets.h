// The point sets of the instruction file that a table file came from
// (vortapix-preview --sets): the run of entries each set owns, taken from
// the instruction file as vortapix takes it, checked against the tables,
// and the colours and words that tell the sets apart in every output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instructions.h"
#include "motion_tables.h"
#include "render.h"

struct PointSets {
  std::string source;        // the instruction file's name
  std::vector<SetRun> runs;  // in the order of its lines
  // The entries the sets cover: the end of the last run.
  int64_t entries() const { return runs.empty() ? 0 : runs.back().first + runs.back().count; }
};

// Reads instruction file `name` into `sets`. False, with a message in
// `error`, when vortapix would refuse the file (in its own words), or when
// its sets cannot be those of `tables`: they ask for more points than a
// table file holds, or they do not end where the entries in use end
// (used_entries). The bitmaps are not opened: the counts alone place the
// sets.
bool read_point_sets(const std::string& name, const MotionTables& tables, PointSets& sets,
                     std::string& error);

// The index in sets.runs of the set of each of the first `used` entries, -1
// for an entry that no set covers.
std::vector<int> set_of_entries(const PointSets& sets, int used);

// The colour of each of the first `used` entries' set, or the point colour.
EntryColours entry_colours(const PointSets& sets, int used);

// "set 0, line 3: 40 points, entries 0 to 39, ring.bmp <x/10;y/10>": the
// set's bitmap and expressions as written, for the caller to make safe for
// where the words go (one_line, visible_text).
std::string describe_set(const PointSets& sets, std::size_t set);

// `text` fit for one line of a comment in an include file: every control
// character shown as '?', so that it can neither end the line nor hide a
// line of code. Text for the terminal takes visible_text instead.
std::string one_line(std::string_view text);
