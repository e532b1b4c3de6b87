// A frame as a reference effect draws it, pixel by pixel: what the writers
// of the effects' own screens (raw_frame_file, planar_frame_file) need, so
// that a byte-for-byte compare with the effect's output holds.
#pragma once

#include <cstdint>
#include <vector>

#include "bmp16.h"
#include "motion_tables.h"
#include "render.h"

// The colour of each pixel of frame `frame` of the first `used` entries, row
// by row from the top left, as an effect draws it: 0 where no point is, 15
// for a point, a background bitmap's own indices 0 to 15. With
// `bitmap_colours` (each entry's colour in its bitmap, 0 to 15) a point is
// `bitmap_base` + its colour instead, in the entries' order.
std::vector<uint8_t> effect_colours(const MotionTables& tables, int used,
                                    const BITMAP16* background, const EntryColours& bitmap_colours,
                                    int64_t frame, uint8_t bitmap_base);
