// Motion evaluation: each point's X and Y expressions, evaluated at its
// centred coordinates (x to the right, y upwards, (0,0) at column 160, row
// 100), give its velocity in pixels, stored in 1/128 pixel with y down.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "evald.h"
#include "evald_assign.h"
#include "utils.h"
#include "vortapix.h"

namespace {

constexpr double kSubpixels = kSubpixelsPerPixel;
constexpr double kCentreColumn = kScreenWidth / 2;
constexpr double kCentreRow = kScreenHeight / 2;

// Assigns a coordinate to the variable `name` as evaluating the text
// "<name>=%.2f" of it does. Positions are whole pixels, so the coordinates are
// whole numbers; one of at most nine digits fits the 16-character text with
// its two zero decimals and reads back exactly, the sign of a zero included,
// so it is assigned without the text. The return codes are ignored, as the
// evaluation's are: a full variable table only leaves the variable unset.
void assign_coordinate(char name, double value) {
  constexpr double kExactInText = 1e9;
  if (std::trunc(value) == value && std::fabs(value) < kExactInText) {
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

}  // namespace

void import_motions(const char* xcomp, const char* ycomp, int32_t start, int32_t pnum) {
  // The driver keeps every run inside the tables; this only guards the accesses.
  const int32_t end = std::min<int64_t>(int64_t{start} + pnum, kTableEntries);
  for (int32_t i = std::max(start, 0); i < end; ++i) {
    const double x = MSCposX[i] / kSubpixels - kCentreColumn;
    const double y = MSCposY[i] / -kSubpixels + kCentreRow;
    assign_coordinate('x', x);
    assign_coordinate('y', y);

    double dx = 0;
    double dy = 0;
    int epos = 0;
    if (const int ecode = EvaluateD(xcomp, &dx, &epos))
      quit("Improper X component in %s\n%s at char %d\nPoint=%d X=%d Y=%d\n", xcomp, ErrMsgs[ecode],
           epos, i, static_cast<int>(x), static_cast<int>(y));
    if (const int ecode = EvaluateD(ycomp, &dy, &epos))
      quit("Improper Y component in %s\n%s at char %d\nPoint=%d X=%d Y=%d\n", ycomp, ErrMsgs[ecode],
           epos, i, static_cast<int>(x), static_cast<int>(y));

    const double scaled_x = dx * kSubpixels;
    const double scaled_y = dy * -kSubpixels;
    if (!fits_delta(scaled_x)) quit_out_of_range('X', xcomp, dx, i, x, y);
    if (!fits_delta(scaled_y)) quit_out_of_range('Y', ycomp, dy, i, x, y);
    MSCdelX[i] = static_cast<int16_t>(scaled_x);
    MSCdelY[i] = static_cast<int16_t>(scaled_y);
  }
  std::printf("Pointset at %d:\n\tX(x,y)=%s\n\tY(x,y)=%s\n", start, xcomp, ycomp);
}
