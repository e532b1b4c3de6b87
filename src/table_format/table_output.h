// What a new table file may replace. Both programs that write table files
// (the tool and the live preview) keep, as a numbered backup, what the user
// would not want lost by a run.
#pragma once

#include <cstdint>
#include <span>

#include "safe_output.h"

// Asks `out`, opened on `name`, to keep the file it replaces when that file is
// not simply an earlier table: a file of any other kind and size but empty (the
// arguments swapped, a mistyped name), or a table that places or moves points
// when the new tables `bytes` are all zero (most often a typo in the
// instruction file, "l00" for 100, over an effect that worked).
void keep_what_tables_must_not_replace(SafeOutput& out, const char* name,
                                       std::span<const uint8_t> bytes);
