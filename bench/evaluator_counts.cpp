// Evaluates one text a given number of times, one way, with x and y from a
// table of 4096 whole-pixel points, for bench/run_evaluator_counts.sh: the
// difference between two counts of instructions under callgrind, divided by
// the difference of the calls, is the cost of one call, unlike timings
// independent of the machine's load.
//
//   evaluator_counts <seen|first|direct|compiled|bulk> <calls> <text>
//
// "seen" repeats the text (its compiled form runs), "first" cycles through
// 64 variants of it (trailing blanks) that the evaluator does not remember,
// "direct" the same with the compiled forms switched off, "compiled" the
// same compiling every variant before running it, and "bulk" runs
// EvaluateBulk over the whole table per call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "evald.h"
#include "evald_internal.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: evaluator_counts <seen|first|direct|compiled|bulk> <calls> <text>\n",
               stderr);
    return 1;
  }
  const std::string way = argv[1];
  const int calls = std::atoi(argv[2]);
  const std::string text = argv[3];
  constexpr int kPoints = 4096;
  std::vector<double> xs;
  std::vector<double> ys;
  std::uint32_t state = 12345;  // the table of evaluator_bench
  for (int i = 0; i < kPoints; ++i) {
    state = state * 1664525u + 1013904223u;
    const int x = static_cast<int>((state >> 8) % 319) - 160;
    xs.push_back(x >= 0 ? x + 1 : x);
    state = state * 1664525u + 1013904223u;
    ys.push_back(100 - static_cast<int>((state >> 8) % 200));
  }
  std::vector<std::string> variants;
  for (int blanks = 0; blanks < 64; ++blanks) variants.push_back(text + std::string(blanks, ' '));
  if (way == "direct") evald::evaluation_path = evald::EvaluationPath::kDirect;
  if (way == "compiled") evald::evaluation_path = evald::EvaluationPath::kCompiled;

  double sum = 0;
  int position = 0;
  if (way == "bulk") {
    std::vector<double> results(kPoints);
    int point = 0;
    for (int k = 0; k < calls; ++k) {
      EvaluateBulk(text.c_str(), kPoints, xs.data(), ys.data(), results.data(), &point, &position);
      sum += results[k % kPoints];
    }
  } else {
    for (int k = 0; k < calls; ++k) {
      SetValue("x", &xs[static_cast<std::size_t>(k % kPoints)]);
      SetValue("y", &ys[static_cast<std::size_t>(k % kPoints)]);
      const std::string& e = way == "seen" ? text : variants[static_cast<std::size_t>(k % 64)];
      double result = 0;
      EvaluateD(e.c_str(), &result, &position);
      sum += result;
    }
  }
  std::printf("%g\n", sum);
  return 0;
}
