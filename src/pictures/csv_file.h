// The table entries as CSV text. The writer writes to an open stream and
// leaves closing it (and checking its error flag) to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "motion_tables.h"
#include "point_sets.h"

// The first `used` entries as CSV: a header line, then one line per entry
// with its position and delta in pixels and in raw 1/128-pixel units. With
// `sets`, two more columns give each entry's set and the set's instruction
// line, both empty for an entry that no set covers.
void write_csv(FILE* out, const MotionTables& tables, int used, const PointSets* sets = nullptr);

// `raw` 1/128-pixel units in pixels, exactly: at most seven decimals, no
// trailing zeros ("-1.5", "0.0078125", "3").
std::string in_pixels(int32_t raw);
