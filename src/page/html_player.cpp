// The page is written in this order: the head with a content security policy
// that allows no request at all (so the page cannot reach the network even
// by mistake), the style, the markup, the data as one JSON object, and the
// script that reads it. Style, markup and script come from player.css,
// player_body.html and player.js beside this file.
#include "html_player.h"

#include <array>
#include <cstdint>
#include <vector>

#include "player_assets.h"
#include "render.h"

namespace {

// The table file's own bytes, as the page decodes them.
std::string table_file_bytes(const MotionTables& tables) {
  // encode_table_file writes through a bare pointer, so the buffer must have its full size
  // beforehand.
  std::vector<uint8_t> bytes(kTableFileSize);
  encode_table_file(tables.posX, tables.delX, tables.posY, tables.delY, bytes.data());
  return std::string(bytes.begin(), bytes.end());
}

// Keeps the folders of the user's disk out of the page: "shows/a.txt" gives "a.txt", and a path
// without a slash is returned whole.
std::string file_name_only(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Writes by length, so a NUL inside the text doesn't end it. The result of fwrite isn't returned;
// a failed write shows in the stream's error indicator.
void put(FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

// Both pages embed this object, so a key changed here must change in the script that reads it too.
// What a preview lacks is still present as a key: `pointColours` and `screen` are null, `sets` is
// an empty list and `setsSource` an empty text.
Json player_data(const MotionTables& tables, int used, const BITMAP16* background,
                 const PreviewSettings& settings, std::string_view source, const PointSets* sets) {
  ColourMap colours = make_colour_map(settings.background, settings.point);
  // Points in their bitmaps' colours: the bitmaps' palette, and each
  // entry's index in it.
  Json point_colours = nullptr;
  // The bitmaps' palette replaces the map's entries from index 0 on, and must do so before the
  // colour list below is built from the map. The entries' colour indices are sent only along with
  // that palette.
  if (settings.palette) {
    std::copy(settings.palette->begin(), settings.palette->end(), colours.begin());
    point_colours =
        base64(std::string(settings.entry_colours.begin(), settings.entry_colours.end()));
  }
  Json colour_list = Json::array();
  // The trail's index is included, so the list has kTrailIndex + 1 colours.
  for (int i = 0; i <= kTrailIndex; ++i) colour_list.push_back(hex_colour(colours[i]));
  Json set_colour_list = Json::array();
  for (const Rgb colour : kSetColours) set_colour_list.push_back(hex_colour(colour));
  Json screen = nullptr;
  if (background) {
    const Screen base = background_screen(background);
    screen = base64(std::string(base.pixels.begin(), base.pixels.end()));
  }
  // Each element is a pair that starts with a string, which makes the JSON library build an object
  // and not an array.
  return {
      {"source", file_name_only(source)},
      {"used", used},
      {"frames", settings.frames},
      {"delay", settings.delay},
      {"trail", settings.trail},
      {"width", kScreenWidth},
      {"height", kScreenHeight},
      {"entries", kTableEntries},
      {"subpixels", kSubpixelsPerPixel},
      {"backgroundIndex", kBackgroundIndex},
      {"pointIndex", kPointIndex},
      {"trailIndex", kTrailIndex},
      {"colours", std::move(colour_list)},
      {"setColours", std::move(set_colour_list)},
      {"sets", sets_json(sets ? sets->runs : std::vector<SetRun>())},
      {"setsSource", sets ? file_name_only(sets->source) : ""},
      {"pointColours", std::move(point_colours)},
      {"tables", base64(table_file_bytes(tables))},
      {"screen", std::move(screen)},
  };
}

// Turns each three bytes into four digits of six bits. The two bytes "Ma" (0x4D, 0x61) make the
// group 0x4D6100, whose digits are 19, 22 and 4; the missing third byte becomes "=", which gives
// "TWE=".
std::string base64(std::string_view bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // This is the exact length of the result: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // The cast to uint8_t comes first because char may be signed: a byte from 0x80 up would
    // otherwise be widened as a negative number and set bits outside its place.
    uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
    text += kDigits[group >> 18 & 63];
    text += kDigits[group >> 12 & 63];
    text += left > 1 ? kDigits[group >> 6 & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}

std::string script_json(const Json& value) {
  // A file name need not be valid UTF-8; with `replace` the bad bytes become replacement
  // characters, where the default handler would throw.
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // These characters stand only inside strings of the JSON text.
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '<':
        safe += "\\u003c";
        break;
      case '>':
        safe += "\\u003e";
        break;
      case '&':
        safe += "\\u0026";
        break;
      default:
        safe += c;
    }
  }
  return safe;
}

// Starts from an explicit array, so that no runs give an empty list and not null.
Json sets_json(const std::vector<SetRun>& runs) {
  Json list = Json::array();
  for (const SetRun& run : runs) {
    list.push_back({{"first", run.first},
                    {"count", run.count},
                    {"line", run.line},
                    {"bitmap", run.bitmap},
                    {"x", run.x},
                    {"y", run.y}});
  }
  return list;
}

// Covers text between tags and inside quoted attributes, hence both quote marks. Each character is
// handled once, so the ampersand of an entity just added isn't escaped again.
std::string html_escaped(std::string_view text) {
  std::string result;
  for (const char c : text) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      case '\'':
        result += "&#39;";
        break;
      default:
        result += c;
    }
  }
  return result;
}

