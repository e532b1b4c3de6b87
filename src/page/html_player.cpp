// The player's data, and the player and live pages, which page_composer.cpp
// puts together from the manifest of the pages' assets.
#include "html_player.h"

#include <array>
#include <cstdint>
#include <vector>

#include "page_composer.h"
#include "render.h"

namespace {

// The table file's own bytes, as the page decodes them.
std::string table_file_bytes(const MotionTables& tables) {
  // The encoder is given a bare pointer and no size, so the buffer must already have all
  // kTableFileSize bytes when it is called.
  std::vector<uint8_t> bytes(kTableFileSize);
  encode_table_file(tables.posX, tables.delX, tables.posY, tables.delY, bytes.data());
  return std::string(bytes.begin(), bytes.end());
}

// Only '/' separates folders here: "out/a.tab" gives "a.tab", a path without a slash comes back
// whole, and one that ends in a slash gives an empty name.
std::string file_name_only(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void put(FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

// Gathers all that the page's script needs into one object. Members that may be absent are still
// written: without a palette or a background they are null, and without `sets` the list is empty
// and its source is "". The script can therefore count on each key being there.
Json player_data(const MotionTables& tables, int used, const BITMAP16* background,
                 const PreviewSettings& settings, std::string_view source, const PointSets* sets) {
  ColourMap colours = make_colour_map(settings.background, settings.point);
  // Points in their bitmaps' colours: the bitmaps' palette, and each
  // entry's index in it.
  Json point_colours = nullptr;
  // The palette is laid over the start of the colour map, which has to happen before the loop
  // below turns the map into text. The entries' colours travel as one byte for each entry, in
  // base64, and each byte is an index into that same list.
  if (settings.palette) {
    std::copy(settings.palette->begin(), settings.palette->end(), colours.begin());
    point_colours =
        base64(std::string(settings.entry_colours.begin(), settings.entry_colours.end()));
  }
  Json colour_list = Json::array();
  // The bound is inclusive, so the list has kTrailIndex + 1 colours and the index sent as
  // trailIndex is its last.
  for (int i = 0; i <= kTrailIndex; ++i) colour_list.push_back(hex_colour(colours[i]));
  Json set_colour_list = Json::array();
  for (const Rgb colour : kSetColours) set_colour_list.push_back(hex_colour(colour));
  Json screen = nullptr;
  if (background) {
    const Screen base = background_screen(background);
    screen = base64(std::string(base.pixels.begin(), base.pixels.end()));
  }
  return {
      {"source", file_name_only(source)},
      {"used", used},
      {"frames", settings.frames},
      {"delay", settings.delay},
      {"trail", settings.trail},
      {"scale", settings.scale},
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

// Takes three bytes at a time as one 24-bit group and writes it as four 6-bit digits. The single
// byte "M" (0x4D) makes the group 0x4D0000, whose first two digits are 19 and 16, so the text is
// "TQ==".
std::string base64(std::string_view bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // The rounding up counts the padded last group: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
    // otherwise widen to a negative number and set bits outside its own eight.
    uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
    text += kDigits[group >> 18 & 63];
    text += kDigits[group >> 12 & 63];
    // A missing byte left zero bits in the group, and '=' tells the reader that this digit stands
    // for nothing.
    text += left > 1 ? kDigits[group >> 6 & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}

std::string script_json(const Json& value) {
  // An indent of -1 keeps the text on one line. The replace handler matters because dump otherwise
  // throws on bytes that are not UTF-8, which a file name from outside may hold.
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // These characters stand only inside strings of the JSON text.
  std::string safe;
  // This is a lower bound, since each escaped character grows from one to six.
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

Json sets_json(const std::vector<SetRun>& runs) {
  // Starting from an array rather than a default value makes an empty list come out as [] and not
  // as null.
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

// Works in a single pass over the input, so the '&' of a reference just written is not escaped
// again. Both kinds of quote are covered because compose_page also puts the result inside an
// attribute's value.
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
  // PageData holds only a view of this text, so the string must stay alive, under a name of its
  // own, until compose_page has returned.
  const std::string data =
      script_json(player_data(tables, used, background, settings, source, sets));
  PageParts parts;
  parts.title = file_name_only(source) + " - vortapix player";
  parts.data = {{"player-data", "application/json", data}};
  std::string page;
  std::string error;
  // The player's data is escaped and its assets are checked when they are
  // compiled in, so its page is always made.
  compose_page(PageKind::kPlayer, parts, page, error);
  put(out, page);
}

std::string live_player_page(const MotionTables& tables, int used, const BITMAP16* background,
                             const PreviewSettings& settings, const PointSets& sets,
                             std::string_view live, std::string_view token) {
  // The name comes from the sets themselves, so title, source and setsSource agree, and the sets
  // are handed on by address because player_data takes them as optional.
  const std::string_view source = sets.source;
  const std::string data =
      script_json(player_data(tables, used, background, settings, source, &sets));
  PageParts parts;
  parts.title = file_name_only(source) + " - vortapix live preview";
  // `live` goes in as it stands, beside the player's data, so it must already be escaped for a
  // script element.
  parts.data = {{"player-data", "application/json", data}, {"live-data", "application/json", live}};
  parts.token = std::string(token);
  std::string page;
  std::string error;
  // `live` is one update as script_json writes it.
  compose_page(PageKind::kLive, parts, page, error);
  return page;
}
