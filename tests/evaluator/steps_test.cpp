// The compiled steps' treatment of a function by its facts rather than by
// which function it is: a function that may fail, other than the square
// root, is checked as itself at one point and over columns of points.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

#include "evald.h"
#include "evald_assign.h"
#include "evald_form.h"
#include "evald_internal.h"

namespace {

// Ten times x, refusing x at 3 and above as the square root refuses x below 0.
double TenTimesBelowThree(double x) {
  if (x >= 3) evald::ERRNUM = kMathError;
  return 10 * x;
}

constexpr FUNCTION kFailsFromThree = {"tbt",   1,       TenTimesBelowThree,    nullptr, nullptr,
                                      nullptr, nullptr, "ten times x below 3", true,    false};

class MayFailFunction : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearAllVars();
    evald::ForgetCompiled();
    evald::evaluation_path = evald::EvaluationPath::kCompiled;
  }
  void TearDown() override {
    evald::ForgetCompiled();  // the forms below call a function of no table
    evald::evaluation_path = evald::EvaluationPath::kAutomatic;
  }

  // The form of `text`, its one call made a call of kFailsFromThree.
  static evald::CompiledForm& FormCalling(const char* text) {
    evald::CompiledForm* const form = evald::FindCompiled(text, true);
    EXPECT_NE(form, nullptr);
    int calls = 0;
    for (std::size_t i = 0; i < form->step_count; ++i) {
      evald::Step& step = form->steps[i];
      if (step.function != nullptr && step.op != evald::Op::kFail) {
        step.function = &kFailsFromThree;
        ++calls;
      }
    }
    EXPECT_EQ(calls, 1) << text;
    return *form;
  }
};

TEST_F(MayFailFunction, FailsAtOnePointWithItsOwnCode) {
  for (const char* text : {"abs(x)+1", "1+abs(x)"}) {  // reserving the result slot and not
    SCOPED_TRACE(text);
    evald::CompiledForm& form = FormCalling(text);
    double result = -1;
    int epos = -1;
    ASSERT_EQ(AssignNumber("x", 2), kNoError);
    EXPECT_EQ(evald::RunCompiled(form, text, &result, &epos), kNoError);
    EXPECT_EQ(result, 21);
    ASSERT_EQ(AssignNumber("x", 3), kNoError);
    EXPECT_EQ(evald::RunCompiled(form, text, &result, &epos), kMathError);
  }
}

TEST_F(MayFailFunction, StopsTheColumnsAtTheFirstPointItRefuses) {
  const char* const text = "abs(x)*2";
  evald::CompiledForm& form = FormCalling(text);
  ASSERT_EQ(AssignNumber("x", 0), kNoError);
  ASSERT_EQ(AssignNumber("y", 0), kNoError);
  std::vector<double> xs(600), ys(600, 0), results(600, -1);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = i < 400 ? 0.5 : 2;
  xs[300] = 3;  // in the second block of points
  const std::size_t reached = evald::RunColumns(form, evald::FindEntry("x"), evald::FindEntry("y"),
                                                xs.data(), ys.data(), 0, xs.size(), results.data());
  EXPECT_EQ(reached, 300u);
  EXPECT_EQ(results[0], 10);
  EXPECT_EQ(results[299], 10);
  EXPECT_EQ(results[300], -1);  // untouched
}

}  // namespace
