// Motion evaluation: each point's X and Y expressions, evaluated at its
// centred coordinates (x to the right, y upwards, (0,0) at column 160, row
// 100), give its velocity in pixels, stored in 1/128 pixel with y down.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "evald.h"
#include "evald_assign.h"
#include "utils.h"
#include "vortapix.h"

namespace {

constexpr double kSubpixels = kSubpixelsPerPixel;
constexpr double kCentreColumn = 160.0;
constexpr double kCentreRow = 100.0;

// Coordinates of at most nine digits fit the 16-character text "x=%.2f"
// with their two zero decimals and read back exactly, the sign of a zero
// included, so they are assigned as numbers, without the text. Positions
// are whole pixels, so every coordinate is such a number.
bool assigned_as_number(double value) {
  constexpr double kExactInText = 1e9;
  return std::trunc(value) == value && std::fabs(value) < kExactInText;
}

// Assigns a coordinate to the variable `name` as evaluating the text
// "<name>=%.2f" of it does. The return codes are ignored, as the
// evaluation's are: a full variable table only leaves the variable unset.
void assign_coordinate(char name, double value) {
  if (assigned_as_number(value)) {
    const char variable[2] = {name, '\0'};
    AssignNumber(variable, value);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%c=%.2f", name, value);
  double result = 0;
  int epos = 0;
  EvaluateD(text, &result, &epos);
}

// The scaled value truncated toward zero, when that fits a signed 16-bit
// delta. A NaN fits nowhere.
bool fits_delta(double scaled) { return scaled > -32769.0 && scaled < 32768.0; }

[[noreturn]] void quit_out_of_range(char axis, const char* text, double value, int point, double x,
                                    double y) {
  if (std::isnan(value))
    quit("Improper %c component in %s\nValue is not a number\nPoint=%d X=%d Y=%d\n", axis, text,
         point, static_cast<int>(x), static_cast<int>(y));
  quit(
      "Improper %c component in %s\nValue %g is beyond the 16-bit delta range\nPoint=%d X=%d "
      "Y=%d\n",
      axis, text, value, point, static_cast<int>(x), static_cast<int>(y));
}

[[noreturn]] void quit_improper(char axis, const char* text, int ecode, int epos, int point,
                                double x, double y) {
  quit("Improper %c component in %s\n%s at char %d\nPoint=%d X=%d Y=%d\n", axis, text,
       ErrMsgs[ecode], epos, point, static_cast<int>(x), static_cast<int>(y));
}

// The run's entries, their coordinates and their two results.
struct Run {
  int32_t first;
  int count;
  std::array<double, kTableEntries> x;
  std::array<double, kTableEntries> y;
  std::array<double, kTableEntries> dx;
  std::array<double, kTableEntries> dy;
};

// Stores point k's deltas, or ends the run when one does not fit.
void store_deltas(const Run& run, int k, const char* xcomp, const char* ycomp) {
  const int i = run.first + k;
  const double scaled_x = run.dx[k] * kSubpixels;
  const double scaled_y = run.dy[k] * -kSubpixels;
  if (!fits_delta(scaled_x)) quit_out_of_range('X', xcomp, run.dx[k], i, run.x[k], run.y[k]);
  if (!fits_delta(scaled_y)) quit_out_of_range('Y', ycomp, run.dy[k], i, run.x[k], run.y[k]);
  MSCdelX[i] = static_cast<int16_t>(scaled_x);
  MSCdelY[i] = static_cast<int16_t>(scaled_y);
}

// For each point: x and y assigned, X evaluated, Y evaluated, the deltas
// stored.
void point_by_point(Run& run, const char* xcomp, const char* ycomp) {
  for (int k = 0; k < run.count; ++k) {
    assign_coordinate('x', run.x[k]);
    assign_coordinate('y', run.y[k]);
    int epos = 0;
    if (const int ecode = EvaluateD(xcomp, &run.dx[k], &epos))
      quit_improper('X', xcomp, ecode, epos, run.first + k, run.x[k], run.y[k]);
    if (const int ecode = EvaluateD(ycomp, &run.dy[k], &epos))
      quit_improper('Y', ycomp, ecode, epos, run.first + k, run.x[k], run.y[k]);
    store_deltas(run, k, xcomp, ycomp);
  }
}

// The same for the whole run at once, with the same outcome: the deltas of
// the points before a failing one are checked first, as they would have
// been stored before the failing point was reached.
void all_at_once(Run& run, const char* xcomp, const char* ycomp) {
  const char* const texts[2] = {xcomp, ycomp};
  double* const results[2] = {run.dx.data(), run.dy.data()};
  int point = 0;
  int text = 0;
  int epos = 0;
  const int ecode = EvaluateBulkTexts(texts, 2, run.count, run.x.data(), run.y.data(), results,
                                      &point, &text, &epos);
  const int evaluated = ecode == 0 ? run.count : point;
  for (int k = 0; k < evaluated; ++k) store_deltas(run, k, xcomp, ycomp);
  if (ecode != 0) {
    quit_improper(text == 0 ? 'X' : 'Y', texts[text], ecode, epos, run.first + point, run.x[point],
                  run.y[point]);
  }
}

}  // namespace

void import_motions(const char* xcomp, const char* ycomp, int32_t start, int32_t pnum) {
  // The driver keeps every run inside the tables; this only guards the accesses.
  static Run run;
  run.first = std::max(start, 0);
  const int32_t end = std::min<int64_t>(int64_t{start} + pnum, kTableEntries);
  run.count = std::max(end - run.first, 0);
  bool as_numbers = true;
  for (int k = 0; k < run.count; ++k) {
    run.x[k] = MSCposX[run.first + k] / kSubpixels - kCentreColumn;
    run.y[k] = MSCposY[run.first + k] / -kSubpixels + kCentreRow;
    as_numbers = as_numbers && assigned_as_number(run.x[k]) && assigned_as_number(run.y[k]);
  }
  if (as_numbers) {
    all_at_once(run, xcomp, ycomp);
  } else {
    point_by_point(run, xcomp, ycomp);
  }
  std::printf("Pointset at %d:\n\tX(x,y)=%s\n\tY(x,y)=%s\n", start, xcomp, ycomp);
}
