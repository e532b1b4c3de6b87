// One frame of the animation as the 68000 effect's screen holds it. The
// writer writes to an open stream and leaves closing it (and checking its
// error flag) to the caller.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bmp16.h"
#include "motion_tables.h"
#include "render.h"

// The frame as the Atari ST's low-resolution screen that the 68000 effect
// draws: 32000 bytes, 160 a line from the top. A point is colour 15, or with
// `bitmap_colours` (each entry's colour in its bitmap) its colour, 0 then
// being the background, as on the ST; no point is colour 0; a background
// bitmap keeps its own indices.
void write_frame_planar(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                        const EntryColours& bitmap_colours, int64_t frame);
