/*
 * Fixes what the expression language accepts and computes by giving whole texts to EvaluateD and
 * checking the code, the value and, on failure, the error position. Tables of cases cover the
 * plain grammar and the errors; the later tests run several texts in a row, because variables and
 * "ans" carry over from one evaluation to the next. EvaluatorTest clears that state before each
 * test, so the order of texts matters only within a test.
 */
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "evaluator_fixture.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct ValueCase {
  const char* text;
  double value;
};

TEST_F(EvaluatorTest, PrecedenceGroupingAndNumbers) {
  // All binary operators group from the left, even the power: 2^3^2 is (2^3)^2 = 64. A sign binds
  // tighter than the power, so -2^2 is (-2)^2 = 4. The remainder takes the sign of the dividend:
  // 7%-3 is 1 and -7%3 is -1. The constant Infinity is finite, and doubling it overflows to the
  // real one.
  const ValueCase cases[] = {
      {"10-2-3", 5},         {"12/2/3", 2},       {"1+2*3", 7},    {"(1+2)*3", 9},
      {"2*3^2", 18},         {"2^3^2", 64},       {"-2^2", 4},     {"2^-1", 0.5},
      {"-(-2)", 2},          {"+3", 3},           {"2*-3", -6},    {"2-+3", -1},
      {"7%-3", 1},           {"-7%3", -1},        {"8%3*2", 4},    {"1+8/4^2", 1.5},
      {"((((2))))", 2},      {" \t1 \t+\t2 ", 3}, {"sin (0)", 0},  {"2.5E-3*1e+3", 2.5},
      {".5+1.", 1.5},        {"2e0", 2},          {"1e400", kInf}, {"1e-400", 0},
      {"-Infinity*2", -kInf}};
  for (const ValueCase& c : cases) {
    const Outcome out = Evaluate(c.text);
    EXPECT_EQ(out.code, 0) << c.text << ": " << ErrMsgs[out.code] << " at " << out.position;
    EXPECT_DOUBLE_EQ(out.value, c.value) << c.text;
  }
}

struct ErrorCase {
  const char* text;
  int code;
  int position;
};

// Each failure with its code and the offset of the last character consumed.
TEST_F(EvaluatorTest, ErrorCodesAndPositions) {
  // Some failures show only after the next token is read: "2+3/0" ends at the 0, offset 4, but
  // "6/0+1" is reported at the "+", offset 3. In the same way "sqrt(-4)" gives 7 and "sqrt(-4)+1"
  // gives 8. With nothing consumed the offset is -1, as for the empty text. Two arguments to sin
  // give code 7 at the ")", but six give code 2 at the comma after the fifth, offset 13.
  const ErrorCase cases[] = {
      {"--2", 1, 1},     {"2+", 1, 1},        {"2*)", 1, 2},        {"2 3", 1, 2},
      {"0x1F", 1, 3},    {"2=3", 1, 1},       {"a==5", 1, 2},       {".", 1, 0},
      {"  .x", 1, 2},    {"2+.", 1, 1},       {"2$3", 1, 1},        {"1\n", 1, 1},
      {"sin(", 1, 3},    {"(2+3", 2, 3},      {"2)", 2, 1},         {"2(3)", 2, 1},
      {"sin(1)(", 2, 6}, {"sin(2", 2, 4},     {"sin(1$)", 2, 5},    {"sin(1,2,3,4,5,6)", 2, 13},
      {"2+3/0", 3, 4},   {"6/0+1", 3, 3},     {"7%0", 3, 2},        {"1/-0", 3, 3},
      {"x+1", 4, 0},     {"x +1", 4, 1},      {"pi", 4, 1},         {"2*a=3", 4, 2},
      {"foo(2)", 6, 2},  {"Sin(1)", 6, 2},    {"sin(1,2)", 7, 7},   {"sin()", 8, 4},
      {"()", 8, 1},      {"sin(,1)", 8, 4},   {"sin(1,)", 8, 6},    {"", 9, -1},
      {"   ", 9, 2},     {"sqrt(-4)", 10, 7}, {"sqrt(-4)+1", 10, 8}};
  for (const ErrorCase& c : cases) {
    const Outcome out = Evaluate(c.text);
    EXPECT_EQ(out.code, c.code) << "text: " << c.text;
    EXPECT_EQ(out.position, c.position) << "text: " << c.text;
  }
}

