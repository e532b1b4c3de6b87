// One frame of the animation as a grey picture, for tools that compare
// pictures byte by byte. The writer writes to an open stream and leaves
// closing it (and checking its error flag) to the caller.
#pragma once

#include <cstdint>
#include <cstdio>

#include "motion_tables.h"
#include "preview_settings.h"

// The same frame as a binary PGM ("P5") of the 320x200 screen, one grey level
// a pixel: the luminance of the pixel's colour.
void write_frame_pgm(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const PreviewSettings& settings, int64_t frame);
