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

#include "bulk_paths.h"
#include "evald.h"
#include "evald_assign.h"
#include "evald_internal.h"
#include "evaluation_paths.h"
#include "reference_evaluator.h"
#include "text_maker.h"

namespace {

using evaluation_paths::BulkOutcome;
using evaluation_paths::InBulk;
using evaluation_paths::PointByPoint;
using evaluation_paths::Points;
using evaluation_paths::ScreenPoints;
using evaluation_paths::Way;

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
                  << "\n  point by point: " << evaluation_paths::Describe(expected)
                  << "\n  bulk: " << evaluation_paths::Describe(got);
    return false;
  }
  return true;
}

// Texts that run step by step over blocks (also when they assign a variable
// that they do not read), texts that fail at some points only (a zero
// divisor, a negative square root), at the first point (an unknown name, a
// text error) or that depend on earlier points (an assignment read back,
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
    "a=atan(y/x)*2",  // assigns what no point reads: still in columns
    "b=(c=x)*3/(y-40)",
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
      {"k=x*2", "y/(x-51)"},   // X assigns what no text reads
      {"x=5", "y"},            // X replaces x, which no text reads after
      {"x=5", "x+y"},          // and which Y reads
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
