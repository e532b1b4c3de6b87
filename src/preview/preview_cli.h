// The vortapix-preview command: turns a table file into an animated GIF, a
// still PNG with motion trails, a CSV table, a player page for the browser or
// source text to include (C header, NASM data), chosen by the picture's name.
#pragma once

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
  kFramePgm,  // one frame (--frame) as a grey picture
  kFrameRaw   // one frame as the DOS effect's FRAME.BIN
};

// The kind that a picture name asks for by its extension, in any letter
// case, as the table of kinds in preview_cli.cpp gives them (and the help
// lists them); nothing for any other name.
std::optional<PictureKind> picture_kind(std::string_view name);

// The whole program. Returns 0 on success, 1 when a file cannot be read or
// written, 2 for a bad command line.
int preview_main(int argc, char** argv);