// Everything is inline, so the page works as a single file, and its policy has to allow inline
// script and style. The markup and the data come before the script, which runs as soon as the
// browser reaches it.
void write_player(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                  const PreviewSettings& settings, std::string_view source, const PointSets* sets) {
  put(out,
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'unsafe-inline'; style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  put(out, html_escaped(file_name_only(source)) + " - vortapix player</title>\n<style>\n");
  put(out, kPlayerStyle);
  put(out, "</style>\n</head>\n<body>\n");
  put(out, kPlayerBody);
  put(out, "<script type=\"application/json\" id=\"player-data\">");
  put(out, script_json(player_data(tables, used, background, settings, source, sets)));
  put(out, "</script>\n<script>\n");
  put(out, kPlayerScript);
  put(out, "</script>\n</body>\n</html>\n");
}

// Unlike write_player, this page loads its style and scripts from the server, whose policy header
// allows them from its own origin only: an inline script would not run here. The two JSON blocks
// are data and are not executed.
std::string live_player_page(const MotionTables& tables, int used, const BITMAP16* background,
                             const PreviewSettings& settings, const PointSets& sets,
                             std::string_view live, std::string_view token) {
  const std::string_view source = sets.source;
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The page's requests for a new seed must carry this token, which the server compares with its
  // own.
  page += "<meta name=\"vortapix-token\" content=\"" + html_escaped(token) + "\">\n<title>";
  page += html_escaped(file_name_only(source)) + " - vortapix live preview</title>\n";
  page +=
      "<link rel=\"stylesheet\" href=\"/player.css\">\n"
      "<link rel=\"stylesheet\" href=\"/studio.css\">\n</head>\n<body class=\"studio\">\n";
  page += kStudioBody;
  page += kPlayerBody;
  page += "<script type=\"application/json\" id=\"player-data\">";
  page += script_json(player_data(tables, used, background, settings, source, &sets));
  page += "</script>\n<script type=\"application/json\" id=\"live-data\">";
  // `live` goes in as it is, so the caller must pass JSON already made fit for a script element,
  // as script_json does.
  page += live;
  // Plain script elements run in the order they stand, after the markup and data above. Their
  // paths must match the server's asset table, or they get a 404.
  page +=
      "</script>\n<script src=\"/player.js\"></script>\n"
      "<script src=\"/run_view.js\"></script>\n"
      "<script src=\"/server_runner.js\"></script>\n"
      "<script src=\"/studio.js\"></script>\n</body>\n</html>\n";
  return page;
}
