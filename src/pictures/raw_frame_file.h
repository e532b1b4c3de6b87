// One frame of the animation as the DOS effect's screen holds it. The
// writer writes to an open stream and leaves closing it (and checking its
// error flag) to the caller.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bmp16.h"
#include "motion_tables.h"
#include "render.h"

// The same frame as the DOS effect's FRAME.BIN holds a screen: 64000 bytes,
// row by row from the top left, each pixel's VGA colour index: 0 where no
// point is, 15 for a point, and a background bitmap's own indices 0 to 15.
// With `bitmap_colours` (each entry's colour in its bitmap) a point is
// 16 + its colour, as the DOS effect draws it: it gives VGA colours 16 to 31
// the bitmaps' palette.
void write_frame_raw(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const EntryColours& bitmap_colours, int64_t frame);
