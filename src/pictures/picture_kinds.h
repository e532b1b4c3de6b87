// The kinds of picture that the preview writes, chosen by the picture's
// extension: one table for the command line, its help and its messages, and
// for the studio's include files.
#pragma once

#include <array>
#include <optional>
#include <string_view>

enum class PictureKind {
  kAnimation,
  kStill,
  kTable,
  kPlayer,
  kCHeader,
  kNasmInclude,
  kM68kInclude,
  kFramePgm,    // one frame (--frame) as a grey picture
  kFrameRaw,    // one frame as the DOS effect's FRAME.BIN
  kFramePlanar  // one frame as the 68000 effect's ST screen
};

// The kinds of picture, in the order the help lists them. The table chooses
// the kind from the picture's extension and words the help and the messages
// that name the extensions.
struct PictureKindEntry {
  PictureKind kind;
  std::array<std::string_view, 2> extensions;  // without the dot; the help names these
  std::string_view alias;                      // also accepted, never named
  bool writes_entries;    // a list of table entries, which --all makes whole; else a drawn picture
  std::string_view help;  // a line break continues the text below it
};

// clang-format off
inline constexpr std::array<PictureKindEntry, 10> kPictureKinds = {{
    {PictureKind::kAnimation, {"gif"}, "", false,
     "an animation of the points in motion, frame t showing each point\n"
     "at its start position plus t deltas"},
    {PictureKind::kStill, {"png"}, "", false,
     "the start positions, each with a trail of its motion"},
    {PictureKind::kTable, {"csv"}, "", true,
     "the used table entries as text, in pixels and in 1/128 pixel"},
    {PictureKind::kPlayer, {"html"}, "htm", false,
     "a player for the browser: play, step, scrub and inspect points"},
    {PictureKind::kCHeader, {"h"}, "", true,
     "the used table entries as a C header of four arrays"},
    {PictureKind::kNasmInclude, {"inc", "asm"}, "", true,
     "the same as NASM dw lines"},
    {PictureKind::kM68kInclude, {"i"}, "", true,
     "the same as dc.w lines for 68000 assemblers (Atari ST, Amiga)"},
    {PictureKind::kFramePgm, {"pgm"}, "", false,
     "with --frame N: frame N of the screen in grey levels (a .png\n"
     "is then frame N in colour)"},
    {PictureKind::kFrameRaw, {"bin"}, "raw", false,
     "with --frame N: frame N as the DOS effect's FRAME.BIN, 64000 bytes\n"
     "of VGA colour indices row by row (0 background, 15 a point)"},
    {PictureKind::kFramePlanar, {"planar"}, "", false,
     "with --frame N: frame N as the 68000 effect's screen, the ST's\n"
     "32000 bytes of four interleaved bitplanes (colour 15 a point)"},
}};
// clang-format on

// The table's entry of `kind`.
const PictureKindEntry& entry_of(PictureKind kind);

// The kind that a picture name asks for by its extension, in any letter
// case, as kPictureKinds gives them (and the help lists them); nothing for any other name.
std::optional<PictureKind> picture_kind(std::string_view name);

// Whether `kind` is one of the include files: a C header, NASM or 68000
// source.
constexpr bool is_include_kind(std::optional<PictureKind> kind) {
  return kind == PictureKind::kCHeader || kind == PictureKind::kNasmInclude ||
         kind == PictureKind::kM68kInclude;
}
