// The tables as source text to include in an effect's own program: a C
// header, NASM data lines, or data lines for 68000 assemblers. Each starts
// with a comment that tells how an effect plays the tables.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "bitmap_colours.h"
#include "motion_tables.h"
#include "picture_kinds.h"
#include "point_sets.h"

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
// file's name for the comment. With `sets`, `<PREFIX>_SETS` gives their
// number and `<PREFIX>_SET<k>_FIRST`, `_COUNT` and `_LINE` set k's first
// entry, count and instruction line. With `colours`, `<PREFIX>_COLOURS` is
// defined and `<prefix>_colour` gives each entry's colour index in its
// bitmap (one byte an entry), `<prefix>_palette` the bitmaps' 16 colours as
// red, green and blue bytes (0 to 255).
void write_c_header(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                    std::string_view guard, std::string_view source,
                    const PointSets* sets = nullptr, const BitmapColours* colours = nullptr);

// The same tables as NASM `dw` lines under the labels `<prefix>_posX` and so
// on, in the table file's order, with `<prefix>_count equ` their length.
// Assembled, the data is the table file's bytes of those entries. With
// `sets`, the same constants as the C header's, in lower case: `<prefix>_sets
// equ`, `<prefix>_set<k>_first equ` and so on. With `colours`, the same
// colour tables as the C header's as `db` lines, and `%define
// <prefix>_colours` for an effect's `%ifdef`.
void write_nasm_include(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                        std::string_view source, const PointSets* sets = nullptr,
                        const BitmapColours* colours = nullptr);

// The same tables for 68000 assemblers of the Atari ST and the Amiga (and GNU
// as in MRI mode): `dc.w` lines after an `even`, `<prefix>_count equ` their
// length and the same set constants as the NASM lines. Assembled, the words
// are the table file's entries, big-endian as the 68000 stores them. With
// `colours`, the same colour tables as `dc.b` lines (an effect can test for
// the label `<prefix>_colour` with `ifdef`).
void write_m68k_include(FILE* out, const MotionTables& tables, int used, std::string_view prefix,
                        std::string_view source, const PointSets* sets = nullptr,
                        const BitmapColours* colours = nullptr);

// The include file of `kind` (is_include_kind) named `picture`, by the
// writer above of that kind, its prefix and guard made from the name.
void write_include_file(FILE* out, PictureKind kind, const MotionTables& tables, int used,
                        std::string_view picture, std::string_view source,
                        const PointSets* sets = nullptr, const BitmapColours* colours = nullptr);
