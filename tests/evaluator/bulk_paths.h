// EvaluateBulk and EvaluateBulkTexts observed beside the frozen reference
// evaluator called point by point, for the differential tests and the
// differential fuzz target.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "evald.h"
#include "evald_assign.h"
#include "evaluation_paths.h"

namespace evaluation_paths {

inline constexpr std::uint64_t kUntouched = 0x7ff8'0000'dead'beefu;  // a NaN no evaluation makes

// Parallel arrays: point i is (x[i], y[i]). The runs below take the count from x alone, so y must
// be at least as long.
struct Points {
  std::vector<double> x;
  std::vector<double> y;
};

// Whole-pixel points over the screen; 700 of them span the first point, two
// whole blocks of 256 and part of a third, and include x = 0 and y = 0.
inline Points ScreenPoints(std::size_t n = 700) {
  Points p;
  for (std::size_t i = 0; i < n; ++i) {
    // The remainder is unsigned, so it becomes an int before 160 is taken off; otherwise it would
    // wrap. Point 0 is (-160, 100) and point 1 is (-123, 47); y is first 0 at point 100, x at
    // point 160.
    p.x.push_back(static_cast<double>(static_cast<int>(i * 37 % 320) - 160));
    p.y.push_back(static_cast<double>(100 - static_cast<int>(i * 53 % 200)));
  }
  return p;
}

// The defaults describe a run without failure. Results are indexed by text, then point, and held
// as bits because a NaN compares unequal to itself as a double.
struct BulkOutcome {
  int code = 0;
  int point = -1;
  int text = -1;
  int epos = -1;
  std::vector<std::vector<std::uint64_t>> results;
  Observed state;  // its code, position and result stay unset

  bool operator==(const BulkOutcome&) const = default;
};

// Leaves the results out; AgreeInBulk names the first differing one itself.
inline std::string Describe(const BulkOutcome& o) {
  std::string d = "code " + std::to_string(o.code) + " at point " + std::to_string(o.point) +
                  " text " + std::to_string(o.text) + " position " + std::to_string(o.epos) + "; " +
                  evaluation_paths::Describe(o.state);
  return d;
}

// One row per text, prefilled so that a result never written can be told from one computed.
inline std::vector<std::vector<double>> Sentinels(std::size_t texts, std::size_t n) {
  return std::vector<std::vector<double>>(
      texts, std::vector<double>(n, std::bit_cast<double>(kUntouched)));
}

inline std::vector<std::vector<std::uint64_t>> Bits(
    const std::vector<std::vector<double>>& results) {
  std::vector<std::vector<std::uint64_t>> bits;
  for (const auto& row : results) {
    bits.emplace_back();
    for (const double v : row) {
      // The sentinel stays itself: untouched results must stay untouched.
      const std::uint64_t raw = std::bit_cast<std::uint64_t>(v);
      bits.back().push_back(raw == kUntouched ? raw : evaluation_paths::ValueBits(v));
    }
  }
  return bits;
}

// Codes and results are dropped: a setup text may fail, and only the state it leaves matters.
inline void RunSetup(const std::vector<std::string>& setup, evaluation_paths::Evaluator evaluate) {
  for (const std::string& text : setup) {
    double result = 0;
    int epos = 0;
    evaluate(text.c_str(), &result, &epos);
  }
}

// The reference, point by point.
inline BulkOutcome PointByPoint(const std::vector<std::string>& setup,
                                const std::vector<std::string>& texts, const Points& p) {
  const evaluation_paths::Evaluator evaluate = evaluation_paths::Start(Way::kReference);
  RunSetup(setup, evaluate);
  BulkOutcome o;
  auto results = Sentinels(texts.size(), p.x.size());
  // Stays null when there are no points, which InBulk mirrors when it observes the state.
  const char* last_text = nullptr;
  // The break below leaves only the loop over texts; the test of o.code here stops the points.
  // With "y/x" then "x/y" over ScreenPoints, point 100 has x = 20 and y = 0, so the outcome is
  // point 100, text 1.
  for (std::size_t i = 0; i < p.x.size() && o.code == 0; ++i) {
    // Assigned afresh at each point, so a text such as "x=5" affects only the later texts of its
    // own point.
    AssignNumber("x", p.x[i]);
    AssignNumber("y", p.y[i]);
    for (std::size_t t = 0; t < texts.size(); ++t) {
      last_text = texts[t].c_str();
      int epos = 0;
      if (const int code = evaluate(texts[t].c_str(), &results[t][i], &epos)) {
        o.code = code;
        o.point = static_cast<int>(i);
        o.text = static_cast<int>(t);
        o.epos = epos;
        break;
      }
    }
  }
  o.results = Bits(results);
  evaluation_paths::ObserveState(o.state, last_text);
  evaluation_paths::Finish();
  return o;
}

// Needs at least one text, since the last one is found from texts.size() - 1.
inline BulkOutcome InBulk(Way way, const std::vector<std::string>& setup,
                          const std::vector<std::string>& texts, const Points& p) {
  RunSetup(setup, evaluation_paths::Start(way));
  BulkOutcome o;
  auto results = Sentinels(texts.size(), p.x.size());
  const int n = static_cast<int>(p.x.size());
  if (texts.size() == 1) {
    o.code = EvaluateBulk(texts[0].c_str(), n, p.x.data(), p.y.data(), results[0].data(), &o.point,
                          &o.epos);
    // EvaluateBulk reports no text index, so 0 is filled in to match the reference.
    if (o.code != 0) o.text = 0;
  } else {
    std::vector<const char*> text_pointers;
    std::vector<double*> result_pointers;
    for (std::size_t t = 0; t < texts.size(); ++t) {
      text_pointers.push_back(texts[t].c_str());
      result_pointers.push_back(results[t].data());
    }
    o.code = EvaluateBulkTexts(text_pointers.data(), static_cast<int>(texts.size()), n, p.x.data(),
                               p.y.data(), result_pointers.data(), &o.point, &o.text, &o.epos);
  }
  o.results = Bits(results);
  // The parse state belongs to the text evaluated last.
  const std::size_t last = o.code != 0 ? static_cast<std::size_t>(o.text) : texts.size() - 1;
  // Observed before Finish, in the same order as in PointByPoint.
  evaluation_paths::ObserveState(o.state, p.x.empty() ? nullptr : texts[last].c_str());
  evaluation_paths::Finish();
  return o;
}

}  // namespace evaluation_paths
