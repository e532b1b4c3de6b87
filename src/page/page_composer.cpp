// A page is written in this order: the head (its content security policy
// when the page is one file, the title, the style), the markup, the data
// elements, then the scripts, each part in the manifest's order.
#include "page_composer.h"

#include <algorithm>
#include <cctype>

#include "html_player.h"
#include "page_assets.h"

namespace {

// The inline allowances are needed because compose_page writes style and scripts into the page
// itself; under 'none' alone the browser would run and apply none of them.
constexpr std::string_view kPlayerPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'";
// The studio compiles the tool's WebAssembly, from bytes inside the page,
// and frames only pages beside it (the DOS effect's, dos.html).
constexpr std::string_view kStudioPolicy =
    "default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; "
    "style-src 'unsafe-inline'; frame-src 'self'";

// Turns a kind into the bit that the manifest's entries are tested against. The 0 at the end
// matches no asset.
unsigned flag_of(PageKind kind) {
  switch (kind) {
    case PageKind::kPlayer:
      return kPlayerPage;
    case PageKind::kLive:
      return kLivePage;
    case PageKind::kStudio:
      return kStudioPage;
  }
  return 0;
}

// The length test has to come first: the sizes are unsigned, so with a shorter text the
// subtraction would wrap and substr would throw.
bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Browsers match tag names without regard to case, hence the lowered copy: "</SCRIPT" counts too.
// The closing '>' is not looked for, as a space or a slash after the name ends the element just as
// well.
bool holds_end_tag(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("</script") != std::string::npos || lower.find("</style") != std::string::npos;
}

// The assets of one page, with the built ones' texts filled in.
bool page_assets(unsigned page, const PageParts& parts, std::vector<PageAsset>& assets,
                 std::string& error) {
  // Each asset is copied, so that a built text can be filled in below without touching the
  // manifest's own entry.
  for (PageAsset asset : kPageAssets) {
    if (!(asset.pages & page)) continue;
    if (asset.pages & kBuiltAsset) {
      const auto built = std::find_if(parts.built.begin(), parts.built.end(),
                                      [&](const auto& entry) { return entry.first == asset.file; });
      if (built == parts.built.end()) {
        error = "the page needs " + std::string(asset.file) + ", which was not given";
        return false;
      }
      // This is a view of the caller's text, which must outlive the composing of the page.
      asset.text = built->second;
      if (holds_end_tag(asset.text)) {
        error = std::string(asset.file) + " holds </script or </style";
        return false;
      }
    }
    assets.push_back(asset);
  }
  return true;
}

}  // namespace

const char* asset_type(std::string_view file) {
  if (ends_with(file, ".css")) return "text/css; charset=utf-8";
  if (ends_with(file, ".js")) return "text/javascript; charset=utf-8";
  return "text/html; charset=utf-8";
}

// Finds only what compose_page links on the live page: its style sheets and scripts. Markup is
// excluded because it is written into the page, and built assets because their text here is empty.
// The loop goes by reference, since the result points at the manifest's own entry.
const PageAsset* linked_asset(std::string_view path) {
  if (path.empty() || path.front() != '/') return nullptr;
  for (const PageAsset& asset : kPageAssets) {
    if ((asset.pages & kLivePage) && !(asset.pages & kBuiltAsset) &&
        !ends_with(asset.file, ".html") && asset.file == path.substr(1))
      return &asset;
  }
  return nullptr;
}

// All checks come before the first write to `page`, so when this returns false the caller's string
// is as it was. Afterwards nothing can fail, and the page replaces whatever the string held.
bool compose_page(PageKind kind, const PageParts& parts, std::string& page, std::string& error) {
  std::vector<PageAsset> assets;
  if (!page_assets(flag_of(kind), parts, assets, error)) return false;
  for (const PageData& data : parts.data) {
    if (holds_end_tag(data.text)) {
      error = "the page's data " + std::string(data.id) + " holds </script or </style";
      return false;
    }
  }
  const bool linked = kind == PageKind::kLive;
  // Picks the assets of one type by the end of their file name and keeps the manifest's order,
  // which decides which style rule wins and which script runs first.
  const auto each = [&](std::string_view end, auto&& write) {
    for (const PageAsset& asset : assets)
      if (ends_with(asset.file, end)) write(asset);
  };

  page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  if (!linked) {
    page += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    page += kind == PageKind::kStudio ? kStudioPolicy : kPlayerPolicy;
    page += "\">\n";
  }
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  if (linked)
    page += "<meta name=\"vortapix-token\" content=\"" + html_escaped(parts.token) + "\">\n";
  page += "<title>" + html_escaped(parts.title) + "</title>\n";
  if (linked) {
    each(".css", [&](const PageAsset& asset) {
      page += "<link rel=\"stylesheet\" href=\"/" + std::string(asset.file) + "\">\n";
    });
  } else {
    page += "<style>\n";
    each(".css", [&](const PageAsset& asset) { page += asset.text; });
    page += "</style>\n";
  }
  page += kind == PageKind::kPlayer ? "</head>\n<body>\n" : "</head>\n<body class=\"studio\">\n";
  each(".html", [&](const PageAsset& asset) { page += asset.text; });
  // The data elements stand before the scripts because a plain script runs as soon as the browser
  // reaches it and can find only the elements above it.
  for (const PageData& data : parts.data) {
    page += "<script type=\"" + std::string(data.type) + "\" id=\"" + std::string(data.id) + "\">";
    // The text is not passed through html_escaped: browsers do not decode character references
    // inside a script element, so the JSON would arrive with "&quot;" in it. The end tag check
    // above guards it instead.
    page += data.text;
    page += "</script>\n";
  }
  each(".js", [&](const PageAsset& asset) {
    if (linked) {
      page += "<script src=\"/" + std::string(asset.file) + "\"></script>\n";
    } else {
      page += "<script>\n";
      page += asset.text;
      page += "</script>\n";
    }
  });
  page += "</body>\n</html>\n";
  return true;
}
