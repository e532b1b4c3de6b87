/*
 * Runs short texts through EvaluateD and compares the code, value and leftover state with what the
 * built-in tables and functions must give. Variables, ans and the random draws are global, so
 * tests that evaluate use the fixture, which empties the variables and sets ans to 0, and the draw
 * test also seeds the generator itself. Most values are compared exactly, so a change in the last
 * bit of a result fails.
 */
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <span>
#include <sstream>
#include <string>

#include "auxcaps.h"
#include "evaluator_fixture.h"
#include "maths.h"
#include "random_draws.h"

namespace {

// The listing is the language: each listed name calls a function of its
// argument count, the older index-based entries walk the same table, and a
// name not listed calls nothing.
TEST_F(EvaluatorTest, ListedFunctionsAreTheOnesThatCall) {
  const std::span<const FUNCTION> functions = BuiltinFunctions();
  ASSERT_FALSE(functions.empty());
  // Steps along with the span, so after the loop it is one past the last entry, where the
  // index-based calls must give an empty name and 0 arguments.
  int i = 0;
  for (const FUNCTION& f : functions) {
    SCOPED_TRACE(f.name);
    EXPECT_STREQ(GetFuncs(i), f.name);
    EXPECT_EQ(GetNumArgs(i), f.args);
    ++i;
    EXPECT_EQ(f.args, 1);
    EXPECT_NE(std::string(f.meaning), "");
    // One argument serves the whole table because leaving a function's domain is no error:
    // acosh(0.5) is NaN and still returns code 0.
    EXPECT_EQ(Evaluate(std::string(f.name) + "(0.5)").code, kNoError);
    EXPECT_EQ(Evaluate(std::string(f.name) + "(0.5,1)").code, kWrongNumberOfArguments);
  }
  EXPECT_STREQ(GetFuncs(i), "");
  EXPECT_EQ(GetNumArgs(i), 0);
  for (const char* text : {"Sin(1)", "sqr(1)", "sinus(1)", "pow(2)"})
    EXPECT_EQ(Evaluate(text).code, kUnrecognizedFunction) << text;
}

// A name added to a table needs its line in the expressions' documentation,
// which lists each function and constant in backticks.
TEST(BuiltinNames, EachIsDocumented) {
  std::ifstream file(VORTAPIX_SOURCE_DIR "/docs/expressions.md");
  ASSERT_TRUE(file) << "docs/expressions.md";
  std::stringstream text;
  text << file.rdbuf();
  const std::string docs = text.str();
  // The backticks belong to the search, so `asin` or `sin(1)` in the text does not count as
  // documenting sin.
  for (const FUNCTION& f : BuiltinFunctions())
    EXPECT_NE(docs.find("`" + std::string(f.name) + "`"), std::string::npos) << f.name;
  for (const CONSTANT& c : BuiltinConstants())
    EXPECT_NE(docs.find("`" + std::string(c.name) + "`"), std::string::npos) << c.name;
}

struct EdgeCase {
  const char* text;
  double value;
};

TEST_F(EvaluatorTest, FunctionEdgeCases) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // These compare with ==, which takes 0 and -0 as equal. At their poles csc and cot give DBL_MAX
  // for either sign of zero, while ln, log and atanh give true infinities.
  const EdgeCase cases[] = {
      {"sgn(-3)", -1},     {"sgn(0)", 0},        {"sgn(-0)", 0},      {"sgn(2)", 1},
      {"log(100)", 2},     {"ln(e)", 1},         {"abs(-2.5)", 2.5},  {"sqrt(4)", 2},
      {"csc(0)", DBL_MAX}, {"csc(-0)", DBL_MAX}, {"cot(0)", DBL_MAX}, {"cot(-0)", DBL_MAX},
      {"atanh(1)", kInf},  {"atanh(-1)", -kInf}, {"ln(0)", -kInf},    {"log(0)", -kInf},
      {"exp(1000)", kInf}, {"floor(-2.5)", -3},  {"ceil(-2.5)", -2},
  };
  for (const EdgeCase& c : cases) {
    const Outcome out = Evaluate(c.text);
    EXPECT_EQ(out.code, 0) << c.text;
    EXPECT_EQ(out.value, c.value) << c.text;
  }
  // NaN equals nothing, itself included, so these cases cannot go in the table above.
  for (const char* text : {"acos(2)", "asin(-2)", "acosh(0.5)", "atanh(2)", "ln(-1)"}) {
    const Outcome out = Evaluate(text);
    EXPECT_EQ(out.code, 0) << text;
    EXPECT_TRUE(std::isnan(out.value)) << text;
  }
  // Pi/2 as a double misses the pole slightly: its cosine is about 6e-17, so the result is near
  // 1.6e16 rather than DBL_MAX.
  const double sec = Evaluate("sec(Pi/2)").value;
  EXPECT_GT(sec, 1e15);
  EXPECT_LT(sec, DBL_MAX);
}

