// EvaluateBulk and EvaluateBulkTexts against the frozen reference evaluator
// called point by point: for each point x and y assigned, then each text
// evaluated. Both must agree on the results' bits, the first failure (point,
// text, code, position) and everything the evaluation leaves behind, on
// every path of EvaluateD and from states that earlier texts left.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "evald.h"
#include "evald_assign.h"
#include "evald_internal.h"
#include "evaluation_paths.h"
#include "reference_evaluator.h"
#include "text_maker.h"

namespace {

using evaluation_paths::Describe;
using evaluation_paths::Observed;
using evaluation_paths::Way;

constexpr std::uint64_t kUntouched = 0x7ff8'0000'dead'beefu;  // a NaN no evaluation makes

struct Points {
  std::vector<double> x;
  std::vector<double> y;
};

// Whole-pixel points over the screen; 700 of them span the first point, two
// whole blocks of 256 and part of a third, and include x = 0 and y = 0.
Points ScreenPoints(std::size_t n = 700) {
  Points p;
  for (std::size_t i = 0; i < n; ++i) {
    p.x.push_back(static_cast<double>(static_cast<int>(i * 37 % 320) - 160));
    p.y.push_back(static_cast<double>(100 - static_cast<int>(i * 53 % 200)));
  }
  return p;
}

struct BulkOutcome {
  int code = 0;
  int point = -1;
  int text = -1;
  int epos = -1;
  std::vector<std::vector<std::uint64_t>> results;
  Observed state;  // its code, position and result stay unset

