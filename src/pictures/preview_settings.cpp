/*
 * Lays the bitmaps' palette over indices 0 to 15, leaving the preview's own colours from 16 on.
 */
#include "preview_settings.h"

#include <algorithm>

ColourMap picture_colours(const PreviewSettings& settings) {
  ColourMap map =
      make_colour_map(settings.background, settings.point, !settings.entry_colours.empty());
  if (settings.palette) std::copy(settings.palette->begin(), settings.palette->end(), map.begin());
  return map;
}
