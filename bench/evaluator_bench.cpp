// Speed of EvaluateD on typical motion expressions, as the tool calls it: the
// same text at every point, which runs its compiled form. "first_sight"
// cycles through more variants of the text (trailing blanks) than the
// evaluator remembers, so every call meets a text it has not seen lately;
// "direct" reads the same variants with the compiled forms switched off, so
// the two differ by what looking for a form costs.
// "native" computes the long expression as compiled C++, the floor that the
// maths functions set. When muparser is available the same texts run through
// it twice: parsed and evaluated on every call, and evaluated from a parse
// done once.
//
//   build/default/bench/evaluator_bench --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "evald.h"
#include "evald_internal.h"

#ifdef VORTAPIX_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

constexpr std::array<const char*, 5> kExpressions = {
    "x/10",
    "sin(x/20)*3+cos(y/15)",
    "sqrt(x*x+y*y)/40-Pi",
    "a=atan(y/x)*2",
    // a long motion expression of 120 characters
    "sin(x/20)*3+cos(y/15)*2-sqrt(x*x+y*y)/40+atan(y/(x+0.5))+abs(x-y)/90*cos(atan(y/"
    "(x+0.015)))-tanh(y/40)*2+exp(-abs(x)/80)",
};

constexpr double kX = 37;
constexpr double kY = -21;

void SetCoordinates() {
  ClearAllVars();
  SetValue("x", &kX);
  SetValue("y", &kY);
}

void EvaluateFromText(benchmark::State& state, const char* text) {
  SetCoordinates();
  double result = 0;
  int position = 0;
  for (auto _ : state) {
    const int code = EvaluateD(text, &result, &position);
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(result);
  }
  if (EvaluateD(text, &result, &position) != 0) state.SkipWithError("evaluation failed");
}


void LongExpressionNative(benchmark::State& state) {
  double x = kX;
  double y = kY;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    const double r = std::sin(x / 20) * 3 + std::cos(y / 15) * 2 - std::sqrt(x * x + y * y) / 40 +
                     std::atan(y / (x + 0.5)) +
                     std::fabs(x - y) / 90 * std::cos(std::atan(y / (x + 0.015))) -
                     std::tanh(y / 40) * 2 + std::exp(-std::fabs(x) / 80);
    benchmark::DoNotOptimize(r);
  }
}

void EvaluateFirstSight(benchmark::State& state, const char* text) {
  constexpr std::size_t kVariants = 64;  // far more than the texts remembered as seen
  std::vector<std::string> variants;
  for (std::size_t blanks = 0; blanks < kVariants; ++blanks) {
    variants.push_back(text + std::string(blanks, ' '));
  }
  SetCoordinates();
  double result = 0;
  int position = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const int code = EvaluateD(variants[next].c_str(), &result, &position);
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(result);
    next = (next + 1) % kVariants;
  }
}

void EvaluateDirectly(benchmark::State& state, const char* text) {
  evald::evaluation_path = evald::EvaluationPath::kDirect;
  EvaluateFirstSight(state, text);
  evald::evaluation_path = evald::EvaluationPath::kAutomatic;
}

#ifdef VORTAPIX_HAVE_MUPARSER
struct MuParser {
  double x = kX;
  double y = kY;
  double a = 0;
  mu::Parser parser;

  MuParser() {
    parser.DefineVar("x", &x);
    parser.DefineVar("y", &y);
    parser.DefineVar("a", &a);
    parser.DefineConst("Pi", 3.141592653589793);
  }
};

void MuParserParseEachCall(benchmark::State& state, const char* text) {
  MuParser mu;
  const std::string expression = text;
  try {
    for (auto _ : state) {
      mu.parser.SetExpr(expression);
      benchmark::DoNotOptimize(mu.parser.Eval());
    }
  } catch (const mu::Parser::exception_type& e) {
    state.SkipWithError(e.GetMsg().c_str());
  }
}

void MuParserPreParsed(benchmark::State& state, const char* text) {
  MuParser mu;
  try {
    mu.parser.SetExpr(text);
    mu.parser.Eval();
    for (auto _ : state) benchmark::DoNotOptimize(mu.parser.Eval());
  } catch (const mu::Parser::exception_type& e) {
    state.SkipWithError(e.GetMsg().c_str());
  }
}
#endif

void RegisterAll() {
  constexpr double kWarmUpSeconds = 0.2;  // lets the clock speed settle before the first one
  for (const char* text : kExpressions) {
    benchmark::RegisterBenchmark((std::string("EvaluateD/") + text).c_str(), EvaluateFromText, text)
        ->MinWarmUpTime(kWarmUpSeconds);
    benchmark::RegisterBenchmark((std::string("EvaluateD_first_sight/") + text).c_str(),
                                 EvaluateFirstSight, text)
        ->MinWarmUpTime(kWarmUpSeconds);
    benchmark::RegisterBenchmark((std::string("EvaluateD_direct/") + text).c_str(),
                                 EvaluateDirectly, text)
        ->MinWarmUpTime(kWarmUpSeconds);
#ifdef VORTAPIX_HAVE_MUPARSER
    benchmark::RegisterBenchmark((std::string("muparser_parse_eval/") + text).c_str(),
                                 MuParserParseEachCall, text)
        ->MinWarmUpTime(kWarmUpSeconds);
    benchmark::RegisterBenchmark((std::string("muparser_preparsed/") + text).c_str(),
                                 MuParserPreParsed, text)
        ->MinWarmUpTime(kWarmUpSeconds);
#endif
  }
  benchmark::RegisterBenchmark("native/long expression", LongExpressionNative)
      ->MinWarmUpTime(kWarmUpSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
