// A player for the browser: one self-contained HTML page that holds the
// tables, its script and its style, and animates the points exactly as the
// GIF does, with controls to play, step, scrub and inspect them.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bmp16.h"
#include "motion_tables.h"
#include "point_sets.h"
#include "preview_settings.h"

// JSON as the pages read it: members in the order they are written.
using Json = nlohmann::ordered_json;

// The page for the first `used` entries, with the frames, speed, trail length
// and colours of `settings` and `background` (when not null) behind the
// points. `source` is the table file's name, shown as the page's title.
// With `sets`, each set's points have a colour of their own and the page
// shows a legend of the sets.
void write_player(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                  const PreviewSettings& settings, std::string_view source,
                  const PointSets* sets = nullptr);

// The page's list of point sets, as its script reads it:
// [{"first":0,"count":40,"line":3,"bitmap":"ring.bmp","x":"x/10","y":"y/10"}, ...]
Json sets_json(const std::vector<SetRun>& runs);

// The page's data: the tables, the colour map and the screen geometry taken
// from the renderer, so that the page cannot draw differently, as one JSON
// object.
Json player_data(const MotionTables& tables, int used, const BITMAP16* background,
                 const PreviewSettings& settings, std::string_view source, const PointSets* sets);

// The live preview's page: the studio's front end with the native tool
// behind this server as its runner (server_runner.js), the player's sets in
// colours of their own, its style and scripts loaded from the server that
// sends it (so that its policy needs to allow no inline code), and `live`,
// one JSON update as the update stream sends it, for the runner to start
// from. `token` goes with the page's
// requests for a new seed, which the server takes from the page alone.
std::string live_player_page(const MotionTables& tables, int used, const BITMAP16* background,
                             const PreviewSettings& settings, const PointSets& sets,
                             std::string_view live, std::string_view token);

// `bytes` in base64 (RFC 4648, with '=' padding).
std::string base64(std::string_view bytes);

// `value` as JSON text fit for a script element of a page and for one line of
// an event stream: one line, and '<', '>' and '&' written as \u escapes, so
// that no outside text in it can end the element. Bytes that are not UTF-8
// become U+FFFD.
std::string script_json(const Json& value);

// `text` with the characters that mean something in HTML written as
// character references.
std::string html_escaped(std::string_view text);
