// The point-cloud builder: reads an instruction file of point sets, places each
// set's points on the set pixels of its bitmap, evaluates each point's motion
// and writes the four motion tables as one table file (table_format.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "bmp16.h"
#include "instructions.h"
#include "table_format.h"

// The four tables of the output file, in sub-pixel units (table_format.h):
// start positions, and deltas per step with x to the right and y down.
extern PositionTable MSCposX;
extern DeltaTable MSCdelX;
extern PositionTable MSCposY;
extern DeltaTable MSCdelY;

// The set pixels of the screen as placement takes them from a bitmap: pixel
// p (row * 320 + column) is bit p % 64 of bits[p / 64]; count is how many.
struct ScreenMarks {
  std::array<uint64_t, kScreenPixels / 64> bits{};
  uint32_t count = 0;
};
// Marks for a scan, or the end of the run when there is no memory for them.
std::unique_ptr<ScreenMarks> allocate_marks();
// Scans the bitmap into marks, once for all the sets that name it.
void mark_screen(const BITMAP16* bmp, ScreenMarks& marks);
// Places pnum points from table entry start on distinct marked pixels, at
// random, and reports it; returns the number of marked pixels.
uint32_t place_points(const ScreenMarks& marks, uint32_t start, uint32_t pnum);
// Both for one bitmap. Returns the number of set pixels found on the screen.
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