  bool operator==(const BulkOutcome&) const = default;
};

std::string Describe(const BulkOutcome& o) {
  std::string d = "code " + std::to_string(o.code) + " at point " + std::to_string(o.point) +
                  " text " + std::to_string(o.text) + " position " + std::to_string(o.epos) + "; " +
                  evaluation_paths::Describe(o.state);
  return d;
}

std::vector<std::vector<double>> Sentinels(std::size_t texts, std::size_t n) {
  return std::vector<std::vector<double>>(
      texts, std::vector<double>(n, std::bit_cast<double>(kUntouched)));
}

std::vector<std::vector<std::uint64_t>> Bits(const std::vector<std::vector<double>>& results) {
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

void RunSetup(const std::vector<std::string>& setup, evaluation_paths::Evaluator evaluate) {
  for (const std::string& text : setup) {
    double result = 0;
    int epos = 0;
    evaluate(text.c_str(), &result, &epos);
  }
}

// The reference, point by point.
BulkOutcome PointByPoint(const std::vector<std::string>& setup,
                         const std::vector<std::string>& texts, const Points& p) {
  const evaluation_paths::Evaluator evaluate = evaluation_paths::Start(Way::kReference);
  RunSetup(setup, evaluate);
  BulkOutcome o;
  auto results = Sentinels(texts.size(), p.x.size());
  const char* last_text = nullptr;
  for (std::size_t i = 0; i < p.x.size() && o.code == 0; ++i) {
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

BulkOutcome InBulk(Way way, const std::vector<std::string>& setup,
                   const std::vector<std::string>& texts, const Points& p) {
  RunSetup(setup, evaluation_paths::Start(way));
  BulkOutcome o;
  auto results = Sentinels(texts.size(), p.x.size());
  const int n = static_cast<int>(p.x.size());
  if (texts.size() == 1) {
    o.code = EvaluateBulk(texts[0].c_str(), n, p.x.data(), p.y.data(), results[0].data(), &o.point,
                          &o.epos);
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
  evaluation_paths::ObserveState(o.state, p.x.empty() ? nullptr : texts[last].c_str());
  evaluation_paths::Finish();
  return o;
}

bool AgreeInBulk(const std::vector<std::string>& texts, const Points& p,
                 const std::vector<std::string>& setup = {}) {
  const BulkOutcome expected = PointByPoint(setup, texts, p);
  for (const Way way : {Way::kDirect, Way::kCompiled, Way::kAutomatic}) {
    const BulkOutcome got = InBulk(way, setup, texts, p);
    if (got == expected) continue;
    std::string where;
    for (std::size_t t = 0; t < got.results.size() && where.empty(); ++t) {
      for (std::size_t i = 0; i < got.results[t].size(); ++i) {
        if (got.results[t][i] != expected.results[t][i]) {
          where =
              " first differing result: text " + std::to_string(t) + " point " + std::to_string(i);
          break;
        }
      }
    }
    ADD_FAILURE() << evaluation_paths::Name(way) << " bulk differs for \"" << texts[0] << "\""
                  << (texts.size() > 1 ? " and more" : "") << where
                  << "\n  point by point: " << Describe(expected) << "\n  bulk: " << Describe(got);
    return false;
  }
  return true;
}

// Texts that run step by step over blocks, texts that fail at some points
// only (a zero divisor, a negative square root), at the first point (an
// unknown name, a text error) or that depend on earlier points (assignment,
// "ans", rnd) and so run point by point.
const std::vector<std::string> kTexts = {
    "x/10",
    "sin(x/20)*3+cos(y/15)",
    "sqrt(x*x+y*y)/40-Pi",
    "-x^2+y^0.5-2^-x",
    "abs(x)-y*2+floor(x/7)+ceil(y/3)+sgn(x)",
    "sec(x)+csc(y)+cot(x/3)+exp(-abs(x)/80)+ln(abs(y)+1)+log(abs(x)+1)",
    "tanh(y/40)*2+atan(y/(x+0.5))+asinh(x)+acosh(abs(y)+1)+atanh(x/200)",
    "sin(sqrt(abs(x)))*(y-x)/(1+x*x)",
    "(x+1e400)-(y+1e400)",  // infinities and NaNs
    "acos(x)-acos(y)",
    "-acos(x)+acos(y)*(-1)",
    "x%7-y%-3",
    "1/x",
    "y%x",
    "3/(x-23)",
    "sqrt(x)",
    "sqrt(-y)+1",
    "sqrt(x-159)",
    "2*(x+q)",
    "foo(x)",
    "sin(x,y)",
    "x+",
    "",
    "a=atan(y/x)*2",
    "ans+x",
    "rnd(x)+y",
    "x=x+1",
    "e*x-Infinity/y",
    "abcdefghijklmnopqrstuvwxyz+x",
};

TEST(EvaluateBulk, AgreesWithPointByPointEvaluation) {
  const Points p = ScreenPoints();
  for (const std::string& text : kTexts) EXPECT_TRUE(AgreeInBulk({text}, p)) << text;
}

TEST(EvaluateBulk, AgreesFromStatesThatEarlierTextsLeft) {
  const Points p = ScreenPoints(300);
  const std::vector<std::vector<std::string>> setups = {
      {"q=2", "b=5"},
      {"x=", "y=", "Pi=3"},  // x and y made anew in other slots, a constant hidden
      {"a=1", "b=2", "a="},  // a free slot below where x and y go
      {"sin(1)", "x/10"},    // a text already seen and compiled
  };
  std::vector<std::string> full;
  for (int i = 0; i < evald::kVarSlots; ++i) full.push_back("v" + std::to_string(i) + "=1");
  std::vector<std::string> full_with_x = full;
  full_with_x.back() = "x=3";  // y has no room: every load of y fails
  for (const auto& setup : {setups[0], setups[1], setups[2], setups[3], full, full_with_x}) {
    for (const char* text : {"x/10+q", "Pi*x-b*y", "2*x", "y", "sqrt(x)"}) {
      EXPECT_TRUE(AgreeInBulk({text}, p, setup)) << text << " after " << setup.back();
    }
  }
}

TEST(EvaluateBulk, AgreesOnGrammarGeneratedTexts) {
  const Points p = ScreenPoints(40);
  evaluation_paths::TextMaker maker(99);
  for (int i = 0; i < 3'000; ++i) {
    const std::string text = maker.Text();
    ASSERT_TRUE(AgreeInBulk({text}, p)) << text;
  }
}

TEST(EvaluateBulk, NoPointsOrOne) {
  for (const std::size_t n : {0u, 1u}) {
    for (const char* text : {"x/10", "1/x", "a=y", ""}) {
      EXPECT_TRUE(AgreeInBulk({text}, ScreenPoints(n))) << text << " at " << n << " points";
    }
  }
}

// A failure at the last point of a block, at the first of the next and at
// the very last point.
TEST(EvaluateBulk, FindsTheFirstFailingPointAcrossBlocks) {
  Points p = ScreenPoints(600);
  for (const std::size_t failing : {256u, 257u, 512u, 599u}) {
    Points q = p;
    for (double& x : q.x) x = x == 0 ? 1 : x;
    q.x[failing] = 0;
    q.x[failing + 1 < q.x.size() ? failing + 1 : 0] = 0;
    EXPECT_TRUE(AgreeInBulk({"y/x"}, q)) << failing;
    EXPECT_TRUE(AgreeInBulk({"x/y+sqrt(abs(x)-0.5)"}, q)) << failing;
  }
}

// The tool's use: X then Y at each point, where Y may read what X left.
TEST(EvaluateBulkTexts, AgreesWithEvaluatingEachPointsTextsInTurn) {
  const Points p = ScreenPoints();
  const std::vector<std::vector<std::string>> pairs = {
      {"x/10", "y/10"},
      {"sin(x/20)*3", "cos(y/15)*2-sqrt(x*x+y*y)/40"},
      {"x/10", "ans"},         // ans is X's value
      {"k=x*2", "k+y"},        // X assigns what Y reads
      {"rnd(4)", "rnd(2)+x"},  // draws interleave
      {"y/x", "x/y"},          // X fails at x = 0, Y at y = 0: the earlier point wins
      {"x/y", "y/x"},
      {"x/(y-96)", "y/(x-3)"},  // both fail, at different points
      {"x", "x"},               // one text twice
      {"x*2", "2+q"},           // Y fails at the first point
  };
  for (const auto& pair : pairs) EXPECT_TRUE(AgreeInBulk(pair, p)) << pair[0] << " ; " << pair[1];
}

}  // namespace
