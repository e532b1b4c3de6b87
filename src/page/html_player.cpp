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
  std::vector<uint8_t> bytes(kTableFileSize);
  encode_table_file(tables.posX, tables.delX, tables.posY, tables.delY, bytes.data());
  return std::string(bytes.begin(), bytes.end());
}

std::string file_name_only(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string number_field(std::string_view name, int64_t value) {
  return json_string(name) + ":" + std::to_string(value) + ",";
}

void put(FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

std::string player_data(const MotionTables& tables, int used, const BITMAP16* background,
                        const PreviewSettings& settings, std::string_view source,
                        const PointSets* sets) {
  ColourMap colours = make_colour_map(settings.background, settings.point);
  // Points in their bitmaps' colours: the bitmaps' palette, and each
  // entry's index in it.
  std::string point_colours = "null";
  if (settings.palette) {
    std::copy(settings.palette->begin(), settings.palette->end(), colours.begin());
    point_colours = json_string(
        base64(std::string(settings.entry_colours.begin(), settings.entry_colours.end())));
  }
  std::string colour_list;
  for (int i = 0; i <= kTrailIndex; ++i) {
    colour_list += (i ? "," : "") + json_string(hex_colour(colours[i]));
  }
  std::string set_colour_list;
  for (const Rgb colour : kSetColours) {
    set_colour_list += (set_colour_list.empty() ? "" : ",") + json_string(hex_colour(colour));
  }
  std::string screen = "null";
  if (background) {
    const Screen base = background_screen(background);
    screen = json_string(base64(std::string(base.pixels.begin(), base.pixels.end())));
  }
  return "{" + json_string("source") + ":" + json_string(file_name_only(source)) + "," +
         number_field("used", used) + number_field("frames", settings.frames) +
         number_field("delay", settings.delay) + number_field("trail", settings.trail) +
         number_field("width", kScreenWidth) + number_field("height", kScreenHeight) +
         number_field("entries", kTableEntries) + number_field("subpixels", kSubpixelsPerPixel) +
         number_field("backgroundIndex", kBackgroundIndex) +
         number_field("pointIndex", kPointIndex) + number_field("trailIndex", kTrailIndex) +
         json_string("colours") + ":[" + colour_list + "]," + json_string("setColours") + ":[" +
         set_colour_list + "]," + json_string("sets") + ":" +
         sets_json(sets ? sets->runs : std::vector<SetRun>()) + "," + json_string("setsSource") +
         ":" + json_string(sets ? file_name_only(sets->source) : "") + "," +
         json_string("pointColours") + ":" + point_colours + "," + json_string("tables") + ":" +
         json_string(base64(table_file_bytes(tables))) + "," + json_string("screen") + ":" +
         screen + "}";
}

std::string base64(std::string_view bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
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

std::string json_string(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      result += '\\';
      result += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      std::array<char, 8> escape{};
      std::snprintf(escape.data(), escape.size(), "\\u%04x", byte);
      result += escape.data();
    } else {
      result += c;
    }
  }
  return result + "\"";
}

std::string sets_json(const std::vector<SetRun>& runs) {
  std::string list;
  for (const SetRun& run : runs) {
    list += std::string(list.empty() ? "" : ",") + "{" + number_field("first", run.first) +
            number_field("count", run.count) + number_field("line", run.line) +
            json_string("bitmap") + ":" + json_string(run.bitmap) + "," + json_string("x") + ":" +
            json_string(run.x) + "," + json_string("y") + ":" + json_string(run.y) + "}";
  }
  return "[" + list + "]";
}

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
  put(out, player_data(tables, used, background, settings, source, sets));
  put(out, "</script>\n<script>\n");
  put(out, kPlayerScript);
  put(out, "</script>\n</body>\n</html>\n");
}

std::string live_player_page(const MotionTables& tables, int used, const BITMAP16* background,
                             const PreviewSettings& settings, const PointSets& sets,
                             std::string_view live, std::string_view token) {
  const std::string_view source = sets.source;
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<meta name=\"vortapix-token\" content=\"" + html_escaped(token) + "\">\n<title>";
  page += html_escaped(file_name_only(source)) + " - vortapix live preview</title>\n";
  page +=
      "<link rel=\"stylesheet\" href=\"/player.css\">\n"
      "<link rel=\"stylesheet\" href=\"/player_live.css\">\n</head>\n<body>\n";
  page += kLivePanel;
  page += kPlayerBody;
  page += "<script type=\"application/json\" id=\"player-data\">";
  page += player_data(tables, used, background, settings, source, &sets);
  page += "</script>\n<script type=\"application/json\" id=\"live-data\">";
  page += live;
  page +=
      "</script>\n<script src=\"/player.js\"></script>\n"
      "<script src=\"/player_live.js\"></script>\n</body>\n</html>\n";
  return page;
}
