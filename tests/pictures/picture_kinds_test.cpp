// The kind of picture that a name asks for, by its extension.
#include "picture_kinds.h"

#include <gtest/gtest.h>

namespace {

// The extension is what follows the last dot of the last path component: "x.gif.bak" is judged by
// its "bak" and "dir.png/x" has none. A name that is nothing but an extension, as ".gif", still
// has a kind, while "gif" without a dot has not.
TEST(PictureKind, ComesFromTheExtensionInAnyCase) {
  const struct {
    const char* name;
    // Empty where the name asks for no kind, so an unknown extension must not fall back to some
    // default picture.
    std::optional<PictureKind> kind;
  } cases[] = {
      {"out.gif", PictureKind::kAnimation},
      {"OUT.GIF", PictureKind::kAnimation},
      {"dir/x.Png", PictureKind::kStill},
      {"x.csv", PictureKind::kTable},
      {".gif", PictureKind::kAnimation},
      {"p.html", PictureKind::kPlayer},
      {"P.HTM", PictureKind::kPlayer},
      {"fx/t.h", PictureKind::kCHeader},
      {"T.H", PictureKind::kCHeader},
      {"t.inc", PictureKind::kNasmInclude},
      {"t.Asm", PictureKind::kNasmInclude},
      {"fx.i", PictureKind::kM68kInclude},
      {"FX.I", PictureKind::kM68kInclude},
      {"f.pgm", PictureKind::kFramePgm},
      {"FRAME.BIN", PictureKind::kFrameRaw},
      {"f.raw", PictureKind::kFrameRaw},
      {"F99.Planar", PictureKind::kFramePlanar},
      {"x.gif.bak", std::nullopt},
      {"gif", std::nullopt},
      {"dir.png/x", std::nullopt},
      {"x.jpeg", std::nullopt},
      {"x.", std::nullopt},
      {"t.hpp", std::nullopt},
      {"t.s", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_kind(c.name), c.kind) << c.name;
}

}  // namespace
