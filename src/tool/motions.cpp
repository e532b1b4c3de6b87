// Motion evaluation: each point's X and Y expressions, evaluated at its
// centred coordinates (x to the right, y upwards, (0,0) at column 160, row
// 100), give its velocity in pixels, stored in 1/128 pixel with y down.
#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "evald.h"
#include "evald_assign.h"
#include "utils.h"
#include "visible_text.h"
#include "vortapix.h"

SetOrigin motion_origin;

namespace {

constexpr double kSubpixels = kSubpixelsPerPixel;
constexpr double kCentreColumn = kScreenWidth / 2;
constexpr double kCentreRow = kScreenHeight / 2;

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

// Names count by their first kNameChars characters, here without regard to
// case.
bool same_but_for_case(std::string_view a, std::string_view b) {
  constexpr auto kSignificant = static_cast<std::size_t>(kNameChars);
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

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The number of letters to insert, delete or replace to make one name the
// other, without regard to case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replaced = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      diagonal = row[j];
      row[j] = std::min({replaced, row[j] + 1, row[j - 1] + 1});
    }
  }
  return row[b.size()];
}

// The names that an unknown variable or function could have meant.
std::vector<std::string_view> known_names(int ecode) {
  std::vector<std::string_view> names;
  if (ecode == kUnknownVariable) {
    names = {"x", "y"};
    for (int i = 0; GetConst(i) && *GetConst(i); ++i) names.emplace_back(GetConst(i));
  } else {
    for (int i = 0; GetNumArgs(i) != 0; ++i) names.emplace_back(GetFuncs(i));
  }
  return names;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view start) {
  return start.size() <= text.size() && edit_distance(text.substr(0, start.size()), start) == 0;
}

// How far a known name is from an unknown one: twice the edit distance, one
// step less for a name that one of them begins ("velocity" and
// VelocityOfLight), one more when their first letters differ.
std::size_t remoteness(std::string_view name, std::string_view known) {
  const bool prefix =
      starts_with_ignoring_case(name, known) || starts_with_ignoring_case(known, name);
  const std::size_t distance = prefix ? 1 : edit_distance(name, known);
  return 2 * distance + (lower(name.front()) == lower(known.front()) ? 0 : 1);
}

// The known names nearest to an unknown one, when their edit distance is at
// most half the name's length: "cosine" gets cos, "sinn" sin and
// sinh, "atan2" atan and atanh. At most three.
std::string nearest_names(std::string_view name, int ecode) {
  const std::size_t limit = 2 * std::max<std::size_t>(1, (name.size() + 1) / 2) + 1;
  std::size_t best = limit + 1;
  std::vector<std::string_view> nearest;
  for (const std::string_view known : known_names(ecode)) {
    const std::size_t distance = remoteness(name, known);
    if (distance < best) nearest.clear(), best = distance;
    if (distance == best) nearest.push_back(known);
  }
  std::string list;
  for (std::size_t i = 0; i < nearest.size() && i < 3; ++i)
    list += (i == 0 ? "" : ", ") + std::string(nearest[i]);
  return list;
}

// For a name known in no letter case: the nearest ones, and where all are listed.
std::string unknown_name_lines(std::string_view name, int ecode) {
  const bool function = ecode == kUnrecognizedFunction;
  const std::string nearest = nearest_names(name, ecode);
  std::string lines;
  if (!nearest.empty())
    lines +=
        std::string("nearest known ") + (function ? "functions" : "names") + ": " + nearest + "\n";
  return lines +
         (function ? "every function is listed under \"Functions\""
                   : "the names are x, y, the variables assigned before and those "
                     "listed under \"Constants\"") +
         " in the README and under EXPRESSIONS in man vortapix\n";
}

// The lines that follow an expression's message: a name in the wrong case
// or the nearest known names, and the set whose expression it is.
std::string hints(const char* text, int ecode, int epos) {
  std::string lines;
  const std::string_view name = name_at(text, epos);
  if (const char* known = known_name_like(name, ecode))
    lines += std::string("did you mean ") + known + "?\n";
  else if (!name.empty() && (ecode == kUnknownVariable || ecode == kUnrecognizedFunction))
    lines += unknown_name_lines(name, ecode);
  if (motion_origin.bitmap) {
    lines += "in the point set of line " + std::to_string(motion_origin.line) + ", on bitmap " +
             motion_origin.bitmap;
    // Only a Y text that found no ">" runs on to the line end.
    if (std::string_view(text).find('\n') != std::string_view::npos)
      lines += "\nline " + std::to_string(motion_origin.line) +
               " has no \">\" after its Y expression, so the line end became part of it";
  }
  return lines;
}

// The columns of the expression of `axis` in its line.
LineColumns expression_columns(char axis) {
  return axis == 'X' ? motion_origin.columns.x : motion_origin.columns.y;
}

// Where in its line the evaluator's position `epos` in `text` stands: the
// name that it reports unknown, else the one character at it, or the
// expression's end when it lies beyond the text.
ReportPlace error_place(char axis, const char* text, int ecode, int epos) {
  const LineColumns expression = expression_columns(axis);
  if (expression == LineColumns{}) return motion_origin.line;
  const std::string_view whole(text);
  int64_t from = std::clamp<int64_t>(epos, 0, static_cast<int64_t>(whole.size()));
  int64_t to = std::min<int64_t>(from + 1, static_cast<int64_t>(whole.size()));
  if (ecode == kUnknownVariable || ecode == kUnrecognizedFunction) {
    if (const std::string_view name = name_at(whole, epos); !name.empty()) {
      from = name.data() - whole.data();
      to = from + static_cast<int64_t>(name.size());
    }
  }
  return {motion_origin.line, {expression.from + from, expression.from + to}};
}

// The expression is shown in its visible form, its tabs kept: a Y text that
// runs to the end of its line ends in that line's line feed.
[[noreturn]] void quit_improper(char axis, const char* text, int ecode, int epos, int point,
                                double x, double y) {
  quit_at_line(error_place(axis, text, ecode, epos),
               "Improper %c component in %s\n%s at char %d\nPoint=%d X=%d Y=%d\n%s", axis,
               visible_text(text, Layout::kTabsAndLinesKept).c_str(), ErrMsgs[ecode], epos, point,
               static_cast<int>(x), static_cast<int>(y), hints(text, ecode, epos).c_str());
}

[[noreturn]] void quit_out_of_range(char axis, const char* text, double value, int point, double x,
                                    double y) {
  const std::string origin = hints(text, kNoError, -1);
  const std::string shown = visible_text(text, Layout::kTabsAndLinesKept);
  const ReportPlace place{motion_origin.line, expression_columns(axis)};
  if (std::isnan(value))
    quit_at_line(place,
                 "Improper %c component in %s\nValue is not a number\nPoint=%d X=%d Y=%d\n%s", axis,
                 shown.c_str(), point, static_cast<int>(x), static_cast<int>(y), origin.c_str());
  quit_at_line(
      place,
      "Improper %c component in %s\nValue %g is beyond the 16-bit delta range\nPoint=%d X=%d "
      "Y=%d\n%s",
      axis, shown.c_str(), value, point, static_cast<int>(x), static_cast<int>(y), origin.c_str());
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
  // The expressions are outside text: what a terminal would act on is shown,
  // their blanks and a Y text's line end as they stand.
  std::printf("Pointset at %d:\n\tX(x,y)=%s\n\tY(x,y)=%s\n", start,
              visible_text(xcomp, Layout::kTabsAndLinesKept).c_str(),
              visible_text(ycomp, Layout::kTabsAndLinesKept).c_str());
}
