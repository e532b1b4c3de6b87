// The studio page's maker, run under Node at build time: the same composer
// as the native programs' pages (page_composer.cpp), kept out of the page's
// own module so that the page carries its assets once.
//   vortapix_page_maker out.html [--built NAME FILE]... [--data ID TYPE FILE]...
// writes the studio page with the built assets (the module, the bundled
// editor) and the data elements (the examples, the wasm) read from the files
// named, and the player's data before the first run.
#include <array>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "html_player.h"
#include "page_composer.h"

namespace {

bool read_whole(const char* name, std::string& text) {
  FILE* in = std::fopen(name, "rb");
  if (!in) return false;
  std::array<char, 65536> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
    text.append(buffer.data(), got);
  const bool read = !std::ferror(in);
  std::fclose(in);
  return read;
}

bool write_whole(const char* name, std::string_view text) {
  FILE* out = std::fopen(name, "wb");
  if (!out) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(
        "usage: vortapix_page_maker out.html [--built NAME FILE]... "
        "[--data ID TYPE FILE]...\n",
        stderr);
    return 2;
  }
  const MotionTables no_tables{};
  const std::string first_data =
      script_json(player_data(no_tables, 0, nullptr, PreviewSettings{}, "", nullptr));
  PageParts parts;
  parts.title = "vortapix studio";
  parts.data.push_back({"player-data", "application/json", first_data});
  std::deque<std::string> texts;  // the files' texts, which the parts point into
  for (int i = 2; i < argc; ++i) {
    const std::string_view option = argv[i];
    const int values = option == "--built" ? 2 : option == "--data" ? 3 : 0;
    if (values == 0 || i + values >= argc) {
      std::fprintf(stderr, "vortapix_page_maker: unknown or incomplete option %s\n", argv[i]);
      return 2;
    }
    const char* file = argv[i + values];
    if (!read_whole(file, texts.emplace_back())) {
      std::fprintf(stderr, "vortapix_page_maker: cannot read %s\n", file);
      return 1;
    }
    if (values == 2)
      parts.built.emplace_back(argv[i + 1], texts.back());
    else
      parts.data.push_back({argv[i + 1], argv[i + 2], texts.back()});
    i += values;
  }
  std::string page;
  std::string error;
  if (!compose_page(PageKind::kStudio, parts, page, error)) {
    std::fprintf(stderr, "vortapix_page_maker: %s\n", error.c_str());
    return 1;
  }
  if (!write_whole(argv[1], page)) {
    std::fprintf(stderr, "vortapix_page_maker: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
