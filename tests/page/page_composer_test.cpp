// The three pages from the one manifest: each holds its own assets, in the
// manifest's order, inline or linked as the page needs; a built asset or a
// data text that would end its element early, or one that is missing,
// makes no page.
#include "page_composer.h"

#include <gtest/gtest.h>

#include "page_assets.h"

namespace {

// A failed composition is recorded with its error text but does not stop the test, since a fatal
// assertion cannot be used in a function that returns a value; the caller then goes on with
// whatever the page holds.
std::string composed(PageKind kind, const PageParts& parts) {
  std::string page;
  std::string error;
  EXPECT_TRUE(compose_page(kind, parts, page, error)) << error;
  return page;
}

// The smallest parts that make a studio page: both built scripts must be there, as taking one away
// is enough to have the page refused.
PageParts studio_parts() {
  PageParts parts;
  parts.title = "vortapix studio";
  parts.built = {{"vortapix_studio.js", "var createVortapixStudio;\n"},
                 {"studio_editor.js", "window.vortapixEditor = null;\n"}};
  return parts;
}

TEST(PageComposer, EachPageHoldsItsOwnAssetsInTheManifestsOrder) {
  PageParts live;
  live.title = "a<b.txt - vortapix live preview";
  live.token = "t\"1";
  const struct {
    PageKind kind;
    unsigned flag;
    PageParts parts;
  } cases[] = {{PageKind::kPlayer, kPlayerPage, PageParts{"p.msc - vortapix player", {}, "", {}}},
               {PageKind::kLive, kLivePage, live},
               {PageKind::kStudio, kStudioPage, studio_parts()}};
  for (const auto& c : cases) {
    const std::string page = composed(c.kind, c.parts);
    std::size_t last_script = 0;
    for (const PageAsset& asset : kPageAssets) {
      const std::string file(asset.file);
      // The opening quote and slash keep a file name from matching as the tail of a longer one.
      const bool linked = page.find("\"/" + file + "\"") != std::string::npos;
      // An empty text would be found at position 0 of every page, so it must not count as present.
      const bool inline_text =
          !asset.text.empty() && page.find(std::string(asset.text)) != std::string::npos;
      const bool wanted = (asset.pages & c.flag) != 0;
      // The live page links its styles and scripts but takes its HTML parts inline, so those are
      // checked below like the assets of the one-file pages.
      if (c.kind == PageKind::kLive && wanted && !file.ends_with(".html")) {
        EXPECT_TRUE(linked) << file;
      } else if (!(asset.pages & kBuiltAsset)) {
        EXPECT_EQ(inline_text, wanted) << file << " in page " << c.flag;
        EXPECT_FALSE(linked) << file;
      }
      // A script that is not found gives npos, which passes the order check; its presence is
      // proved by the checks above.
      if (wanted && file.ends_with(".js") && !(asset.pages & kBuiltAsset)) {
        const std::size_t at = c.kind == PageKind::kLive ? page.find("\"/" + file + "\"")
                                                         : page.find(std::string(asset.text));
        EXPECT_GT(at, last_script) << file << " out of the manifest's order";
        last_script = at;
      }
    }
    // Both comparisons work in two directions: the live page must lack the policy text and have at
    // least one "src".
    const bool one_file = c.kind != PageKind::kLive;
    EXPECT_EQ(page.find("Content-Security-Policy") != std::string::npos, one_file);
    EXPECT_EQ(page.find(" src=") == std::string::npos, one_file);
  }
  EXPECT_NE(composed(PageKind::kLive, live).find("<title>a&lt;b.txt - vortapix live preview<"),
            std::string::npos);
  EXPECT_NE(composed(PageKind::kLive, live).find("content=\"t&quot;1\""), std::string::npos);
  EXPECT_NE(composed(PageKind::kStudio, studio_parts()).find("'wasm-unsafe-eval'"),
            std::string::npos);
}

TEST(PageComposer, TextThatWouldEndItsElementOrAMissingAssetMakesNoPage) {
  // Each of the three differs in one point from parts that do compose. The capitals show that the
  // search for an end tag ignores case.
  PageParts hostile_built = studio_parts();
  hostile_built.built[0].second = "a = '</SCRIPT><img src=x>';";
  PageParts hostile_data = studio_parts();
  hostile_data.data = {{"studio-examples", "application/json", "{\"a\":\"</style>\"}"}};
  PageParts missing = studio_parts();
  missing.built.pop_back();
  for (const PageParts& parts : {hostile_built, hostile_data, missing}) {
    std::string page;
    std::string error;
    EXPECT_FALSE(compose_page(PageKind::kStudio, parts, page, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(PageComposer, TheLiveServerServesTheLivePagesScriptsAndStylesAlone) {
  for (const char* path : {"/player.css", "/studio.css", "/player.js", "/studio.js", "/run_view.js",
                           "/server_runner.js"}) {
    EXPECT_NE(linked_asset(path), nullptr) << path;
  }
  // The last three show that the path is matched as it stands: the leading slash is required, a
  // bare slash names nothing and ".." is not resolved.
  for (const char* path : {"/wasm_runner.js", "/studio_editor.js", "/vortapix_studio.js",
                           "/player_body.html", "player.js", "/", "/../player.js"}) {
    EXPECT_EQ(linked_asset(path), nullptr) << path;
  }
  EXPECT_STREQ(asset_type("a.css"), "text/css; charset=utf-8");
  EXPECT_STREQ(asset_type("a.js"), "text/javascript; charset=utf-8");
}

}  // namespace