TEST_F(EvaluatorTest, FailureClearsResultOnlyForLeftOverText) {
  // Evaluate presets the value to -99, so a 0 here was written by EvaluateD.
  Outcome out = Evaluate("2 3");
  EXPECT_EQ(out.value, 0);
  out = Evaluate("sqrt(-4)");
  EXPECT_EQ(out.value, 0);
  out = Evaluate("5+x");  // the levels had reached 5 when the name failed
  EXPECT_EQ(out.code, 4);
  EXPECT_EQ(out.value, 5);
}

TEST_F(EvaluatorTest, SuccessLeavesErrorPositionUnwritten) {
  double value = 0;
  // The odd start value shows that the position is not touched on success; callers may read it
  // only when the code is not 0.
  int position = 1234;
  EXPECT_EQ(EvaluateD("1+1", &value, &position), 0);
  EXPECT_EQ(position, 1234);
}

TEST_F(EvaluatorTest, UndefinedArithmeticYieldsNaN) {
  // 1e400 overflows to infinity when read, and each of these has no defined result for it. NaN
  // counts as a value here, so the code stays 0.
  for (const char* text : {"1e400-1e400", "0*1e400", "1e400/1e400", "1e400%2"}) {
    const Outcome out = Evaluate(text);
    EXPECT_EQ(out.code, 0) << text;
    EXPECT_TRUE(std::isnan(out.value)) << text;
  }
}

TEST_F(EvaluatorTest, AssignmentIsRecognisedOnlyWhereAnAssignmentMayBegin) {
  // The inner assignment stores 2 in c and yields 2, so b gets 2*3 = 6.
  EXPECT_EQ(Evaluate("b=(c=2)*3").value, 6);
  double b = 0, c = 0;
  EXPECT_EQ(GetValue("b", &b), 1);
  EXPECT_EQ(GetValue("c", &c), 1);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(c, 2);

  EXPECT_EQ(Evaluate("abs(d=-4)").value, 4);
  double d = 0;
  EXPECT_EQ(GetValue("d", &d), 1);
  EXPECT_EQ(d, -4);

  // After an operator a name is only read. b exists by now, so the "=" at offset 3 is left over as
  // a syntax error; with an undefined name the same form fails earlier, with code 4 at the name.
  const Outcome out = Evaluate("2*b=3");
  EXPECT_EQ(out.code, 1);
  EXPECT_EQ(out.position, 3);
}

TEST_F(EvaluatorTest, AssignmentCompletedBeforeAFailureIsKept) {
  EXPECT_EQ(Evaluate("(a=1)+$").code, 1);
  double a = 0;
  EXPECT_EQ(GetValue("a", &a), 1);
  EXPECT_EQ(a, 1);
}

TEST_F(EvaluatorTest, NameAndEqualsAloneDeletesTheVariable) {
  EXPECT_EQ(Evaluate("a=5").value, 5);
  // Blanks after the "=" still count as nothing. Deleting is a success with result 0, and that 0
  // replaces the 5 in "ans".
  const Outcome deleted = Evaluate("a =  ");
  EXPECT_EQ(deleted.code, 0);
  EXPECT_EQ(deleted.value, 0);
  EXPECT_EQ(Evaluate("ans").value, 0);
  EXPECT_EQ(Evaluate("a").code, 4);

  EXPECT_EQ(Evaluate("never=").code, 0);  // deleting a missing name is no error

  Evaluate("a=5");
  // A lone "." after the "=" is reported as a syntax error, yet the variable is gone afterwards.
  const Outcome dot = Evaluate("a=.");
  EXPECT_EQ(dot.code, 1);
  EXPECT_EQ(dot.position, 1);
  EXPECT_EQ(Evaluate("a").code, 4);
}

