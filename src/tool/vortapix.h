// The point-cloud builder: reads an instruction file of point sets, places each
// set's points on the set pixels of its bitmap, evaluates each point's motion
// and writes the four motion tables as one table file (table_format.h).
#pragma once

#include <array>
#include <cstdint>

#include "bmp16.h"
#include "table_format.h"

constexpr int kMaxPointSets = 256;             // records of the set table
constexpr int kMaxPoints = kTableEntries - 1;  // points a run may use: one entry stays free

struct PointSet {
  int32_t points;        // 0 ends the list of sets
  char filename[32];     // at most 31 characters
  char Xcomponent[128];  // at most 127 characters
  char Ycomponent[128];
};

extern std::array<PointSet, kMaxPointSets> pointsets;
// The list of sets is the run of records before the first one for which this
// holds (or all 256): that record and those after it are never used.
bool ends_set_list(const PointSet& set);
// The line of the instruction file that filled each record, for messages.
extern std::array<int64_t, kMaxPointSets> pointset_lines;

// The four tables of the output file, in sub-pixel units (table_format.h):
// start positions, and deltas per step with x to the right and y down.
extern PositionTable MSCposX;
extern DeltaTable MSCdelX;
extern PositionTable MSCposY;
extern DeltaTable MSCdelY;

void parse_instructions(const char* infile);
// Returns the number of set pixels found on the screen.
uint32_t import_points(const BITMAP16* bmp, uint32_t start, uint32_t pnum);
void import_motions(const char* xcomp, const char* ycomp, int32_t start, int32_t pnum);
void export_MSC(const char* outfile);

// One line on standard error for a run that goes on but is probably not what
// was meant: "Note: ", the formatted text and a line end.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The whole program: what main does, callable from tests.
int vortapix_main(int argc, char** argv);
