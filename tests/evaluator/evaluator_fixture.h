// Shared by the evaluator tests: a clean evaluator state per test and a
// compact way to run one text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "evald.h"
#include "evald_internal.h"

struct Outcome {
  int code;
  double value;
  int position;
};

inline Outcome Evaluate(const std::string& text) {
  Outcome out{-1, -99.0, -99};
  out.code = EvaluateD(text.c_str(), &out.value, &out.position);
  return out;
}

class EvaluatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearAllVars();
    evald::Consts[0].value = 0;  // "ans"
  }
};