TEST_F(EvaluatorTest, AnsHoldsTheLastSuccessfulResult) {
  EXPECT_EQ(Evaluate("x=-12.34").code, 0);
  EXPECT_EQ(Evaluate("ans").value, -12.34);
  EXPECT_EQ(Evaluate("1/0").code, 3);
  // The failed division left "ans" alone, so this doubles -12.34.
  EXPECT_EQ(Evaluate("ans*2").value, -24.68);
}

TEST_F(EvaluatorTest, NumbersConvertLikeStrtodInTheCLocale) {
  const std::string long_number = std::string(40, '9') + "." + std::string(40, '1') + "e-20";
  // The list keeps to the edges of conversion. 9007199254740993 is 2^53+1, a tie between two
  // doubles. The two values near 2.47e-324 lie on either side of half the smallest subnormal, so
  // one becomes 0 and the other does not. The two near 1.797e308 lie on either side of the
  // overflow limit. Others have exponents too long for an int, or digits and exponent that offset
  // each other.
  for (const std::string& text : {std::string("0.1"),
                                  std::string("123456789012345678"),
                                  std::string("9007199254740993"),
                                  std::string("1e-310"),
                                  std::string("2.4703282292062327e-324"),
                                  std::string("2.4703282292062328e-324"),
                                  std::string("1.7976931348623158e308"),
                                  std::string("1.7976931348623159e308"),
                                  std::string("0.0001e-321"),
                                  std::string("1000000e-330"),
                                  std::string("0.00000000000000000000001e330"),
                                  std::string("1e99999999999999999999"),
                                  std::string("1e-99999999999999999999"),
                                  std::string("0e99999"),
                                  std::string("160.00"),
                                  std::string("1."),
                                  std::string(".0"),
                                  std::string("100.0000000000"),
                                  std::string("12345678901234.0"),
                                  std::string("0.50"),
                                  std::string("7.000001"),
                                  std::string("99.00e1"),
                                  long_number}) {
    const Outcome out = Evaluate(text);
    ASSERT_EQ(out.code, 0) << text;
    EXPECT_EQ(out.value, std::strtod(text.c_str(), nullptr)) << text;
  }
}

TEST_F(EvaluatorTest, NumberConversionIgnoresTheProcessLocale) {
  const char* chosen = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
    if ((chosen = std::setlocale(LC_ALL, name)) != nullptr) break;
  }
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const Outcome out = Evaluate("1.5+0.25");
  // Set back before the checks, since strtod in other tests of this process follows the locale.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.value, 1.75);
}

// Nesting deeper than the limit fails at the "(" that opens one level too many.
TEST_F(EvaluatorTest, NestingBeyondTheLimitIsASyntaxError) {
  const int limit = evald::kMaxNesting;
  // Repeats the opening text depth times around a single "1" and closes each level, so only the
  // depth can make it fail.
  const auto nested = [](int depth, const std::string& open) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    return text + "1" + std::string(static_cast<std::size_t>(depth), ')');
  };

  EXPECT_EQ(Evaluate(nested(limit, "(")).value, 1);
  Outcome out = Evaluate(nested(limit + 1, "("));
  EXPECT_EQ(out.code, 1);
  // The opening parentheses sit at offsets 0 to limit, so the one too many is at offset limit.
  EXPECT_EQ(out.position, limit);

  // Far deeper text fails at the same place, because the limit applies while levels are being
  // opened.
  out = Evaluate(std::string(100'000, '('));
  EXPECT_EQ(out.code, 1);
  EXPECT_EQ(out.position, limit);

  EXPECT_EQ(Evaluate(nested(limit, "abs(")).value, 1);
  out = Evaluate(nested(limit + 1, "abs("));
  EXPECT_EQ(out.code, 1);
  // Each "abs(" is four characters long, so the call one too deep starts at 4 * limit and its "("
  // is three further on.
  EXPECT_EQ(out.position, 4 * limit + 3);

  std::string calls;
  for (int i = 0; i < 100'000; ++i) calls += "sin(";
  EXPECT_EQ(Evaluate(calls).code, 1);

  EXPECT_EQ(Evaluate(nested(limit, "(")).value, 1);  // the count starts afresh
}

}  // namespace
