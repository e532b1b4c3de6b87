// Utilities shared by the tool and its libraries: the fatal exit, the note on
// standard error, a file open that keeps numbered backups, and the header
// reading of DOS executables.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "run_report.h"

// Prints "\nERROR: ", the formatted message and a newline on standard error,
// then exits with status 1. Never returns. The message also goes to the run
// report (run_report.h) when one is asked for.
extern "C" [[noreturn]] void quit(const char* message, ...) __attribute__((format(printf, 1, 2)));
// The same for a message about a place in the instruction file (a line, or
// columns in it), which the run report records with it.
extern "C" [[noreturn]] void quit_at_line(ReportPlace place, const char* message, ...)
    __attribute__((format(printf, 2, 3)));

// One line on standard error for a run that goes on but is probably not what
// was meant: "Note: ", the formatted text and a line end; and the same in the
// run report.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note_at_line(ReportPlace place, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The text that the C formatted output makes of `format` and its values.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformatted(const char* format, va_list args);

// Opens filename with the C open mode access. When access writes or appends and
// backup is non-zero, an existing file is first renamed to the lowest free name
// "<filename>.bak<n>"; if it exists but cannot be moved, nothing is opened and
// the result is null, so the file is never lost. Null on any failure.
FILE* openfile(const char* filename, const char* access, int backup);

// 1 when an ordinary file matches filename, in which '*' and '?' act as
// wildcards over the entries of its directory; 0 otherwise (directories too).
int fileexists(const char* filename);

// The 28-byte header of a DOS executable, fourteen little-endian 16-bit fields.
struct EXE_HEADER {
  uint16_t mzid, image_l, image_h, num_relocs, header_size, min_paras, max_paras, init_ss, init_sp,
      checksum, init_ip, init_cs, reloc_offset, overlay_num;
};

// Reads the header at the start of f. On success stores the header length and
// the length of the load image after it, in bytes, and returns 1; otherwise
// stores 0 in both and returns 0.
int get_exe_image_size(FILE* f, uint32_t* imglen, uint32_t* headerlen);
