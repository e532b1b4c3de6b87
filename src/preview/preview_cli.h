// The vortapix-preview command: turns a table file into an animated GIF, a
// still PNG with motion trails, a CSV table, a player page for the browser or
// source text to include (C header, NASM data), chosen by the picture's name.
#pragma once

// The whole program. Returns 0 on success, 1 when a file cannot be read or
// written, 2 for a bad command line.
int preview_main(int argc, char** argv);