TEST_F(EvaluatorTest, SquareRootOfMinusZeroIsMinusZeroWithoutError) {
  const Outcome out = Evaluate("sqrt(-0)");
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.value, 0);
  EXPECT_TRUE(std::signbit(out.value));
  EXPECT_TRUE(std::isnan(ed_sqrt(std::nan(""))));
}

TEST(AuxiliaryFunctions, SignOfNaNIsMinusOne) { EXPECT_EQ(ed_sgn(std::nan("")), -1); }

// Each call of rnd takes exactly one draw, so the sequence the
// rest of the program draws from stays predictable.
TEST_F(EvaluatorTest, RndDrawsExactlyOneValuePerCall) {
  seed_draws(12345);
  const int first = next_draw();
  const int second = next_draw();
  const int third = next_draw();

  // The same seed replays the three draws noted above. The two evaluations must use up the first
  // two, rnd(0) included although its result is 0 whatever it draws, so that the third comes next.
  seed_draws(12345);
  EXPECT_EQ(Evaluate("rnd(10)").value, (first / static_cast<double>(kDrawMax) - 0.5) * 10);
  EXPECT_EQ(Evaluate("rnd(0)").value, 0);
  EXPECT_EQ(next_draw(), third);
  (void)second;

  // A negative argument only mirrors the range: a draw of 0 gives (0 - 0.5) * -10 = 5, and
  // kDrawMax gives -5.
  for (int i = 0; i < 200; ++i) {
    const double r = Evaluate("rnd(-10)").value;
    EXPECT_GE(r, -5);
    EXPECT_LE(r, 5);
  }
}

TEST_F(EvaluatorTest, VariableMayShareAFunctionsName) {
  Evaluate("sin=2");
  // The name before the parenthesis calls the function and the one inside reads the variable, so
  // this is the sine of 2.
  EXPECT_EQ(Evaluate("sin(sin)").value, musl_sin(2.0));
  EXPECT_EQ(Evaluate("sin").value, 2);
}

TEST_F(EvaluatorTest, WrongArgumentCountLeavesTheFunctionNameAsToken) {
  const Outcome out = Evaluate("cos(1,2,3)");
  EXPECT_EQ(out.code, 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(evald::token.data()), "cos");
}

TEST(ErrorMessages, OneTextPerCode) {
  const char* const expected[] = {"OK",
                                  "Syntax error",
                                  "Unbalanced parenthesis",
                                  "Divide by zero",
                                  "Unknown variable",
                                  "Maximum variables exceeded",
                                  "Unrecognized function",
                                  "Wrong number of arguments",
                                  "Missing argument",
                                  "Empty expression",
                                  "Math Error"};
  // The code is the index into ErrMsgs, so the order of the texts matters as much as their
  // wording.
  for (int i = 0; i < kEvalErrorCount; ++i) EXPECT_STREQ(ErrMsgs[i], expected[i]);
  EXPECT_STREQ(ErrMsgs[kMissingArgument], "Missing argument");
}

}  // namespace
