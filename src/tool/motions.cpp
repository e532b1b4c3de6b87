// Motion evaluation: each point's X and Y expressions, evaluated at its
// centred coordinates (x to the right, y upwards, (0,0) at column 160, row
// 100), give its velocity in pixels, stored in 1/128 pixel with y down.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "evald.h"
#include "evald_assign.h"
#include "utils.h"
#include "vortapix.h"

SetOrigin motion_origin;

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

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The name that ends at or just before position epos of text, as the
// evaluator reports an unknown one: the position of its last character.
std::string_view name_at(std::string_view text, int epos) {
  if (epos < 0 || text.empty()) return {};
  std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(epos), text.size() - 1) + 1;
  while (end > 0 && !is_name_char(text[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && is_name_char(text[start - 1])) --start;
  // A name starts with a letter: in "2e" the name is "e".
  while (start < end && std::isdigit(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start, end - start);
}

// Names count by their first 20 characters, here without regard to case.
bool same_but_for_case(std::string_view a, std::string_view b) {
  constexpr std::size_t kSignificant = 20;
  a = a.substr(0, std::min(a.size(), kSignificant));
  b = b.substr(0, std::min(b.size(), kSignificant));
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
           return std::tolower(static_cast<unsigned char>(p)) ==
                  std::tolower(static_cast<unsigned char>(q));
         });
}

// A constant or function whose name differs from an unknown one only in
// letter case ("pi" for Pi, "SIN" for sin), or null.
const char* known_name_like(std::string_view name, int ecode) {
  if (name.empty()) return nullptr;
  if (ecode == kUnknownVariable) {
    for (int i = 0; GetConst(i) && *GetConst(i); ++i)
      if (same_but_for_case(name, GetConst(i))) return GetConst(i);
  }
  if (ecode == kUnrecognizedFunction) {
    for (int i = 0; GetNumArgs(i) != 0; ++i)
      if (same_but_for_case(name, GetFuncs(i))) return GetFuncs(i);
  }
  return nullptr;
}

// The lines that follow an expression's message: a name in the wrong case,
// and the set whose expression it is.
std::string hints(const char* text, int ecode, int epos) {
  std::string lines;
  if (const char* known = known_name_like(name_at(text, epos), ecode))
    lines += std::string("did you mean ") + known + "?\n";
  if (motion_origin.bitmap) {
    lines += "in the point set of line " + std::to_string(motion_origin.line) + ", on bitmap " +
             motion_origin.bitmap;
  }
  return lines;
}

[[noreturn]] void quit_improper(char axis, const char* text, int ecode, int epos, int point,
                                double x, double y) {
  quit("Improper %c component in %s\n%s at char %d\nPoint=%d X=%d Y=%d\n%s", axis, text,
       ErrMsgs[ecode], epos, point, static_cast<int>(x), static_cast<int>(y),
       hints(text, ecode, epos).c_str());
}

[[noreturn]] void quit_out_of_range(char axis, const char* text, double value, int point, double x,
                                    double y) {
  const std::string origin = hints(text, kNoError, -1);
  if (std::isnan(value))
    quit("Improper %c component in %s\nValue is not a number\nPoint=%d X=%d Y=%d\n%s", axis, text,
         point, static_cast<int>(x), static_cast<int>(y), origin.c_str());
  quit(
      "Improper %c component in %s\nValue %g is beyond the 16-bit delta range\nPoint=%d X=%d "
      "Y=%d\n%s",
      axis, text, value, point, static_cast<int>(x), static_cast<int>(y), origin.c_str());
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
      quit_improper('X', xcomp, ecode, epos, i, x, y);
    if (const int ecode = EvaluateD(ycomp, &dy, &epos))
      quit_improper('Y', ycomp, ecode, epos, i, x, y);

    const double scaled_x = dx * kSubpixels;
    const double scaled_y = dy * -kSubpixels;
    if (!fits_delta(scaled_x)) quit_out_of_range('X', xcomp, dx, i, x, y);
    if (!fits_delta(scaled_y)) quit_out_of_range('Y', ycomp, dy, i, x, y);
    MSCdelX[i] = static_cast<int16_t>(scaled_x);
    MSCdelY[i] = static_cast<int16_t>(scaled_y);
  }
  std::printf("Pointset at %d:\n\tX(x,y)=%s\n\tY(x,y)=%s\n", start, xcomp, ycomp);
}
