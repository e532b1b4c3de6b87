// Still pictures as PNG: the start positions with their trails, one frame of
// the animation, or any screen. The writers write to an open stream and
// leave closing it (and checking its error flag) to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "motion_tables.h"
#include "preview_settings.h"
#include "render.h"

// The screen enlarged `scale` times as an indexed-colour PNG, its palette the
// colour map up to the trail colour, or up to the highest index drawn.
bool write_png(FILE* out, const Screen& screen, const ColourMap& colours, int scale,
               std::string& error);

// The start positions of the first `used` entries with their trails.
bool write_still(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                 const PreviewSettings& settings, std::string& error);

// Frame `frame` of the first `used` entries, as the animation draws it (frame
// t showing every point at its start plus t deltas), whatever frames the GIF
// folds together: a PNG enlarged `settings.scale` times.
bool write_frame_png(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const PreviewSettings& settings, int64_t frame, std::string& error);
