// The tables as source text to include in an effect's own program: a C
// header, or NASM data lines.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "motion_tables.h"

// The part of a file name that names its tables in the source text: the
// name without folder and extension, every character that cannot be in a C
// or NASM identifier made '_', and "vortapix_" in front when it does not
// start with a letter ("out/my-effect.h" gives "my_effect", "3d.h" gives
// "vortapix_3d").
std::string table_prefix(std::string_view picture);

// The include guard of a header file: "VORTAPIX_" and the file's name
// without folder, spelt so that different names give different guards
// ("fx.h" and "FX.h" too).
std::string header_guard(std::string_view picture);

// A C header (C99 and C++) of the first `used` entries: four static const
// arrays `<prefix>_posX`, `_delX`, `_posY`, `_delY` and their length as
// `<PREFIX>_COUNT`, inside the include guard `guard`. `source` is the table
// file's name for the comment.
void write_c_header(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                    std::string_view guard, std::string_view source);

// The same tables as NASM `dw` lines under the labels `<prefix>_posX` and so
// on, in the table file's order, with `<prefix>_count equ` their length.
// Assembled, the data is the table file's bytes of those entries.
void write_nasm_include(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                        std::string_view source);
