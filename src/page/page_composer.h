// The three pages put together from the one manifest of their assets: the
// HTML player (vortapix-preview), the live preview's page (served by the
// live server) and the studio (the browser build's index.html). The player
// and the studio are one file each that opens from file://, with everything
// inline under a policy that lets them fetch nothing; the live page links its
// assets from the server, whose policy header allows no inline code.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page_manifest.h"

enum class PageKind { kPlayer, kLive, kStudio };

// A data element of the page: <script type="type" id="id">text</script>.
struct PageData {
  std::string_view id;
  std::string_view type;
  std::string_view text;
};

struct PageParts {
  std::string title;           // plain text, escaped here
  std::vector<PageData> data;  // after the markup, before the scripts
  std::string token;           // the live page's token for its requests
  // The texts of the built assets (kBuiltAsset) by file name.
  std::vector<std::pair<std::string_view, std::string_view>> built;
};

// The page of `kind` from the manifest and `parts`. False, with `error`, when
// a text would end its element early or a built asset is missing.
bool compose_page(PageKind kind, const PageParts& parts, std::string& page, std::string& error);

// The asset that a live page links as "/<file>", or null.
const PageAsset* linked_asset(std::string_view path);

// The media type of an asset, from its file name.
const char* asset_type(std::string_view file);
