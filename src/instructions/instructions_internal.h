// The instruction reader's seam for tests.
#pragma once

#include <cstdint>

#include "instructions.h"

// Reads the instruction file as read_instructions does, with its first line
// numbered first_line, so that tests reach line numbers beyond the 32-bit
// range without reading billions of lines.
InstructionRead read_instructions_from_line(const char* infile, int64_t first_line);
