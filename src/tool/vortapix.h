// The point-cloud builder: reads an instruction file of point sets, places each
// set's points on the set pixels of its bitmap, evaluates each point's motion
// and writes the four motion tables as one table file (table_format.h).
#pragma once

#include <array>
#include <cstdint>

#include "bmp16.h"
#include "instructions.h"
#include "table_format.h"

// The four tables of the output file, in sub-pixel units (table_format.h):
// start positions, and deltas per step with x to the right and y down.
extern PositionTable MSCposX;
extern DeltaTable MSCdelX;
extern PositionTable MSCposY;
extern DeltaTable MSCdelY;

// Returns the number of set pixels found on the screen.
uint32_t import_points(const BITMAP16* bmp, uint32_t start, uint32_t pnum);
void import_motions(const char* xcomp, const char* ycomp, int32_t start, int32_t pnum);
// The instruction line and bitmap of the set that import_motions evaluates,
// named in its messages; the driver sets it before each call.
struct SetOrigin {
  int64_t line = 0;
  const char* bitmap = nullptr;
  SetColumns columns;  // where the set's fields stand in its line
};
extern SetOrigin motion_origin;
void export_MSC(const char* outfile);

// The whole program: what main does, callable from tests.
int vortapix_main(int argc, char** argv);
// vortapix_main as a program's main runs it: an allocation that fails ends
// the run with its message, and standard output is closed and checked.
int run_vortapix_program(int argc, char** argv);
